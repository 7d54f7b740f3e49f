// Restriction and composition: results against truth tables for a set of
// functions, every variable and value, the identities that pin the walk
// (constants, a variable above f, a variable that f does not contain,
// negation), the level-by-level rebuild through the unique table, and
// composition with a g whose variables reach up to or above the levels that
// are rebuilt.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "operations.h"
#include "truth_table.h"

namespace {

using vorna_test::Library;
using vorna_test::TruthTable;
using vorna_test::truthTableOf;

using vorna_test::AND;
using vorna_test::NOT;
using vorna_test::OR;
using vorna_test::XOR;

const Vorna_Edge &T = vorna_termTrue;
const Vorna_Edge &F = vorna_termFalse;

class OpsRestrictCompose : public vorna_test::FourVariables {
protected:
    // A result: right truth table, ordered and reduced, and the canonical
    // edge of its function.
    void expectDiagramOf(Vorna_Edge r, const TruthTable &expected) {
        EXPECT_EQ(tt(r), expected);
        EXPECT_TRUE(vorna_test::orderedReducedAndLive(r));
        EXPECT_EQ(r, fromTable(expected));
    }

    // Functions with shared nodes, complemented else edges, and every
    // variable at the top somewhere.
    struct Named {
        const char *name;
        Vorna_Edge e;
        TruthTable t;
    };
    std::vector<Named> functions() {
        const TruthTable A = var(0), B = var(1), C = var(2), D = var(3);
        return {
            {"a AND c", AND(a, c), A & C},
            {"b OR d", OR(b, d), B | D},
            {"a XOR b XOR c XOR d", XOR(XOR(a, b), XOR(c, d)), A ^ B ^ C ^ D},
            {"ITE(a, b AND d, NOT c)", Vorna_ITE(a, AND(b, d), NOT(c)), TruthTable::ite(A, B & D, ~C)},
            {"NOT((a AND b) OR (c AND d))", NOT(OR(AND(a, b), AND(c, d))), ~((A & B) | (C & D))},
            {"ITE(b, c XOR d, c AND NOT d)", Vorna_ITE(b, XOR(c, d), AND(c, NOT(d))),
             TruthTable::ite(B, C ^ D, C & ~D)},
            {"c", c, C},
            {"NOT d", NOT(d), ~D},
        };
    }

};

// ---------------------------------------------------------------------------
// Results
// ---------------------------------------------------------------------------

TEST_F(OpsRestrictCompose, RestrictGivesTheCofactorForEveryVariableAndValue) {
    for (const Named &f : functions()) {
        for (const Vorna_Edge e : {f.e, NOT(f.e)}) {
            const TruthTable t = e == f.e ? f.t : ~f.t;
            for (int v = 1; v <= kVars; ++v)
                for (const unsigned char value : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{2}, std::uint8_t{255}}) {
                    SCOPED_TRACE(testing::Message() << (e == f.e ? "" : "NOT ") << f.name << ", v " << v
                                                    << ", value " << int(value));
                    const Vorna_Edge r = Vorna_Restrict(e, v, value);
                    expectDiagramOf(r, t.restrict(v - 1, value != 0));
                    EXPECT_EQ(NOT(r), Vorna_Restrict(NOT(e), v, value)) << "restriction commutes with negation";
                }
        }
    }
}

TEST_F(OpsRestrictCompose, ComposeSubstitutesAnyFunctionForEveryVariable) {
    const TruthTable A = var(0), B = var(1), C = var(2), D = var(3);
    const std::vector<Named> gs = {
        {"1", T, TruthTable(kVars, true)},
        {"0", F, TruthTable(kVars, false)},
        {"a", a, A},
        {"NOT b AND d", AND(NOT(b), d), ~B & D},
        {"c OR d", OR(c, d), C | D},
        {"b XOR d", XOR(b, d), B ^ D},
        {"NOT d", NOT(d), ~D},
    };
    for (const Named &f : functions()) {
        for (const Vorna_Edge e : {f.e, NOT(f.e)}) {
            const TruthTable t = e == f.e ? f.t : ~f.t;
            for (int v = 1; v <= kVars; ++v)
                for (const Named &g : gs) {
                    SCOPED_TRACE(testing::Message() << (e == f.e ? "" : "NOT ") << f.name << ", v " << v
                                                    << ", g = " << g.name);
                    const Vorna_Edge r = Vorna_Compose(e, v, g.e);
                    expectDiagramOf(r, t.compose(v - 1, g.t));
                    EXPECT_EQ(NOT(r), Vorna_Compose(NOT(e), v, g.e)) << "composition commutes with negation";
                }
        }
    }
}

// ---------------------------------------------------------------------------
// Identities of the walk
// ---------------------------------------------------------------------------

// Constants come back as they are for any v, value or g (a null g
// included: it is never looked at).
TEST_F(OpsRestrictCompose, ConstantsComeBackUnchanged) {
    for (const Vorna_Edge k : {T, F})
        for (int v = 0; v <= kVars; ++v) {
            SCOPED_TRACE(testing::Message() << "constant " << int(k.mark) << ", v " << v);
            EXPECT_EQ(Vorna_Restrict(k, v, 0), k);
            EXPECT_EQ(Vorna_Restrict(k, v, 1), k);
            EXPECT_EQ(Vorna_Compose(k, v, b), k);
            EXPECT_EQ(Vorna_Compose(k, v, vorna_termNull), k);
        }
}

// A v ordered before f's top variable returns f at once: no node is
// looked up, and g is not examined.
TEST_F(OpsRestrictCompose, AVariableAboveTheTopReturnsFItself) {
    const Vorna_Edge f = Vorna_ITE(b, XOR(c, d), NOT(d));
    for (const Vorna_Edge e : {f, NOT(f)}) {
        const int foa = Vorna_NodeTableFOA();
        EXPECT_EQ(Vorna_Restrict(e, 1, 0), e);
        EXPECT_EQ(Vorna_Restrict(e, 1, 1), e);
        EXPECT_EQ(Vorna_Compose(e, 1, vorna_termNull), e);
        EXPECT_EQ(Vorna_Compose(e, 1, c), e);
        EXPECT_EQ(Vorna_NodeTableFOA(), foa);
    }
}

// A v below the top that f does not contain: f is rebuilt level by level
// through the unique table and comes back as the same edge, with one node
// look-up per level walked and no node added.  v = 0, the constant's entry,
// is ordered last and walks every level.
//
//     f = a AND c:   a
//                   / \.
//                  0   c
//                     / \.
//                    0   1
TEST_F(OpsRestrictCompose, AVariableThatFDoesNotContainRebuildsFItself) {
    const Vorna_Edge f = AND(a, c), g = OR(b, d);
    struct Case {
        int v;
        int levels;  // nodes of f ordered at or before v
    } cases[] = {{2, 1}, {4, 2}, {0, 2}};
    for (const Case &k : cases)
        for (const Vorna_Edge e : {f, NOT(f)}) {
            SCOPED_TRACE(testing::Message() << "v " << k.v << (e == f ? "" : ", complemented"));
            for (const unsigned char value : {std::uint8_t{0}, std::uint8_t{1}}) {
                const int foa = Vorna_NodeTableFOA(), add = Vorna_NodeTableAdd();
                EXPECT_EQ(Vorna_Restrict(e, k.v, value), e);
                EXPECT_EQ(Vorna_NodeTableFOA() - foa, k.levels);
                EXPECT_EQ(Vorna_NodeTableAdd(), add);
            }
            const int foa = Vorna_NodeTableFOA(), add = Vorna_NodeTableAdd();
            const int search = vornaIteCache.search;
            EXPECT_EQ(Vorna_Compose(e, k.v, g), e);
            EXPECT_EQ(Vorna_Compose(e, k.v, vorna_termNull), e) << "g is never reached";
            EXPECT_EQ(Vorna_NodeTableFOA() - foa, 2 * k.levels);
            EXPECT_EQ(Vorna_NodeTableAdd(), add);
            EXPECT_EQ(vornaIteCache.search, search);
        }
}

TEST_F(OpsRestrictCompose, AVariableRestrictedOnItselfGivesAConstant) {
    for (const Vorna_Edge v : {a, b, c, d}) {
        const int i = Vorna_GetVariable(v);
        SCOPED_TRACE(testing::Message() << "variable " << i);
        for (const unsigned char value : {std::uint8_t{1}, std::uint8_t{2}, std::uint8_t{255}}) {
            EXPECT_EQ(Vorna_Restrict(v, i, value), T);
            EXPECT_EQ(Vorna_Restrict(NOT(v), i, value), F);
        }
        EXPECT_EQ(Vorna_Restrict(v, i, 0), F);
        EXPECT_EQ(Vorna_Restrict(NOT(v), i, 0), T);
    }
}

// Composition with the variable itself gives f, with a constant the
// restriction to that constant.
TEST_F(OpsRestrictCompose, ComposeWithTheVariableOrAConstant) {
    for (const Named &f : functions())
        for (const Vorna_Edge e : {f.e, NOT(f.e)})
            for (int v = 0; v <= kVars; ++v) {
                SCOPED_TRACE(testing::Message() << (e == f.e ? "" : "NOT ") << f.name << ", v " << v);
                if (v > 0) {
                    EXPECT_EQ(Vorna_Compose(e, v, vornaVariableTable.table[v].term), e);
                }
                EXPECT_EQ(Vorna_Compose(e, v, T), Vorna_Restrict(e, v, 1));
                EXPECT_EQ(Vorna_Compose(e, v, F), Vorna_Restrict(e, v, 0));
            }
}

// ---------------------------------------------------------------------------
// Composition and the order of g's variables
// ---------------------------------------------------------------------------

// Every variable of g after v: the levels above v are joined by
// Vorna_FoaNode as they are, and only the level of v asks the ITE cache.
//
//     f = a ? X : NOT X   with X = b OR c, v = b, g = d
//
//            a
//     else  / \  then
//     NOT X  \/  X          the one node of X is walked twice, once per
//             b             path; at b each visit calls ITE(d, 1, c)
//            / \.
//           c   1
//
// The first visit misses (one search, and that triple has no nested
// look-up), the second hits; joining a by if-then-else would search again.
TEST_F(OpsRestrictCompose, AGBelowVRebuildsTheUpperLevelsThroughTheUniqueTable) {
    const Vorna_Edge x = OR(b, c);
    const Vorna_Edge f = Vorna_FoaNode(Vorna_GetVariable(a), NOT(x), x);
    const TruthTable A = var(0), B = var(1), C = var(2), D = var(3);
    ASSERT_EQ(tt(f), TruthTable::ite(A, B | C, ~(B | C)));

    const int search = vornaIteCache.search, find = Vorna_IteCacheFind();
    const Vorna_Edge r = Vorna_Compose(f, Vorna_GetVariable(b), d);
    EXPECT_EQ(vornaIteCache.search - search, 2);
    EXPECT_EQ(Vorna_IteCacheFind() - find, 1);

    const TruthTable cd = C | D;
    expectDiagramOf(r, TruthTable::ite(A, cd, ~cd));
    const Vorna_Edge lower = Vorna_ITE(d, T, c);
    EXPECT_EQ(r, Vorna_FoaNode(Vorna_GetVariable(a), NOT(lower), lower));
}

// A g with a variable at or above a level that is rebuilt: such a level is
// joined by if-then-else on its variable, so the result is still the
// ordered, reduced, canonical diagram of the composed function; levels
// below every variable of g are joined directly.
TEST_F(OpsRestrictCompose, AGReachingAboveARebuiltLevelStillGivesTheCanonicalDiagram) {
    const TruthTable A = var(0), B = var(1), C = var(2), D = var(3);
    struct Case {
        const char *what;
        Vorna_Edge f;
        TruthTable ft;
        int v;
        Vorna_Edge g;
        TruthTable gt;
    } cases[] = {
        {"a AND c, c := a (g on the rebuilt level's variable)", AND(a, c), A & C, 3, a, A},
        {"a AND c, c := NOT a", AND(a, c), A & C, 3, NOT(a), ~A},
        {"a AND c, c := b (g between the level and v)", AND(a, c), A & C, 3, b, B},
        {"c AND d, d := a OR b (g above every level)", AND(c, d), C & D, 4, OR(a, b), A | B},
        {"ITE(b, c, NOT d), d := a XOR c", Vorna_ITE(b, c, NOT(d)), TruthTable::ite(B, C, ~D), 4, XOR(a, c), A ^ C},
        {"a XOR b XOR c, c := a AND b", XOR(XOR(a, b), c), A ^ B ^ C, 3, AND(a, b), A & B},
        {"NOT(b AND c AND d), d := ITE(a, NOT c, b)", NOT(AND(b, AND(c, d))), ~(B & C & D), 4,
         Vorna_ITE(a, NOT(c), b), TruthTable::ite(A, ~C, B)},
        {"c OR d, c := d (g below v)", OR(c, d), C | D, 3, d, D},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_EQ(tt(k.f), k.ft);
        ASSERT_EQ(tt(k.g), k.gt);
        for (const bool negated : {false, true}) {
            const Vorna_Edge e = negated ? NOT(k.f) : k.f;
            const TruthTable t = negated ? ~k.ft : k.ft;
            const Vorna_Edge r = Vorna_Compose(e, k.v, k.g);
            expectDiagramOf(r, t.compose(k.v - 1, k.gt));
        }
    }
    // The first case collapses to a itself, the second to the constant.
    EXPECT_EQ(Vorna_Compose(AND(a, c), 3, a), a);
    EXPECT_EQ(Vorna_Compose(AND(a, c), 3, NOT(a)), F);
}

}  // namespace
