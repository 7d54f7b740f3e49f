// The unique table: chain placement by the hash of full node addresses,
// chain links (the first node's prev is the slot before its own slot),
// chain order, the compare counter, canonical form, the shortcut, block
// growth and the collection chance.  Small vornaBlockSize values force
// the chains the tests need.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "fixture.h"
#include "truth_table.h"

namespace {

using vorna_test::Sizes;

// ---------------------------------------------------------------------------
// An independent model of the table
// ---------------------------------------------------------------------------

// The chain a node belongs to: the successor addresses and v added as
// pointer-wide unsigned integers (wrapping), modulo the table size, with 0
// moved to 1 (docs/internals.md lists every place that states the hash).
int expectedChain(int v, const Vorna_Node *pf, const Vorna_Node *pt) {
    std::uintptr_t sum = reinterpret_cast<std::uintptr_t>(pf);
    sum += reinterpret_cast<std::uintptr_t>(pt);
    sum += static_cast<std::uintptr_t>(v);
    const std::uintptr_t h = sum % static_cast<std::uintptr_t>(vornaNodeTable.size);
    return h == 0 ? 1 : static_cast<int>(h);
}

int expectedChain(const Vorna_Node *n) { return expectedChain(n->v, n->f.node, n->t.node); }

// The record whose next field is slot h: slot h - 1 seen as a node.
const Vorna_Node *slotView(int h) { return reinterpret_cast<const Vorna_Node *>(&vornaNodeTable.table[h - 1]); }

std::vector<Vorna_Node *> chain(int h) {
    std::vector<Vorna_Node *> nodes;
    for (Vorna_Node *n = vornaNodeTable.table[h]; n != nullptr; n = n->next) nodes.push_back(n);
    return nodes;
}

std::string chainVs(int h) {
    std::string s;
    for (const Vorna_Node *n : chain(h)) {
        if (!s.empty()) s += ' ';
        s += std::to_string(n->v);
    }
    return s;
}

// Every chain: right slot for each node, prev links back (the head's to the
// slot before its own), descending v, then edges never complemented; slot 0
// empty; as many nodes in chains as exist apart from the terminal node.
void expectTableConsistent() {
    const Vorna_NodeTable &nt = vornaNodeTable;
    ASSERT_EQ(nt.table[0], nullptr) << "slot 0 never heads a chain";
    int total = 0;
    for (int h = 1; h < nt.size; ++h) {
        const Vorna_Node *prev = slotView(h);
        for (const Vorna_Node *n = nt.table[h]; n != nullptr; prev = n, n = n->next) {
            ++total;
            ASSERT_EQ(expectedChain(n), h) << "node of v " << n->v << " in the wrong chain";
            ASSERT_EQ(n->prev, prev) << "chain " << h << ", node of v " << n->v;
            ASSERT_EQ(n->t.mark, 0);
            if (n->next != nullptr) {
                ASSERT_GE(n->v, n->next->v) << "chain " << h << " out of order";
            }
        }
    }
    EXPECT_EQ(total, nt.num - 1);
}

// Whether any chain holds a node of variable v (records are reused, so a
// reclaimed node is recognised by its contents, not its address).
bool someNodeHasV(int v) {
    for (int h = 1; h < vornaNodeTable.size; ++h)
        for (const Vorna_Node *n = vornaNodeTable.table[h]; n != nullptr; n = n->next)
            if (n->v == v) return true;
    return false;
}

bool inChain(const Vorna_Node *node) {
    const int h = expectedChain(node);
    for (const Vorna_Node *n = vornaNodeTable.table[h]; n != nullptr; n = n->next)
        if (n == node) return true;
    return false;
}

Vorna_Edge marked(Vorna_Edge e, unsigned char mark) { return Vorna_TransferMark(e, mark); }

const Vorna_Edge &T() { return vorna_termTrue; }
const Vorna_Edge &F() { return vorna_termFalse; }

struct Counters {
    int foa, compare, add, num, max, garbage, generated, blocknumber, numf;
    static Counters now() {
        const Vorna_NodeTable &t = vornaNodeTable;
        return {t.foa, t.compare, t.add, t.num, t.max, t.garbage, t.generated, t.blocknumber, t.numf};
    }
};

class CoreUniqueTable : public vorna_test::Library {
protected:
    Sizes sizes() const override { return {7, 101, 103}; }
};

// ---------------------------------------------------------------------------
// Placement and links
// ---------------------------------------------------------------------------

TEST_F(CoreUniqueTable, EveryNodeLandsInTheChainOfItsHash) {
    std::vector<Vorna_Edge> made = {T()};
    // Variables far apart, successors mixed from constants and earlier
    // nodes, marks on both sides, and extreme variable indices whose
    // addition wraps.
    const int vs[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 30, 31, 50, INT_MAX, -1, INT_MIN};
    int k = 0;
    for (int v : vs) {
        for (int j = 0; j < 3; ++j, ++k) {
            const Vorna_Edge pt = made[(k * 7) % made.size()];
            Vorna_Edge pf = marked(made[(k * 3 + 1) % made.size()], k & 1);
            if (pf.node == pt.node) pf = marked(pt, 1);
            const Vorna_Edge r = Vorna_FoaNode(v, pf, pt);
            ASSERT_EQ(r.node->v, v);
            ASSERT_TRUE(inChain(r.node)) << "v " << v;
            made.push_back(Vorna_NOT(r));
        }
    }
    expectTableConsistent();
}

TEST_F(CoreUniqueTable, HashRemainderZeroGoesToChainOne) {
    // (2 * terminal + v) mod 7 is 0 for one v in every seven.
    const std::uintptr_t twice = 2 * reinterpret_cast<std::uintptr_t>(T().node);
    int v = 1;
    while ((twice + static_cast<std::uintptr_t>(v)) % 7 != 0) ++v;
    const Vorna_Edge r = Vorna_FoaNode(v, F(), T());
    EXPECT_EQ(vornaNodeTable.table[1], r.node);
    EXPECT_EQ(r.node->prev, slotView(1)) << "the pseudo-record of chain 1 is slot 0";
    EXPECT_EQ(vornaNodeTable.table[0], nullptr);
}

// With size 2 every hash remainder is 0 or 1, so every node shares chain 1:
//
//   slot 0 (pseudo-record) -> slot 1 -> n -> n -> ... -> null
//
// Order: descending v; nodes of one v in insertion order.
TEST(CoreUniqueTableOneChain, ChainIsOrderedByDescendingVThenInsertion) {
    const vorna_test::KeepSizes keepSizes;
    vorna_test::start({2, 101, 103});
    vornaBlockSize = 16;  // later blocks only; the table keeps two slots
    const int vs[] = {5, 9, 5, 2, 9, 5, 7, 11, 2, 1, 11, 7, 3};
    std::vector<Vorna_Node *> inserted;
    for (int v : vs) {
        // Successors distinct for each node of one v: the node before it.
        const Vorna_Edge pt = inserted.empty() ? T() : Vorna_Edge{inserted.back(), 0};
        inserted.push_back(Vorna_FoaNode(v, F(), pt).node);
        ASSERT_EQ(vornaNodeTable.add, static_cast<int>(inserted.size()));
    }
    std::vector<Vorna_Node *> expected = inserted;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Vorna_Node *a, const Vorna_Node *b) { return a->v > b->v; });
    EXPECT_EQ(chain(1), expected);
    EXPECT_EQ(vornaNodeTable.size, 2);
    EXPECT_EQ(chain(1).front()->prev, slotView(1));
    expectTableConsistent();
    Vorna_Exit();
}

// ---------------------------------------------------------------------------
// The compare counter
// ---------------------------------------------------------------------------

// Each case starts from this chain (size 2, so one chain):
//
//   slot 1 -> a(9: F,T) -> b(7: F,T) -> c(7: F,a) -> d(4: F,T) -> null
//
// and makes one call.  Every read of a next link costs one, also one that
// finds null; looking at the head is free.
TEST(CoreUniqueTableOneChain, CompareCountsEveryNextLinkRead) {
    const vorna_test::KeepSizes keepSizes;
    enum Succ { kF, kT, kA };
    struct Case {
        const char *what;
        int v;
        Succ pf, pt;
        int compares;
        bool found;
        const char *chainAfter;
    } cases[] = {
        {"find the head", 9, kF, kT, 0, true, "9 7 7 4"},
        {"find the head through complements", 9, kT, kF, 0, true, "9 7 7 4"},
        {"find the first of a run", 7, kF, kT, 1, true, "9 7 7 4"},
        {"find the second of a run", 7, kF, kA, 2, true, "9 7 7 4"},
        {"find the tail", 4, kF, kT, 3, true, "9 7 7 4"},
        {"new head", 10, kF, kT, 0, false, "10 9 7 7 4"},
        {"between runs", 8, kF, kT, 1, false, "9 8 7 7 4"},
        {"end of a run of two", 7, kA, kT, 3, false, "9 7 7 7 4"},
        {"else mark differs", 7, kT, kA, 3, false, "9 7 7 7 4"},
        {"end of the head's run", 9, kF, kA, 1, false, "9 9 7 7 4"},
        {"end of the tail's run", 4, kF, kA, 4, false, "9 7 7 4 4"},
        {"new tail", 1, kF, kT, 4, false, "9 7 7 4 1"},
        {"before the tail", 5, kF, kT, 3, false, "9 7 7 5 4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        vorna_test::start({2, 101, 103});
        vornaBlockSize = 16;
        const Vorna_Edge a = Vorna_FoaNode(9, F(), T());
        EXPECT_EQ(vornaNodeTable.compare, 0) << "an empty chain costs nothing";
        Vorna_FoaNode(7, F(), T());
        Vorna_FoaNode(7, F(), a);
        Vorna_FoaNode(4, F(), T());
        ASSERT_EQ(chainVs(1), "9 7 7 4");
        ASSERT_EQ(vornaNodeTable.compare, 0 + 1 + 2 + 3);

        auto succ = [&](Succ s) { return s == kF ? F() : s == kT ? T() : a; };
        Vorna_Edge pf = succ(c.pf), pt = succ(c.pt);
        const Counters before = Counters::now();
        Vorna_FoaNode(c.v, pf, pt);
        EXPECT_EQ(vornaNodeTable.compare - before.compare, c.compares);
        EXPECT_EQ(vornaNodeTable.add - before.add, c.found ? 0 : 1);
        EXPECT_EQ(chainVs(1), c.chainAfter);
        expectTableConsistent();
        Vorna_Exit();
    }
}

// ---------------------------------------------------------------------------
// Canonical form
// ---------------------------------------------------------------------------

TEST_F(CoreUniqueTable, EqualSuccessorsReturnTheEdgeAndOnlyCountTheCall) {
    const Vorna_Edge x = Vorna_FoaTerminal("x");
    const Vorna_Edge n = Vorna_FoaNode(9, F(), x);
    for (Vorna_Edge e : {T(), F(), x, Vorna_NOT(n)}) {
        const Counters before = Counters::now();
        EXPECT_EQ(Vorna_FoaNode(4, e, e), e);
        const Counters after = Counters::now();
        EXPECT_EQ(after.foa, before.foa + 1);
        EXPECT_EQ(after.compare, before.compare);
        EXPECT_EQ(after.add, before.add);
        EXPECT_EQ(after.num, before.num);
        EXPECT_EQ(after.generated, before.generated);
    }
}

// if x0 then q else p for every pair of marks on p and q: the then edge is
// stored plain, the else edge carries the exclusive or, the result carries
// q's mark, and the function is the one asked for.
TEST_F(CoreUniqueTable, MarksAreNormalisedOntoTheElseEdgeAndTheResult) {
    const std::vector<Vorna_Edge> x = makeVariables(3);
    using vorna_test::TruthTable;
    const TruthTable X0 = TruthTable::variable(3, 0), X1 = TruthTable::variable(3, 1), X2 = TruthTable::variable(3, 2);
    const int addBefore = vornaNodeTable.add, foaBefore = vornaNodeTable.foa;
    Vorna_Edge results[2][2];
    for (const unsigned char mf : {std::uint8_t{0}, std::uint8_t{1}}) {
        for (const unsigned char mt : {std::uint8_t{0}, std::uint8_t{1}}) {
            SCOPED_TRACE(testing::Message() << "else mark " << int(mf) << ", then mark " << int(mt));
            const Vorna_Edge r = Vorna_FoaNode(x[0].node->v, marked(x[1], mf), marked(x[2], mt));
            results[mf][mt] = r;
            EXPECT_EQ(r.mark, mt);
            EXPECT_EQ(r.node->v, x[0].node->v);
            EXPECT_EQ(r.node->f, marked(x[1], mf ^ mt));
            EXPECT_EQ(r.node->t, x[2]);
            EXPECT_EQ(r.node->count, vornaCount);
            EXPECT_EQ(vorna_test::truthTableOf(r, 3),
                      TruthTable::ite(X0, mt ? ~X2 : X2, mf ? ~X1 : X1));
        }
    }
    EXPECT_EQ(results[1][1], Vorna_NOT(results[0][0]));
    EXPECT_EQ(results[1][0], Vorna_NOT(results[0][1]));
    EXPECT_EQ(vornaNodeTable.add - addBefore, 2) << "the complemented pairs add no node";
    EXPECT_EQ(vornaNodeTable.foa - foaBefore, 4);

    // Asking again finds the same edges and adds nothing.
    const int numBefore = vornaNodeTable.num;
    EXPECT_EQ(Vorna_FoaNode(x[0].node->v, x[1], x[2]), results[0][0]);
    EXPECT_EQ(Vorna_FoaNode(x[0].node->v, Vorna_NOT(x[1]), x[2]), results[1][0]);
    EXPECT_EQ(vornaNodeTable.add - addBefore, 2);
    EXPECT_EQ(vornaNodeTable.num, numBefore);
    EXPECT_EQ(vornaNodeTable.foa - foaBefore, 6);
}

TEST_F(CoreUniqueTable, SameNodeWithOppositeMarksMakesANode) {
    const Vorna_Edge a = Vorna_FoaNode(3, F(), T());
    const int add = vornaNodeTable.add;
    const Vorna_Edge r = Vorna_FoaNode(8, Vorna_NOT(a), a);
    EXPECT_EQ(vornaNodeTable.add, add + 1);
    EXPECT_EQ(r.mark, 0);
    EXPECT_EQ(r.node->f, Vorna_NOT(a));
    EXPECT_EQ(r.node->t, a);
    EXPECT_EQ(Vorna_FoaNode(8, a, Vorna_NOT(a)), Vorna_NOT(r));
    EXPECT_EQ(vornaNodeTable.add, add + 1);
}

TEST_F(CoreUniqueTable, FindingAStaleNodeRefreshesItAndAFortifiedOneStaysFortified) {
    const Vorna_Edge x = Vorna_FoaTerminal("x");
    const Vorna_Edge n = Vorna_FoaNode(9, F(), x);
    Vorna_IncCounter();
    ASSERT_EQ(Vorna_isOK(n), 0);
    const Counters before = Counters::now();
    EXPECT_EQ(Vorna_FoaNode(9, F(), x), n);
    EXPECT_EQ(n.node->count, vornaCount);
    EXPECT_EQ(Vorna_FoaNode(x.node->v, F(), T()), x);
    EXPECT_EQ(x.node->count, 0) << "a found fortified node is not demoted to current";
    const Counters after = Counters::now();
    EXPECT_EQ(after.add, before.add);
    EXPECT_EQ(after.num, before.num);
    EXPECT_EQ(after.max, before.max);
    EXPECT_EQ(after.numf, before.numf);
}

// Counters are 32-bit by interface and wrap past the largest int (the
// sanitizer build reports a signed overflow if one is computed in int).
TEST_F(CoreUniqueTable, CountersWrapPastTheLargestInt) {
    // v 3 and v 10 over the constants share a chain: 10 heads it, 3 follows.
    const Vorna_Edge a = Vorna_FoaNode(3, F(), T());
    const Vorna_Edge b = Vorna_FoaNode(10, F(), T());
    ASSERT_EQ(chain(expectedChain(a.node)), (std::vector<Vorna_Node *>{b.node, a.node}));
    Vorna_NodeTable &t = vornaNodeTable;
    t.foa = t.compare = INT_MAX;
    EXPECT_EQ(Vorna_FoaNode(3, F(), T()), a);  // one link read, from b to a
    EXPECT_EQ(t.foa, INT_MIN);
    EXPECT_EQ(t.compare, INT_MIN);
    t.add = t.numf = t.garbage = INT_MAX;
    const Vorna_Edge c = Vorna_FoaNode(4, F(), T());
    EXPECT_EQ(t.add, INT_MIN);
    Vorna_Fortify(c);
    EXPECT_EQ(t.numf, INT_MIN);
    Vorna_IncCounter();
    Vorna_FoaNode(5, F(), T());
    Vorna_Garbage();
    EXPECT_EQ(t.garbage, INT_MIN);
}

// ---------------------------------------------------------------------------
// Node storage
// ---------------------------------------------------------------------------

void expectFreeListIsRestOfBlock(Vorna_Node *block, int first, int records) {
    Vorna_Node *n = vornaFreeNodes;
    for (int i = first; i < records; ++i, n = n->list) ASSERT_EQ(n, block + i) << "free record " << i;
    EXPECT_EQ(n, nullptr);
}

TEST(CoreUniqueTableStorage, BlocksGrowWhenTheFreeListIsEmptyWithTheSizeOfTheMoment) {
    const vorna_test::KeepSizes keepSizes;
    vorna_test::start({3, 101, 103});
    Vorna_Node *const first = vornaNodeTable.blocktable[0];
    int v = 1;
    for (; v <= 3; ++v) {
        const Vorna_Edge r = Vorna_FoaNode(v, F(), T());
        EXPECT_EQ(r.node, first + (v - 1)) << "records are taken in address order";
    }
    EXPECT_EQ(vornaFreeNodes, nullptr);
    EXPECT_EQ(vornaNodeTable.blocknumber, 1) << "no block before one is needed";
    EXPECT_EQ(vornaNodeTable.generated, 3);

    // A new size applies to the blocks made from now on, not to the table.
    vornaBlockSize = 5;
    const Vorna_Edge r4 = Vorna_FoaNode(v++, F(), T());
    EXPECT_EQ(vornaNodeTable.blocknumber, 2);
    EXPECT_EQ(vornaNodeTable.generated, 8);
    EXPECT_EQ(vornaNodeTable.blocktable[0], first);
    Vorna_Node *const second = vornaNodeTable.blocktable[1];
    EXPECT_EQ(r4.node, second);
    expectFreeListIsRestOfBlock(second, 1, 5);
    EXPECT_EQ(vornaNodeTable.size, 3);
    EXPECT_TRUE(inChain(r4.node)) << "the hash still divides by the start-up size";
    EXPECT_EQ(vornaNodeTable.num, 5);
    EXPECT_EQ(vornaNodeTable.max, 5);

    for (int i = 0; i < 4; ++i) Vorna_FoaNode(v++, F(), T());
    EXPECT_EQ(vornaFreeNodes, nullptr);
    vornaBlockSize = 1;  // the smallest block accepted later on
    const Vorna_Edge r9 = Vorna_FoaNode(v++, F(), T());
    EXPECT_EQ(vornaNodeTable.blocknumber, 3);
    EXPECT_EQ(vornaNodeTable.generated, 9);
    EXPECT_EQ(vornaNodeTable.blocktable[1], second);
    EXPECT_EQ(r9.node, vornaNodeTable.blocktable[2]);
    EXPECT_EQ(vornaFreeNodes, nullptr);
    Vorna_FoaNode(v++, F(), T());
    EXPECT_EQ(vornaNodeTable.blocknumber, 4);
    EXPECT_EQ(vornaNodeTable.generated, 10);
    EXPECT_EQ(vornaNodeTable.num, 11);
    expectTableConsistent();
    Vorna_Exit();
}

// The collection chance comes before the search, on every call that gets
// past the shortcut: here the free list holds one record (num equals
// generated) and two stale nodes s1, s2 precede the boundary s2:
//
//   creation list: terminal -> x (fortified) -> s1 -> s2 = boundary
//
// With one more free record (block of 5) nothing is due.
TEST(CoreUniqueTableStorage, CollectionChanceIsTakenOnEveryCallThatReachesIt) {
    const vorna_test::KeepSizes keepSizes;
    enum Call { kExisting, kNew, kShortcut };
    struct Case {
        const char *what;
        int block;
        Call call;
        int garbage;
    } cases[] = {
        {"existing node, one free record", 4, kExisting, 1},
        {"new node, one free record", 4, kNew, 1},
        {"shortcut, one free record", 4, kShortcut, 0},
        {"existing node, two free records", 5, kExisting, 0},
        {"new node, two free records", 5, kNew, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        vorna_test::start({c.block, 101, 103});
        const Vorna_Edge x = Vorna_FoaTerminal("x");
        Vorna_FoaNode(20, F(), T());
        const Vorna_Edge s2 = Vorna_FoaNode(21, F(), T());
        Vorna_IncCounter();
        ASSERT_EQ(vornaNodeTable.num, 4);
        switch (c.call) {
            case kExisting: EXPECT_EQ(Vorna_FoaNode(x.node->v, F(), T()), x); break;
            case kNew: Vorna_FoaNode(22, F(), x); break;
            case kShortcut: EXPECT_EQ(Vorna_FoaNode(22, x, x), x); break;
        }
        EXPECT_EQ(vornaNodeTable.garbage, c.garbage);
        if (c.garbage == 1) {
            EXPECT_FALSE(someNodeHasV(20)) << "s1 was reclaimed";
            EXPECT_TRUE(someNodeHasV(21)) << "the boundary is not examined";
            EXPECT_TRUE(inChain(s2.node));
            EXPECT_EQ(vornaFirstNewNode, s2.node);
        }
        EXPECT_EQ(vornaNodeTable.blocknumber, 1);
        expectTableConsistent();
        Vorna_Exit();
    }
}

// ---------------------------------------------------------------------------
// Links through collections
// ---------------------------------------------------------------------------

// Nodes come and go in a small table (heads and middles of chains are
// reclaimed); after every step the chains are linked as the model says and
// every node still held is where its hash puts it.
TEST(CoreUniqueTableStorage, ChainsStayLinkedAsNodesAreReclaimed) {
    const vorna_test::KeepSizes keepSizes;
    vorna_test::start({5, 101, 103});
    vornaBlockSize = 7;
    std::uint32_t seed = 12345;
    auto next = [&seed](std::uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    std::vector<Vorna_Edge> held = {T()};
    for (int round = 0; round < 30; ++round) {
        for (int i = 0; i < 12; ++i) {
            const auto size = static_cast<std::uint32_t>(held.size());
            const Vorna_Edge pt = held[next(size)];
            Vorna_Edge pf = Vorna_TransferMark(held[next(size)], static_cast<unsigned char>(next(2)));
            if (pf.node == pt.node) pf = Vorna_NOT(pt);
            held.push_back(Vorna_FoaNode(1 + static_cast<int>(next(9)), pf, pt));
        }
        Vorna_IncCounter();
        std::vector<Vorna_Edge> kept = {T()};
        for (std::size_t i = 1; i < held.size(); ++i)
            if (next(3) == 0) {
                Vorna_Fresh(held[i]);
                kept.push_back(held[i]);
            }
        held = kept;
        Vorna_Garbage();
        ASSERT_NO_FATAL_FAILURE(expectTableConsistent()) << "round " << round;
        for (const Vorna_Edge &e : held) {
            if (e.node == T().node) continue;
            ASSERT_TRUE(inChain(e.node));
            ASSERT_EQ(Vorna_isOK(e), 1);
        }
    }
    EXPECT_EQ(vornaNodeTable.garbage, 30);
    Vorna_Exit();
}

}  // namespace
