// If-then-else and the ITE cache: results against truth tables over every
// triple of a small edge set, the standard triple and the complement
// normalisation (calls that normalise alike share one entry), terminal
// cases that never reach the cache, the exact search/find/overwrite
// counts, the fields of a stored entry, the slot read again after the
// recursion, and a hit that brings an old result back to life.

#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "operations.h"
#include "truth_table.h"
#include "vornaInternal.h"

namespace {

using vorna_test::Library;
using vorna_test::Sizes;
using vorna_test::TruthTable;
using vorna_test::truthTableOf;

const Vorna_Edge &T = vorna_termTrue;
const Vorna_Edge &F = vorna_termFalse;

using vorna_test::NOT;
using vorna_test::AND;
using vorna_test::OR;
using vorna_test::XOR;

struct Counters {
    int search, find, overwrite;
    bool operator==(const Counters &o) const {
        return search == o.search && find == o.find && overwrite == o.overwrite;
    }
};

Counters counters() { return {vornaIteCache.search, Vorna_IteCacheFind(), Vorna_IteCacheOverwrite()}; }

Counters since(const Counters &before) {
    const Counters now = counters();
    return {now.search - before.search, now.find - before.find, now.overwrite - before.overwrite};
}

void PrintTo(const Counters &c, std::ostream *os) {
    *os << "{search " << c.search << ", find " << c.find << ", overwrite " << c.overwrite << "}";
}

// The valid entries of the ITE cache, by slot.
struct Entry {
    const Vorna_Node *f, *g, *h;
    Vorna_Edge result;
    unsigned char hmark;
    bool operator==(const Entry &o) const {
        return f == o.f && g == o.g && h == o.h && result == o.result && hmark == o.hmark;
    }
};

std::map<int, Entry> validEntries() {
    std::map<int, Entry> entries;
    for (int i = 0; i < vornaIteCache.size; ++i) {
        const Vorna_IteCacheEntry &e = vornaIteCache.table[i];
        if (e.ok) entries[i] = {e.f, e.g, e.h, e.result, e.hmark};
    }
    return entries;
}

// The cache entry that a normalised triple maps to.
const Vorna_IteCacheEntry &slotOf(Vorna_Edge f, Vorna_Edge g, Vorna_Edge h) {
    return vornaIteCache.table[vorna_detail::iteSlot(f.node, g.node, h.node, vornaIteCache.size)];
}

// Four variables w, x, y, z (positions 0 to 3) and their truth tables.
class OpsIte : public Library {
protected:
    void SetUp() override {
        Library::SetUp();
        makeVars();
    }
    void makeVars() {
        const std::vector<Vorna_Edge> v = makeVariables(4);
        w = v[0], x = v[1], y = v[2], z = v[3];
    }
    // A fresh library with the same variables, for cases that need an empty
    // cache.
    void restart() {
        Vorna_Exit();
        vorna_test::start(sizes());
        makeVars();
    }
    TruthTable tt(Vorna_Edge e) const { return truthTableOf(e, 4); }
    TruthTable W = TruthTable::variable(4, 0), X = TruthTable::variable(4, 1), Y = TruthTable::variable(4, 2),
               Z = TruthTable::variable(4, 3);
    Vorna_Edge w{}, x{}, y{}, z{};
};

// ---------------------------------------------------------------------------
// Results
// ---------------------------------------------------------------------------

// Every triple over constants, literals and a few compound functions, with
// both marks: each result has the right truth table, and results with equal
// truth tables are the same edge (and unequal ones different edges), which
// also checks that every rewrite of the standard triple keeps the function.
TEST_F(OpsIte, EveryTripleOfASmallSetGivesTheCanonicalDiagramOfItsFunction) {
    std::vector<std::pair<Vorna_Edge, TruthTable>> atoms = {
        {T, TruthTable(4, true)}, {w, W}, {x, X}, {y, Y}, {z, Z},
    };
    const Vorna_Edge xy = AND(x, y), yz = XOR(y, z), wz = OR(w, z), mux = Vorna_ITE(w, x, y);
    atoms.push_back({xy, X & Y});
    atoms.push_back({yz, Y ^ Z});
    atoms.push_back({wz, W | Z});
    atoms.push_back({mux, TruthTable::ite(W, X, Y)});
    std::vector<std::pair<Vorna_Edge, TruthTable>> set;
    for (const auto &[e, t] : atoms) {
        ASSERT_EQ(tt(e), t);
        set.push_back({e, t});
        set.push_back({NOT(e), ~t});
    }

    std::map<std::vector<bool>, Vorna_Edge> byTable;
    auto key = [](const TruthTable &t) {
        std::vector<bool> k;
        for (std::size_t a = 0; a < t.rows(); ++a) k.push_back(t[a]);
        return k;
    };
    std::map<std::pair<const Vorna_Node *, int>, std::vector<bool>> byEdge;
    auto canonical = [&](Vorna_Edge e, const TruthTable &t) {
        const auto k = key(t);
        EXPECT_EQ(byTable.insert({k, e}).first->second, e) << "two edges for one function";
        EXPECT_TRUE(byEdge.insert({{e.node, e.mark}, k}).first->second == k) << "one edge for two functions";
    };
    for (const auto &[e, t] : set) canonical(e, t);

    for (const auto &[f, ft] : set)
        for (const auto &[g, gt] : set)
            for (const auto &[h, ht] : set) {
                const Vorna_Edge r = Vorna_ITE(f, g, h);
                const TruthTable expected = TruthTable::ite(ft, gt, ht);
                ASSERT_EQ(tt(r), expected) << "ITE(" << testing::PrintToString(f) << ", "
                                           << testing::PrintToString(g) << ", " << testing::PrintToString(h) << ")";
                canonical(r, expected);
                ASSERT_FALSE(HasFailure());
            }
}

// ITE(P, z, 0) with P = x XOR y splits on x; both halves make one new node.
// The then half is computed first, so its node is created first:
//
//     creation list:  ... | then node (y) | else node (y) | result (x)
TEST_F(OpsIte, TheThenHalfIsBuiltBeforeTheElseHalf) {
    const Vorna_Edge p = XOR(x, y);
    Vorna_Node *const before = vornaNewNodes;
    const Vorna_Edge r = AND(p, z);
    ASSERT_EQ(tt(r), (X ^ Y) & Z);
    std::vector<Vorna_Node *> made;
    for (Vorna_Node *n = before; n != vornaNewNodes;) {
        n = n->list;
        made.push_back(n);
    }
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[2], r.node);
    auto regular = [&](Vorna_Node *n) { return tt(vorna_detail::makeEdge(n, 0)); };
    const TruthTable thenHalf = ~Y & Z, elseHalf = Y & Z;
    EXPECT_TRUE(regular(made[0]) == thenHalf || regular(made[0]) == ~thenHalf);
    EXPECT_TRUE(regular(made[1]) == elseHalf || regular(made[1]) == ~elseHalf);
}

// ---------------------------------------------------------------------------
// Terminal cases
// ---------------------------------------------------------------------------

// Triples that the rewrites and terminal cases answer: the exact edge comes
// back, and neither the cache, nor its counters, nor the node table changes.
TEST_F(OpsIte, TerminalTriplesLeaveTheCacheAndTheNodeTableAlone) {
    const Vorna_Edge f = AND(x, y), g = XOR(y, z), h = z;
    struct Case {
        const char *what;
        Vorna_Edge f, g, h, expected;
    } cases[] = {
        {"ITE(f, 1, 0) = f", f, T, F, f},
        {"ITE(NOT f, 1, 0) = NOT f", NOT(f), T, F, NOT(f)},
        {"ITE(f, 0, 1) = NOT f", f, F, T, NOT(f)},
        {"ITE(1, g, h) = g", T, g, h, g},
        {"ITE(0, g, h) = h", F, g, h, h},
        {"ITE(f, g, g) = g", f, g, g, g},
        {"ITE(f, NOT g, NOT g) = NOT g", f, NOT(g), NOT(g), NOT(g)},
        {"ITE(x, x, 0) = x", x, x, F, x},
        {"ITE(x, x, x) = x", x, x, x, x},
        {"ITE(x, NOT x, x) = 0", x, NOT(x), x, F},
        {"ITE(f, f, 0) = f", f, f, F, f},
        {"ITE(f, 1, f) = f", f, T, f, f},
        {"ITE(f, f, NOT f) = 1", f, f, NOT(f), T},
        {"ITE(f, NOT f, f) = 0", f, NOT(f), f, F},
        {"ITE(NOT f, f, 1) = f", NOT(f), f, T, f},
    };
    const std::map<int, Entry> entries = validEntries();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Counters before = counters();
        const int foa = Vorna_NodeTableFOA();
        EXPECT_EQ(Vorna_ITE(c.f, c.g, c.h), c.expected);
        EXPECT_EQ(since(before), (Counters{0, 0, 0}));
        EXPECT_EQ(Vorna_NodeTableFOA(), foa);
        EXPECT_TRUE(validEntries() == entries);
    }
}

void *volatile holeEscape;

// Rules 3 and 4 compare f with the terminal node by address, so whether
// ITE(f, 1, 0) reaches the terminal case that returns f, or is rewritten
// to ITE(0, 1, f) first, depends on which side of the terminal node f lies.
// To get nodes on both sides, later blocks hold one record each, the size
// of the terminal node, and a chunk of that size is taken before start-up
// (then small chunks until they come from the top of the heap, so that the
// terminal node lies above it) and freed after it, for a block to reuse.
TEST(OpsIteAddresses, TriplesWithNodesOnBothSidesOfTheTerminalNode) {
    const vorna_test::KeepSizes keepSizes;
    void *hole = std::malloc(sizeof(Vorna_Node));
    holeEscape = hole;  // else the compiler may drop the malloc and free pair
    std::vector<void *> drained;
    for (int contiguous = 0; contiguous < 64 && drained.size() < 200000;) {
        void *p = std::malloc(sizeof(Vorna_Node));
        const bool next = !drained.empty() && p > drained.back() &&
                          static_cast<char *>(p) - static_cast<char *>(drained.back()) <= 128;
        contiguous = next ? contiguous + 1 : 0;
        drained.push_back(p);
    }
    vorna_test::start({2, 1009, 101});
    std::free(hole);
    vornaBlockSize = 1;
    Vorna_Edge below{}, above{};
    for (int i = 0; i < 64 && (below.node == nullptr || above.node == nullptr); ++i) {
        const Vorna_Edge v = Vorna_FoaTerminal(("v" + std::to_string(i)).c_str());
        Vorna_Edge &side = v.node < vorna_termTrue.node ? below : above;
        if (side.node == nullptr) side = v;
    }
    for (void *p : drained) std::free(p);
    if (below.node == nullptr || above.node == nullptr) {
        Vorna_Exit();
        GTEST_SKIP() << "the allocator put no node below the terminal node";
    }
    // Position 0: the node below the terminal; position 1: the one above.
    std::vector<int> positionOf(vornaVariableTable.size, -1);
    positionOf[below.node->v] = 0;
    positionOf[above.node->v] = 1;
    auto tt = [&](Vorna_Edge e) {
        TruthTable t(2);
        for (std::size_t a = 0; a < 4; ++a) t.set(a, vorna_test::evaluate(e, a, positionOf));
        return t;
    };
    const std::pair<Vorna_Edge, TruthTable> set[] = {
        {T, TruthTable(2, true)},  {F, TruthTable(2, false)},
        {below, TruthTable::variable(2, 0)}, {NOT(below), ~TruthTable::variable(2, 0)},
        {above, TruthTable::variable(2, 1)}, {NOT(above), ~TruthTable::variable(2, 1)},
    };
    for (const Vorna_Edge f : {below, NOT(below), above, NOT(above)}) {
        SCOPED_TRACE(testing::Message() << (f.node == below.node ? "below" : "above") << ", mark " << int(f.mark));
        const Counters before = counters();
        EXPECT_EQ(Vorna_ITE(f, T, F), f);
        EXPECT_EQ(Vorna_ITE(f, F, T), NOT(f));
        EXPECT_EQ(Vorna_ITE(f, f, F), f);
        EXPECT_EQ(Vorna_ITE(f, T, f), f);
        EXPECT_EQ(since(before), (Counters{0, 0, 0}));
    }
    for (const auto &[f, ft] : set)
        for (const auto &[g, gt] : set)
            for (const auto &[h, ht] : set) EXPECT_EQ(tt(Vorna_ITE(f, g, h)), TruthTable::ite(ft, gt, ht));
    Vorna_Exit();
}

// ---------------------------------------------------------------------------
// One entry for calls with one standard triple
// ---------------------------------------------------------------------------

// After the first call, the second is answered from the first one's entry:
// one search, one find, no store, no node; the edges are equal or opposite.
TEST_F(OpsIte, CallsWithOneStandardTripleShareAnEntry) {
    enum class Relation { Same, Opposite };
    struct Call {
        int f, g, h;  // indices into the operand list below
    };
    struct Case {
        const char *what;
        Call first, second;
        Relation relation;
    } cases[] = {
        // operands: 0 x, 1 NOT x, 2 y, 3 NOT y, 4 z, 5 NOT z, 6 one, 7 zero
        {"ITE(NOT x, y, z) then ITE(x, z, y)", {1, 2, 4}, {0, 4, 2}, Relation::Same},
        {"ITE(x, NOT y, z) then ITE(x, y, NOT z)", {0, 3, 4}, {0, 2, 5}, Relation::Opposite},
        {"ITE(NOT x, y, NOT z) then ITE(x, z, NOT y)", {1, 2, 5}, {0, 4, 3}, Relation::Opposite},
        {"ITE(NOT x, NOT y, NOT z) then ITE(x, z, y)", {1, 3, 5}, {0, 4, 2}, Relation::Opposite},
        {"ITE(x, x, z) then ITE(x, 1, z)", {0, 0, 4}, {0, 6, 4}, Relation::Same},
        {"ITE(x, NOT x, z) then ITE(x, 0, z)", {0, 1, 4}, {0, 7, 4}, Relation::Same},
        {"ITE(x, y, NOT x) then ITE(x, y, 1)", {0, 2, 1}, {0, 2, 6}, Relation::Same},
        {"ITE(x, y, x) then ITE(x, y, 0)", {0, 2, 0}, {0, 2, 7}, Relation::Same},
        {"ITE(x, 1, y) then ITE(y, 1, x)", {0, 6, 2}, {2, 6, 0}, Relation::Same},
        {"ITE(y, 1, x) then ITE(x, 1, y)", {2, 6, 0}, {0, 6, 2}, Relation::Same},
        {"ITE(x, 0, y) then ITE(NOT y, 0, NOT x)", {0, 7, 2}, {3, 7, 1}, Relation::Same},
        {"ITE(NOT y, 0, NOT x) then ITE(x, 0, y)", {3, 7, 1}, {0, 7, 2}, Relation::Same},
        {"ITE(x, y, 0) then ITE(y, x, 0)", {0, 2, 7}, {2, 0, 7}, Relation::Same},
        {"ITE(y, x, 0) then ITE(x, y, 0)", {2, 0, 7}, {0, 2, 7}, Relation::Same},
        {"ITE(x, y, 1) then ITE(NOT y, NOT x, 1)", {0, 2, 6}, {3, 1, 6}, Relation::Same},
        {"ITE(NOT y, NOT x, 1) then ITE(x, y, 1)", {3, 1, 6}, {0, 2, 6}, Relation::Same},
        {"ITE(x, y, NOT y) then ITE(y, x, NOT x)", {0, 2, 3}, {2, 0, 1}, Relation::Same},
        {"ITE(y, x, NOT x) then ITE(x, y, NOT y)", {2, 0, 1}, {0, 2, 3}, Relation::Same},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        const Vorna_Edge ops[] = {x, NOT(x), y, NOT(y), z, NOT(z), T, F};
        const TruthTable tabs[] = {X, ~X, Y, ~Y, Z, ~Z, TruthTable(4, true), TruthTable(4, false)};
        const Call &a = c.first, &b = c.second;
        const Vorna_Edge r1 = Vorna_ITE(ops[a.f], ops[a.g], ops[a.h]);
        EXPECT_EQ(tt(r1), TruthTable::ite(tabs[a.f], tabs[a.g], tabs[a.h]));

        const Counters before = counters();
        const int add = Vorna_NodeTableAdd(), foa = Vorna_NodeTableFOA();
        const Vorna_Edge r2 = Vorna_ITE(ops[b.f], ops[b.g], ops[b.h]);
        EXPECT_EQ(tt(r2), TruthTable::ite(tabs[b.f], tabs[b.g], tabs[b.h]));
        EXPECT_EQ(since(before), (Counters{1, 1, 0}));
        EXPECT_EQ(Vorna_NodeTableAdd(), add);
        EXPECT_EQ(Vorna_NodeTableFOA(), foa);
        EXPECT_EQ(r2, c.relation == Relation::Same ? r1 : NOT(r1));
    }
}

// Triples that no rewrite rule touches (three different variables): the
// entry sits in the slot of the normalised triple and holds its nodes, the
// mark of its h and the result before the final complement.
TEST_F(OpsIte, TheEntryHoldsTheNormalisedTripleAndTheUncomplementedResult) {
    struct Case {
        const char *what;
        int f, g, h;           // 0 x, 1 NOT x, 2 y, 3 NOT y, 4 z, 5 NOT z
        int keyF, keyG, keyH;  // nodes of the key: 0 x, 2 y, 4 z
        unsigned char hmark;
        bool complemented;  // the call returns the stored result negated
    } cases[] = {
        {"ITE(x, y, z)", 0, 2, 4, 0, 2, 4, 0, false},
        {"ITE(x, y, NOT z)", 0, 2, 5, 0, 2, 4, 1, false},
        {"ITE(x, NOT y, z) = NOT ITE(x, y, NOT z)", 0, 3, 4, 0, 2, 4, 1, true},
        {"ITE(x, NOT y, NOT z) = NOT ITE(x, y, z)", 0, 3, 5, 0, 2, 4, 0, true},
        {"ITE(NOT x, y, z) = ITE(x, z, y)", 1, 2, 4, 0, 4, 2, 0, false},
        {"ITE(NOT x, NOT y, z) = ITE(x, z, NOT y)", 1, 3, 4, 0, 4, 2, 1, false},
        {"ITE(NOT x, y, NOT z) = NOT ITE(x, z, NOT y)", 1, 2, 5, 0, 4, 2, 1, true},
        {"ITE(NOT x, NOT y, NOT z) = NOT ITE(x, z, y)", 1, 3, 5, 0, 4, 2, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        const Vorna_Edge ops[] = {x, NOT(x), y, NOT(y), z, NOT(z)};
        const TruthTable tabs[] = {X, ~X, Y, ~Y, Z, ~Z};
        const Counters before = counters();
        const Vorna_Edge r = Vorna_ITE(ops[c.f], ops[c.g], ops[c.h]);
        EXPECT_EQ(tt(r), TruthTable::ite(tabs[c.f], tabs[c.g], tabs[c.h]));
        // One look-up; the store went into an empty slot.
        EXPECT_EQ(since(before), (Counters{1, 0, 0}));

        const Vorna_IteCacheEntry &e = slotOf(ops[c.keyF], ops[c.keyG], ops[c.keyH]);
        ASSERT_TRUE(e.ok);
        EXPECT_EQ(e.f, ops[c.keyF].node);
        EXPECT_EQ(e.g, ops[c.keyG].node);
        EXPECT_EQ(e.h, ops[c.keyH].node);
        EXPECT_EQ(e.hmark, c.hmark);
        EXPECT_EQ(e.result, c.complemented ? NOT(r) : r);
        EXPECT_EQ(validEntries().size(), 1u);
    }
}

// ---------------------------------------------------------------------------
// Counters with a cache of one entry: every store after the first lands on
// a valid entry, whichever triple it holds
// ---------------------------------------------------------------------------

class OpsIteOneEntry : public OpsIte {
protected:
    Sizes sizes() const override { return {Sizes().block, 1, Sizes().eaxCache}; }
};

// A = x AND y, S = y AND z; then ITE(A, z, 0) splits on x: its then half
// (y, z, 0) is S's standard triple, a hit; its else half (0, z, 0) is
// terminal.  ITE(A, NOT z, 0) misses in both places.
TEST_F(OpsIteOneEntry, EveryLookUpIsCountedNestedOnesIncluded) {
    Counters before = counters();
    const Vorna_Edge a = AND(x, y);
    EXPECT_EQ(since(before), (Counters{1, 0, 0})) << "the first store finds the slot empty";
    EXPECT_EQ(tt(a), X & Y);

    before = counters();
    const Vorna_Edge s = AND(y, z);
    EXPECT_EQ(since(before), (Counters{1, 0, 1}));
    EXPECT_EQ(tt(s), Y & Z);

    before = counters();
    const Vorna_Edge axz = AND(a, z);
    EXPECT_EQ(since(before), (Counters{2, 1, 1}));
    EXPECT_EQ(tt(axz), X & Y & Z);

    before = counters();
    const Vorna_Edge axnz = AND(a, NOT(z));
    EXPECT_EQ(since(before), (Counters{2, 0, 2})) << "the nested store and the outer store both overwrite";
    EXPECT_EQ(tt(axnz), X & Y & ~Z);
}

// With seven node records, the node that ITE(x, z, y) makes takes the last
// free one, so Vorna_FoaNode collects first.  The collection empties the one
// entry (its result s is stale), and the store that follows finds the slot
// empty: the ok byte is read after the recursion, not before it.
class OpsIteCollectInside : public OpsIte {
protected:
    Sizes sizes() const override { return {7, 1, 5}; }
};

TEST_F(OpsIteCollectInside, TheSlotIsReadAgainAfterTheRecursion) {
    for (const bool newGeneration : {true, false}) {
        SCOPED_TRACE(newGeneration ? "s stale: the entry is emptied" : "s current: the entry stays");
        restart();
        // w, x, y, z take four records of the block and s a fifth.
        const Vorna_Edge s = AND(y, z);
        ASSERT_TRUE(vornaIteCache.table[0].ok);
        if (newGeneration) Vorna_IncCounter();
        // One more node, made without the cache: one record is left.
        Vorna_FoaNode(Vorna_GetVariable(x), F, z);
        ASSERT_EQ(Vorna_NodeTableNum(), Vorna_NodeTableGenerated());

        const int garbage = Vorna_NodeTableGarbage();
        const Counters before = counters();
        const Vorna_Edge r = Vorna_ITE(x, z, y);
        EXPECT_EQ(tt(r), TruthTable::ite(X, Z, Y));
        EXPECT_EQ(Vorna_NodeTableGarbage() - garbage, newGeneration ? 1 : 0);
        EXPECT_EQ(since(before), (Counters{1, 0, newGeneration ? 0 : 1}));
        const Vorna_IteCacheEntry &e = vornaIteCache.table[0];
        ASSERT_TRUE(e.ok);
        EXPECT_EQ(e.f, x.node);
        EXPECT_EQ(e.g, z.node);
        EXPECT_EQ(e.h, y.node);
        EXPECT_EQ(e.result, r);
        if (!newGeneration) {
            EXPECT_EQ(tt(s), Y & Z);
        }
    }
}

// ---------------------------------------------------------------------------
// Hits across generations
// ---------------------------------------------------------------------------

// R = (w OR x) AND (y OR z), from two fortified arguments, has two nodes of
// its own:
//
//        R: w
//          / \.
//    else /   \ then
//        x     (y OR z)      <- fortified
//       / \.
//      0   (y OR z)
//
// After Vorna_IncCounter both are stale; the hit hands R out again, with
// both nodes in the current generation, and creates nothing.
TEST_F(OpsIte, AHitBringsAnOlderResultIntoTheCurrentGeneration) {
    const Vorna_Edge p = OR(w, x), q = OR(y, z);
    Vorna_Fortify(p);
    Vorna_Fortify(q);
    const Vorna_Edge r = AND(p, q);
    ASSERT_EQ(tt(r), (W | X) & (Y | Z));
    Vorna_Node *const inner = r.node->f.node;
    ASSERT_NE(inner->count, 0);

    struct Case {
        const char *what;
        Vorna_Edge f, g, h, expected;
    } cases[] = {
        {"the same call", p, q, F, r},
        {"ITE(p, NOT q, 1) = NOT ITE(p, q, 0)", p, NOT(q), T, NOT(r)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Vorna_IncCounter();
        ASSERT_FALSE(Vorna_isOK(r));
        ASSERT_NE(inner->count, vornaCount);
        const Counters before = counters();
        const int add = Vorna_NodeTableAdd();
        EXPECT_EQ(Vorna_ITE(c.f, c.g, c.h), c.expected);
        EXPECT_EQ(since(before), (Counters{1, 1, 0}));
        EXPECT_EQ(Vorna_NodeTableAdd(), add);
        EXPECT_EQ(r.node->count, vornaCount);
        EXPECT_EQ(inner->count, vornaCount);
        Vorna_Garbage();
        EXPECT_EQ(tt(r), (W | X) & (Y | Z)) << "a collection keeps the refreshed result";
    }
}

// The address fold: nodes a multiple of 64 KiB apart (and apart only in the
// high half of the address) must not be bound to one slot, whatever the
// cache size; the low 32 bits alone would keep only f's low 16 bits and g's
// low 24.  docs/internals.md lists every place that states the fold.
TEST(OpsIteAddresses, TheSlotDependsOnEveryPartOfEachAddress) {
    const uintptr_t base = 0x7f12'3456'7000u;
    auto node = [](uintptr_t a) { return reinterpret_cast<const Vorna_Node *>(a); };
    const uintptr_t apart[] = {uintptr_t(1) << 16, uintptr_t(5) << 20, uintptr_t(3) << 32,
                               uintptr_t(1) << 44};
    for (const int size : {500057, 1000003}) {
        for (const uintptr_t d : apart) {
            const Vorna_Node *g = node(base + 0x4a8), *h = node(base + 0x920);
            EXPECT_NE(vorna_detail::iteSlot(node(base), g, h, size),
                      vorna_detail::iteSlot(node(base + d), g, h, size))
                << "f moved by " << d << ", size " << size;
            EXPECT_NE(vorna_detail::iteSlot(g, node(base), h, size),
                      vorna_detail::iteSlot(g, node(base + d), h, size))
                << "g moved by " << d << ", size " << size;
        }
    }
}

}  // namespace
