// Quantification: results against truth tables for a set of functions and
// every variable, the duality of the two quantifiers, the identities of the
// walk (constants, a variable above f, a variable that f does not contain),
// the small examples on a conjunction and a disjunction, and the rebuild of
// the upper levels through if-then-else.

#include <set>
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

class OpsQuantify : public vorna_test::FourVariables {
protected:
    struct Named {
        const char *name;
        Vorna_Edge e;
        TruthTable t;
    };
    // Shared nodes, complemented else edges, each variable on top somewhere.
    std::vector<Named> functions() {
        const TruthTable A = var(0), B = var(1), C = var(2), D = var(3);
        return {
            {"a AND c", AND(a, c), A & C},
            {"b OR d", OR(b, d), B | D},
            {"a XOR b XOR c XOR d", XOR(XOR(a, b), XOR(c, d)), A ^ B ^ C ^ D},
            {"ITE(a, b AND d, NOT c)", Vorna_ITE(a, AND(b, d), NOT(c)), TruthTable::ite(A, B & D, ~C)},
            {"(a AND b) OR (c AND d)", OR(AND(a, b), AND(c, d)), (A & B) | (C & D)},
            {"ITE(b, c XOR d, c AND NOT d)", Vorna_ITE(b, XOR(c, d), AND(c, NOT(d))),
             TruthTable::ite(B, C ^ D, C & ~D)},
            {"ITE(a, NOT b, c) XOR d", XOR(Vorna_ITE(a, NOT(b), c), d), TruthTable::ite(A, ~B, C) ^ D},
            {"d", d, D},
        };
    }

};

// For every function, its complement and every variable: the right truth
// table, the canonical edge, and A(NOT f) = NOT E(f).
TEST_F(OpsQuantify, BothQuantifiersGiveTheCanonicalDiagramOfTheirFunction) {
    for (const Named &f : functions())
        for (const bool negated : {false, true}) {
            const Vorna_Edge e = negated ? NOT(f.e) : f.e;
            const TruthTable t = negated ? ~f.t : f.t;
            for (int v = 1; v <= kVars; ++v) {
                SCOPED_TRACE(testing::Message() << (negated ? "NOT " : "") << f.name << ", v " << v);
                const Vorna_Edge all = Vorna_A(e, v), some = Vorna_E(e, v);
                EXPECT_EQ(tt(all), t.forall(v - 1));
                EXPECT_EQ(tt(some), t.exists(v - 1));
                EXPECT_EQ(all, fromTable(t.forall(v - 1)));
                EXPECT_EQ(some, fromTable(t.exists(v - 1)));
                EXPECT_EQ(Vorna_A(NOT(e), v), NOT(some));
                EXPECT_EQ(Vorna_E(NOT(e), v), NOT(all));
            }
        }
}

TEST_F(OpsQuantify, ConjunctionAndDisjunctionOfTwoVariables) {
    const int ia = Vorna_GetVariable(a), ib = Vorna_GetVariable(b);
    const Vorna_Edge both = AND(a, b), either = OR(a, b);
    EXPECT_EQ(Vorna_A(both, ia), F);
    EXPECT_EQ(Vorna_E(both, ia), b);
    EXPECT_EQ(Vorna_A(either, ia), b);
    EXPECT_EQ(Vorna_E(either, ia), T);
    // Quantifying the lower variable goes through the top case one level
    // down.
    EXPECT_EQ(Vorna_A(both, ib), F);
    EXPECT_EQ(Vorna_E(both, ib), a);
    EXPECT_EQ(Vorna_A(either, ib), a);
    EXPECT_EQ(Vorna_E(either, ib), T);
}

TEST_F(OpsQuantify, AVariableQuantifiedOnItselfGivesAConstant) {
    for (const Vorna_Edge v : {a, b, c, d})
        for (const Vorna_Edge e : {v, NOT(v)}) {
            SCOPED_TRACE(testing::Message() << "variable " << Vorna_GetVariable(v) << ", mark " << int(e.mark));
            EXPECT_EQ(Vorna_A(e, Vorna_GetVariable(v)), F);
            EXPECT_EQ(Vorna_E(e, Vorna_GetVariable(v)), T);
        }
}

TEST_F(OpsQuantify, ConstantsAndAVariableAboveTheTopReturnFItself) {
    for (const Vorna_Edge k : {T, F})
        for (int v = 0; v <= kVars; ++v) {
            EXPECT_EQ(Vorna_A(k, v), k);
            EXPECT_EQ(Vorna_E(k, v), k);
        }
    const Vorna_Edge f = Vorna_ITE(b, XOR(c, d), NOT(d));
    for (const Vorna_Edge e : {f, NOT(f)}) {
        const int search = vornaIteCache.search, foa = Vorna_NodeTableFOA();
        EXPECT_EQ(Vorna_A(e, Vorna_GetVariable(a)), e);
        EXPECT_EQ(Vorna_E(e, Vorna_GetVariable(a)), e);
        EXPECT_EQ(vornaIteCache.search, search);
        EXPECT_EQ(Vorna_NodeTableFOA(), foa);
    }
}

// A v below the top that f does not contain gives f itself, rebuilt level
// by level through if-then-else on each level's variable.  v = 0, the
// constant's entry, is ordered last.
//
//     f = a AND c:   a          level a: ITE(a, c, 0), the triple f was
//                   / \                  built from, so a hit
//                  0   c        level c: ITE(c, 1, 0), a terminal case
//                     / \.
//                    0   1
TEST_F(OpsQuantify, AVariableThatFDoesNotContainGivesFItself) {
    const Vorna_Edge f = AND(a, c);
    for (const int v : {Vorna_GetVariable(b), Vorna_GetVariable(d), 0})
        for (const Vorna_Edge e : {f, NOT(f)}) {
            SCOPED_TRACE(testing::Message() << "v " << v << (e == f ? "" : ", complemented"));
            for (const bool universal : {true, false}) {
                const int search = vornaIteCache.search, find = Vorna_IteCacheFind();
                const int add = Vorna_NodeTableAdd();
                EXPECT_EQ(universal ? Vorna_A(e, v) : Vorna_E(e, v), e);
                EXPECT_EQ(vornaIteCache.search - search, 1);
                EXPECT_EQ(Vorna_IteCacheFind() - find, 1);
                EXPECT_EQ(Vorna_NodeTableAdd(), add);
            }
        }
}

}  // namespace
