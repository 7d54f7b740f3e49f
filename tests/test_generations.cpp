// Generations and the collector: Vorna_IncCounter, Vorna_Fresh and
// Vorna_Fortify, the sweep of Vorna_Garbage (boundary, moves, free list),
// cleaners that collect or register cleaners, collections run from
// Vorna_FoaNode, the library's cache cleaners, and the generation counter at
// its limit.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <map>
#include <string>
#include <vector>

#if defined(__has_include)
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif
#endif
#ifndef RUNNING_ON_VALGRIND
#define RUNNING_ON_VALGRIND 0
#endif

#include "child.h"
#include "fixture.h"
#include "invariants.h"
#include "operations.h"

namespace {

using vorna_test::Sizes;

const Vorna_Edge &T() { return vorna_termTrue; }
const Vorna_Edge &F() { return vorna_termFalse; }

// The creation list from vornaFirstNewNode to vornaNewNodes.
std::vector<Vorna_Node *> creationList() {
    std::vector<Vorna_Node *> nodes;
    for (Vorna_Node *n = vornaFirstNewNode;; n = n->list) {
        nodes.push_back(n);
        if (n == vornaNewNodes || nodes.size() > 100000) break;
    }
    return nodes;
}

bool inItsChain(const Vorna_Node *node) {
    for (int h = 1; h < vornaNodeTable.size; ++h)
        for (const Vorna_Node *n = vornaNodeTable.table[h]; n != nullptr; n = n->next)
            if (n == node) return true;
    return false;
}

// A node of its own variable index v over the constants.
Vorna_Edge leaf(int v) { return Vorna_FoaNode(v, F(), T()); }

class CoreGenerations : public vorna_test::Library {
protected:
    Sizes sizes() const override { return {11, 1009, 101}; }
};

// ---------------------------------------------------------------------------
// Generations, refresh and fortification
// ---------------------------------------------------------------------------

TEST_F(CoreGenerations, IncCounterMakesEveryCurrentNodeStaleAndMovesTheBoundary) {
    const Vorna_Edge x = Vorna_FoaTerminal("x");
    const Vorna_Edge a = leaf(20);
    const Vorna_Edge b = Vorna_FoaNode(21, a, x);
    ASSERT_EQ(vornaNewNodes, b.node);
    Vorna_IncCounter();
    EXPECT_EQ(vornaCount, 2);
    EXPECT_EQ(vornaFreshNodes, b.node);
    EXPECT_EQ(vornaNewNodes, b.node);
    EXPECT_EQ(vornaFirstNewNode, vorna_termTrue.node);
    EXPECT_EQ(a.node->count, 1) << "stamps do not change";
    EXPECT_EQ(Vorna_isOK(a), 0);
    EXPECT_EQ(Vorna_isOK(b), 0);
    EXPECT_EQ(Vorna_isOK(x), 1);
}

// Fresh stops at every node that is already live.  The stamp of a is set by
// hand to current over a stale d, a state no client reaches, to show that
// nothing below a live node is visited:
//
//          r          all stale, except a (current, by hand)
//        /   \        and x (a fortified variable)
//       a     b
//       |    / \    b: else x, then c
//       d   x   c
TEST_F(CoreGenerations, FreshDescendsOnlyIntoNodesThatAreNotLive) {
    const Vorna_Edge x = Vorna_FoaTerminal("x");
    const Vorna_Edge d = leaf(10), c = leaf(11);
    const Vorna_Edge a = Vorna_FoaNode(20, F(), d);
    const Vorna_Edge b = Vorna_FoaNode(21, x, c);
    const Vorna_Edge r = Vorna_FoaNode(30, a, b);
    Vorna_IncCounter();
    Vorna_IncCounter();
    a.node->count = vornaCount;
    const int numf = vornaNodeTable.numf, num = vornaNodeTable.num;

    Vorna_Fresh(Vorna_NOT(r));
    EXPECT_EQ(r.node->count, 3);
    EXPECT_EQ(b.node->count, 3);
    EXPECT_EQ(c.node->count, 3);
    EXPECT_EQ(x.node->count, 0) << "fortified stays fortified";
    EXPECT_EQ(d.node->count, 1) << "not visited below the live a";
    EXPECT_EQ(vornaNodeTable.numf, numf);
    EXPECT_EQ(vornaNodeTable.num, num);

    // Live edges, the constants included, change nothing.
    Vorna_Fresh(T());
    Vorna_Fresh(F());
    EXPECT_EQ(vorna_termTrue.node->count, 0);
    Vorna_Fresh(a);
    EXPECT_EQ(d.node->count, 1);
}

// Fortify counts every node it changes once, through shared nodes too:
//
//        r
//       / \     r: else a, then b
//      a   b
//       \ /     c below both
//        c
TEST_F(CoreGenerations, FortifyCountsEachNodeOnceAndDoesNotCheckLiveness) {
    const Vorna_Edge c = leaf(10);
    const Vorna_Edge a = Vorna_FoaNode(20, F(), c);
    const Vorna_Edge b = Vorna_FoaNode(21, c, T());
    const Vorna_Edge r = Vorna_FoaNode(30, a, b);
    Vorna_IncCounter();  // the whole diagram is stale
    const int numf = vornaNodeTable.numf;

    Vorna_Fortify(Vorna_NOT(r));
    EXPECT_EQ(vornaNodeTable.numf, numf + 4);
    for (Vorna_Edge e : {r, a, b, c}) EXPECT_EQ(e.node->count, 0);
    Vorna_Fortify(r);
    Vorna_Fortify(a);
    Vorna_Fortify(T());
    Vorna_Fortify(F());
    EXPECT_EQ(vornaNodeTable.numf, numf + 4) << "nothing new to fortify";

    // A fortified stale diagram survives the collection that would take it
    // (leaf 41 becomes the boundary, leaf 40 goes).
    leaf(40);
    leaf(41);
    Vorna_IncCounter();
    const int num = vornaNodeTable.num;
    Vorna_Garbage();
    EXPECT_EQ(vornaNodeTable.garbage, 1);
    EXPECT_EQ(vornaNodeTable.num, num - 1) << "only the unfortified leaf goes";
    for (Vorna_Edge e : {r, a, b, c}) EXPECT_TRUE(inItsChain(e.node));
}

// Fortify returns at a fortified node without looking below it (a is
// fortified by hand over a current c).
TEST_F(CoreGenerations, FortifyStopsAtAFortifiedNode) {
    const Vorna_Edge c = leaf(10);
    const Vorna_Edge a = Vorna_FoaNode(20, F(), c);
    const Vorna_Edge r = Vorna_FoaNode(30, a, T());
    a.node->count = 0;
    const int numf = vornaNodeTable.numf;
    Vorna_Fortify(r);
    EXPECT_EQ(vornaNodeTable.numf, numf + 1);
    EXPECT_EQ(r.node->count, 0);
    EXPECT_EQ(c.node->count, vornaCount);
}

// ---------------------------------------------------------------------------
// When the collector has nothing to do
// ---------------------------------------------------------------------------

int gCleanerCalls;
void countingCleaner() { ++gCleanerCalls; }

TEST(CoreGenerationsIdle, CollectorDoesNothingWithoutNodesBeforeTheBoundary) {
    const vorna_test::KeepSizes keepSizes;
    struct Case {
        const char *what;
        void (*before)();
    } cases[] = {
        {"right after start-up", [] {}},
        {"after a generation step with only the terminal node", [] { Vorna_IncCounter(); }},
        {"twice in a row",
         [] {
             leaf(20);
             Vorna_IncCounter();
             leaf(21);
             Vorna_Garbage();
         }},
        {"new nodes since the last collection, same generation",
         [] {
             leaf(20);
             Vorna_IncCounter();
             Vorna_Garbage();
             leaf(21);
             leaf(22);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        vorna_test::start({11, 101, 101});
        Vorna_AddCache(countingCleaner);
        c.before();
        gCleanerCalls = 0;
        const int garbage = vornaNodeTable.garbage, num = vornaNodeTable.num;
        Vorna_Node *const first = vornaFirstNewNode, *const last = vornaNewNodes, *const free = vornaFreeNodes;
        Vorna_Garbage();
        EXPECT_EQ(gCleanerCalls, 0);
        EXPECT_EQ(vornaNodeTable.garbage, garbage);
        EXPECT_EQ(vornaNodeTable.num, num);
        EXPECT_EQ(vornaFirstNewNode, first);
        EXPECT_EQ(vornaNewNodes, last);
        EXPECT_EQ(vornaFreeNodes, free);
        Vorna_Exit();
    }
}

// ---------------------------------------------------------------------------
// The sweep
// ---------------------------------------------------------------------------

// Generation 1 makes x (fortified) and a to e; generation 2 refreshes b and
// d and makes f:
//
//   before:  terminal x a b c d e f        boundary e
//   walk:    T: drop, x: drop, a: free, b: move, c: free, d: move (stop at e)
//   after:   e f b d                       free list c a (old head) ...
TEST_F(CoreGenerations, SweepMovesCurrentNodesAndFreesStaleOnesInWalkOrder) {
    const Vorna_Edge x = Vorna_FoaTerminal("x");
    const Vorna_Edge a = leaf(20), b = leaf(21), c = leaf(22), d = leaf(23), e = leaf(24);
    Vorna_IncCounter();
    Vorna_Fresh(b);
    Vorna_Fresh(d);
    const Vorna_Edge f = leaf(25);
    Vorna_Node *const oldFree = vornaFreeNodes;
    const Vorna_NodeTable before = vornaNodeTable;

    Vorna_Garbage();
    EXPECT_EQ(vornaNodeTable.garbage, before.garbage + 1);
    EXPECT_EQ(vornaNodeTable.num, before.num - 2);
    EXPECT_EQ(vornaNodeTable.generated, before.generated);
    EXPECT_EQ(vornaNodeTable.blocknumber, before.blocknumber);
    EXPECT_EQ(vornaNodeTable.max, before.max);

    EXPECT_EQ(creationList(), (std::vector<Vorna_Node *>{e.node, f.node, b.node, d.node}));
    EXPECT_EQ(vornaFirstNewNode, e.node);
    EXPECT_EQ(vornaFreshNodes, e.node);
    EXPECT_EQ(vornaNewNodes, d.node);
    EXPECT_EQ(vornaFreeNodes, c.node);
    EXPECT_EQ(c.node->list, a.node);
    EXPECT_EQ(a.node->list, oldFree);

    // The terminal node and x left the creation list for good, unharmed.
    EXPECT_EQ(vorna_termTrue.node->count, 0);
    EXPECT_EQ(vornaNodeTable.table[vornaNodeTable.size], vorna_termTrue.node);
    EXPECT_TRUE(inItsChain(x.node));
    EXPECT_FALSE(inItsChain(a.node));
    EXPECT_FALSE(inItsChain(c.node));
    for (Vorna_Edge kept : {b, d, e, f}) EXPECT_TRUE(inItsChain(kept.node));

    // Reuse takes the last reclaimed record first.
    EXPECT_EQ(leaf(30).node, c.node);
    EXPECT_EQ(leaf(31).node, a.node);
    EXPECT_EQ(leaf(32).node, oldFree);
    EXPECT_EQ(creationList().back(), vornaNewNodes);
}

// The boundary node is not examined by the collection it bounds, even when
// stale, and the next collection examines it first.  Nodes behind the
// boundary are not examined at all (g's stamp is set stale by hand).
TEST_F(CoreGenerations, BoundaryAndNodesBehindItAreNotExamined) {
    const Vorna_Edge a = leaf(20), b = leaf(21);
    Vorna_IncCounter();  // boundary b; a and b stale
    const Vorna_Edge g = leaf(22);
    g.node->count = 1;
    Vorna_Garbage();
    EXPECT_FALSE(inItsChain(a.node));
    EXPECT_TRUE(inItsChain(b.node));
    EXPECT_EQ(b.node->count, 1) << "the boundary is left as it was";
    EXPECT_TRUE(inItsChain(g.node));
    EXPECT_EQ(vornaFirstNewNode, b.node);
    EXPECT_EQ(creationList(), (std::vector<Vorna_Node *>{b.node, g.node}));

    const Vorna_Edge h = leaf(23);
    Vorna_IncCounter();  // boundary h
    Vorna_Garbage();
    EXPECT_EQ(vornaFreeNodes, g.node) << "b, then g, reclaimed in walk order";
    EXPECT_EQ(g.node->list, b.node);
    EXPECT_FALSE(inItsChain(b.node));
    EXPECT_EQ(creationList(), (std::vector<Vorna_Node *>{h.node}));
}

// The library's choice for a client that forgot a selection: a selected
// node is kept and moved like a current one.
TEST_F(CoreGenerations, SelectedNodesAreKeptByTheCollector) {
    const Vorna_Edge a = leaf(20), b = leaf(21);
    Vorna_IncCounter();
    Vorna_SelectNode(a);
    const Vorna_Edge c = leaf(22);
    Vorna_Garbage();
    EXPECT_TRUE(inItsChain(a.node));
    EXPECT_EQ(a.node->count, ~1);
    EXPECT_EQ(creationList(), (std::vector<Vorna_Node *>{b.node, c.node, a.node}));
    Vorna_DeselectNode(a);
}

// Cleaners run after garbage is counted and before anything is reclaimed:
// a client cleaner still finds the stale node in its chain, the free list
// and num as they were, and the library's own caches already cleaned.
struct SeenByCleaner {
    int garbage = -1, num = -1;
    Vorna_Node *free = nullptr;
    bool staleStillChained = false;
    unsigned char iteOk = 9;
};
SeenByCleaner gSeen;
const Vorna_Node *gStale;

void observingCleaner() {
    gSeen.garbage = vornaNodeTable.garbage;
    gSeen.num = vornaNodeTable.num;
    gSeen.free = vornaFreeNodes;
    gSeen.staleStillChained = inItsChain(gStale);
    gSeen.iteOk = vornaIteCache.table[0].ok;
}

TEST_F(CoreGenerations, CleanersRunBeforeTheSweep) {
    Vorna_AddCache(observingCleaner);
    const Vorna_Edge s = leaf(20);
    leaf(21);
    Vorna_IncCounter();
    gStale = s.node;
    vornaIteCache.table[0] = Vorna_IteCacheEntry{s.node, T().node, T().node, T(), 0, 1};
    const int num = vornaNodeTable.num;
    Vorna_Node *const free = vornaFreeNodes;

    Vorna_Garbage();
    EXPECT_EQ(gSeen.garbage, 1) << "counted before the cleaners run";
    EXPECT_EQ(gSeen.num, num);
    EXPECT_EQ(gSeen.free, free);
    EXPECT_TRUE(gSeen.staleStillChained);
    EXPECT_EQ(gSeen.iteOk, 0) << "the ITE cleaner ran first";
    EXPECT_EQ(vornaNodeTable.num, num - 1);
    EXPECT_FALSE(inItsChain(s.node));
}

// ---------------------------------------------------------------------------
// Cleaners that collect or register cleaners
// ---------------------------------------------------------------------------

// What a cleaner that asks for a collection sees of it.  The depth bounds
// the recursion, so a collector that re-entered would fail the test instead
// of exhausting the (unlimited) stack.
struct NestedCollection {
    int calls = 0, depth = 0, deepest = 0;
    int garbageBefore = 0, garbageAfter = 0, numBefore = 0, numAfter = 0;
    bool staleStillChained = false;
};
NestedCollection gNested;

void collectingCleaner() {
    ++gNested.calls;
    gNested.deepest = std::max(gNested.deepest, ++gNested.depth);
    if (gNested.depth <= 3) {
        gNested.garbageBefore = vornaNodeTable.garbage;
        gNested.numBefore = vornaNodeTable.num;
        Vorna_Garbage();
        gNested.garbageAfter = vornaNodeTable.garbage;
        gNested.numAfter = vornaNodeTable.num;
        gNested.staleStillChained = inItsChain(gStale);
    }
    --gNested.depth;
}

TEST_F(CoreGenerations, CollectionAskedForWhileOneRunsReturnsAtOnce) {
    Vorna_AddCache(collectingCleaner);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        gNested = NestedCollection();
        const Vorna_Edge s = leaf(20 + round);
        leaf(30 + round);  // the boundary, kept by this collection
        Vorna_IncCounter();
        gStale = s.node;
        const int num = vornaNodeTable.num;
        Vorna_Garbage();
        EXPECT_EQ(gNested.calls, 1) << "the nested request runs no cleaner";
        EXPECT_EQ(gNested.deepest, 1);
        EXPECT_EQ(gNested.garbageBefore, round);
        EXPECT_EQ(gNested.garbageAfter, round) << "the nested request is not counted";
        EXPECT_EQ(gNested.numAfter, gNested.numBefore) << "the nested request sweeps nothing";
        EXPECT_TRUE(gNested.staleStillChained);
        EXPECT_EQ(vornaNodeTable.garbage, round) << "the running collection completes";
        EXPECT_EQ(vornaNodeTable.num, num - (round == 1 ? 1 : 2)) << "s, and the last boundary";
        EXPECT_FALSE(inItsChain(s.node));
    }
}

std::string gOrder;
void lateCleaner() { gOrder += 'L'; }
void registeringCleaner() {
    gOrder += 'R';
    if (gOrder == "R") Vorna_AddCache(lateCleaner);
}

// The registering cleaner is the last entry when the first walk begins, so
// the walk must stop at it although the list has grown behind it.
TEST_F(CoreGenerations, CleanerRegisteredWhileCleanersRunWaitsForTheNextCollection) {
    gOrder.clear();
    Vorna_AddCache(registeringCleaner);
    std::string after;
    for (int round = 1; round <= 3; ++round) {
        leaf(20 + round);
        Vorna_IncCounter();
        Vorna_Garbage();
        after += gOrder + ".";
        gOrder = "-";
    }
    EXPECT_EQ(after, "R.-RL.-RL.");
    int entries = 0;
    for (const Vorna_CacheList *c = vornaCacheList; c != nullptr; c = c->next) ++entries;
    EXPECT_EQ(entries, 4);
}

// ---------------------------------------------------------------------------
// Collections run from Vorna_FoaNode
// ---------------------------------------------------------------------------

// Block of 4 records: x, s1 and s2 leave one free record.  With older
// nodes on the creation list the next new node collects first and takes
// the record of s1; without (no generation step), storage grows instead.
TEST(CoreGenerationsInFoaNode, NewNodeCollectsWhenOneFreeRecordIsLeft) {
    const vorna_test::KeepSizes keepSizes;
    for (bool step : {true, false}) {
        SCOPED_TRACE(step ? "after a generation step" : "all nodes current");
        vorna_test::start({4, 101, 101});
        gCleanerCalls = 0;
        Vorna_AddCache(countingCleaner);
        const Vorna_Edge x = Vorna_FoaTerminal("x");
        const Vorna_Edge s1 = leaf(20), s2 = leaf(21);
        if (step) Vorna_IncCounter();
        ASSERT_EQ(vornaNodeTable.num, vornaNodeTable.generated);
        const Vorna_Edge n = Vorna_FoaNode(30, F(), x);
        if (step) {
            EXPECT_EQ(vornaNodeTable.garbage, 1);
            EXPECT_EQ(gCleanerCalls, 1);
            EXPECT_EQ(n.node, s1.node) << "the reclaimed record is reused at once";
            EXPECT_EQ(vornaNodeTable.blocknumber, 1);
            EXPECT_EQ(vornaNodeTable.num, 4);
            EXPECT_EQ(creationList(), (std::vector<Vorna_Node *>{s2.node, n.node}));
            EXPECT_NE(vornaFreeNodes, nullptr);
        } else {
            EXPECT_EQ(vornaNodeTable.garbage, 0);
            EXPECT_EQ(gCleanerCalls, 0);
            EXPECT_EQ(vornaNodeTable.blocknumber, 1) << "the last free record is used first";
            EXPECT_EQ(vornaNodeTable.num, 5);
            Vorna_FoaNode(31, F(), x);
            EXPECT_EQ(vornaNodeTable.blocknumber, 2);
            EXPECT_EQ(vornaNodeTable.garbage, 0);
        }
        Vorna_Exit();
    }
}

// ---------------------------------------------------------------------------
// The library's cache cleaners
// ---------------------------------------------------------------------------

// Entries written by hand.  x is fortified, c current, s stale; `bad`
// points at a page that cannot be read, so an entry whose fields the
// cleaner must not read crashes it if it does.
class CoreGenerationsCleaners : public vorna_test::Library {
protected:
    Sizes sizes() const override { return {11, 16, 16}; }
    void SetUp() override {
        vorna_test::Library::SetUp();
        page_ = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(page_, MAP_FAILED);
        bad = static_cast<Vorna_Node *>(page_);
        x = Vorna_FoaTerminal("x").node;
        s = leaf(20).node;
        c = leaf(21).node;
        Vorna_IncCounter();
        Vorna_Fresh(Vorna_Edge{c, 0});
    }
    void TearDown() override {
        munmap(page_, 4096);
        vorna_test::Library::TearDown();
    }
    void *page_ = nullptr;
    Vorna_Node *bad = nullptr, *x = nullptr, *s = nullptr, *c = nullptr;
};

TEST_F(CoreGenerationsCleaners, EntriesOnNodesThatAreNotLiveAreInvalidated) {
    struct IteCase {
        const char *what;
        Vorna_Node *f, *g, *h;
        Vorna_Edge result;
        unsigned char ok, okAfter;
    } ite[] = {
        {"all fortified", x, x, x, {x, 0}, 1, 1},
        {"current and constant", c, x, T().node, {c, 1}, 1, 1},
        {"f stale, result live", s, x, x, {x, 0}, 1, 0},
        {"g stale, result live", x, s, x, {x, 0}, 1, 0},
        {"h stale, result live", x, x, s, {x, 0}, 1, 0},
        {"result stale", x, c, x, {s, 1}, 1, 0},
        {"stops at a stale f", s, bad, bad, {bad, 0}, 1, 0},
        {"stops at a stale g", x, s, bad, {bad, 0}, 1, 0},
        {"stops at a stale h", x, x, s, {bad, 0}, 1, 0},
        {"empty entry is not read", bad, bad, bad, {bad, 0}, 0, 0},
        {"any nonzero ok is valid", x, x, x, {x, 0}, 2, 2},
        {"any nonzero ok is checked", x, s, x, {x, 0}, 7, 0},
    };
    static_assert(sizeof ite / sizeof ite[0] <= 16);
    struct EAxCase {
        const char *what;
        Vorna_Node *f;
        Vorna_Edge result;
        unsigned char ok, okAfter;
    } eax[] = {
        {"fortified", x, {c, 0}, 1, 1},
        {"f stale", s, {x, 0}, 1, 0},
        {"result stale", c, {s, 0}, 1, 0},
        {"stops at a stale f", s, {bad, 0}, 1, 0},
        {"empty entry is not read", bad, {bad, 0}, 0, 0},
    };

    // Fill both caches; every other entry is empty.
    for (std::size_t i = 0; i < sizeof ite / sizeof ite[0]; ++i) {
        const IteCase &k = ite[i];
        vornaIteCache.table[i] = Vorna_IteCacheEntry{k.f, k.g, k.h, k.result, 1, k.ok};
    }
    for (std::size_t i = 0; i < sizeof eax / sizeof eax[0]; ++i) {
        Vorna_EAxCacheEntry &e = vornaEAxCache.table[i];
        e.f = eax[i].f;
        for (int w = 0; w < 5; ++w) e.key[w] = 100 + w;
        e.result = eax[i].result;
        e.keymark = 1;
        e.ok = eax[i].ok;
    }

    // A first collection in a child: a read of `bad` ends it with a signal.
    const vorna_test::ChildResult r = vorna_test::runChild([] {
        Vorna_Garbage();
        _exit(0);
    });
    ASSERT_TRUE(r.exited) << "the collection read an entry it must not read (signal " << r.signal << ")";
    ASSERT_EQ(r.exitCode, 0);

    Vorna_Garbage();
    ASSERT_EQ(vornaNodeTable.garbage, 1);
    for (std::size_t i = 0; i < sizeof ite / sizeof ite[0]; ++i) {
        SCOPED_TRACE(ite[i].what);
        const Vorna_IteCacheEntry &e = vornaIteCache.table[i];
        EXPECT_EQ(e.ok, ite[i].okAfter);
        EXPECT_EQ(e.f, ite[i].f);
        EXPECT_EQ(e.g, ite[i].g);
        EXPECT_EQ(e.h, ite[i].h);
        EXPECT_EQ(e.result, ite[i].result);
        EXPECT_EQ(e.hmark, 1);
    }
    for (std::size_t i = 0; i < sizeof eax / sizeof eax[0]; ++i) {
        SCOPED_TRACE(eax[i].what);
        const Vorna_EAxCacheEntry &e = vornaEAxCache.table[i];
        EXPECT_EQ(e.ok, eax[i].okAfter);
        EXPECT_EQ(e.f, eax[i].f);
        EXPECT_EQ(e.result, eax[i].result);
        for (int w = 0; w < 5; ++w) EXPECT_EQ(e.key[w], 100 + w) << "only ok is written";
        EXPECT_EQ(e.keymark, 1);
    }
}

// The same rule on entries that Vorna_ITE made.  With a = x AND y and
// r = a AND z, refreshing r alone leaves a stale: the entry keyed on a is
// dropped although its result r is live; the entry for y AND z, made in
// the recursion on fortified arguments, stays, and a fortified result keeps
// its entry through any number of collections.
TEST_F(CoreGenerations, IteEntriesFollowTheLivenessOfTheirNodes) {
    Vorna_Exit();  // restart with a cache large enough to keep every entry
    vorna_test::start({11, 100003, 101});
    const std::vector<Vorna_Edge> v = makeVariables(3);
    const Vorna_Edge a = Vorna_ITE(v[0], v[1], F());
    const Vorna_Edge r = Vorna_ITE(a, v[2], F());
    auto validEntriesWith = [](const Vorna_Node *n) {
        int found = 0;
        for (int i = 0; i < vornaIteCache.size; ++i) {
            const Vorna_IteCacheEntry &e = vornaIteCache.table[i];
            if (e.ok && (e.f == n || e.g == n || e.h == n || e.result.node == n)) ++found;
        }
        return found;
    };
    ASSERT_GE(validEntriesWith(a.node), 2) << "the entries of a and of a AND z";

    Vorna_IncCounter();
    Vorna_Fresh(r);
    Vorna_Garbage();
    EXPECT_EQ(vornaNodeTable.garbage, 1);
    EXPECT_EQ(validEntriesWith(a.node), 0);

    const int find = vornaIteCache.find;
    const Vorna_Edge yz = Vorna_ITE(v[1], v[2], F());
    EXPECT_EQ(vornaIteCache.find, find + 1) << "the entry for y AND z survived";
    Vorna_Fortify(yz);
    for (int round = 0; round < 3; ++round) {
        leaf(100 + round);
        Vorna_IncCounter();
        Vorna_Garbage();
    }
    EXPECT_EQ(vornaNodeTable.garbage, 4);
    EXPECT_EQ(Vorna_ITE(v[1], v[2], F()), yz);
    EXPECT_EQ(vornaIteCache.find, find + 2);
}

// ---------------------------------------------------------------------------
// The generation counter at its limit
// ---------------------------------------------------------------------------
// vornaCount reaches INT_MAX and goes on, with diagrams fortified, current,
// stale and selected, and entries of both caches, on either side.  Stamps
// keep their meaning across the renumbering; liveness, node counts,
// collection and the caches are checked against the test's own reading of
// the node records and truth tables.  Reaching the limit takes over two
// billion calls of Vorna_IncCounter (a few seconds), so it happens in a
// child, whose checks report on its standard output.


using vorna_test::AND;
using vorna_test::TruthTable;
using vorna_test::XOR;

constexpr int kVars = 3;       // x, y, z
constexpr int kChurnVars = 10;  // w0 .. w9, made after them

TruthTable tt(Vorna_Edge e) { return vorna_test::truthTableOf(e, kVars); }
TruthTable var(int p) { return TruthTable::variable(kVars, p); }

// The stamp of every node reachable from the roots, by the test's own walk.
std::map<Vorna_Node *, int> stampsBelow(const std::vector<Vorna_Edge> &roots) {
    std::map<Vorna_Node *, int> stamps;
    std::vector<Vorna_Node *> todo;
    for (const Vorna_Edge &e : roots) todo.push_back(e.node);
    while (!todo.empty()) {
        Vorna_Node *n = todo.back();
        todo.pop_back();
        if (n == nullptr || !stamps.emplace(n, n->count).second) continue;
        todo.push_back(n->f.node);
        todo.push_back(n->t.node);
    }
    return stamps;
}

// What the next collection must reclaim: the stale nodes on the creation
// list before the boundary.
int staleBeforeBoundary() {
    int stale = 0;
    for (const Vorna_Node *n = vornaFirstNewNode; n != vornaFreshNodes; n = n->list)
        if (n->count > 0 && n->count != vornaCount) ++stale;
    return stale;
}

// Raises vornaCount to target one Vorna_IncCounter at a time.  Under
// valgrind, where that would take many minutes, the count jumps to
// target - 1 and one call makes the last step: the same state, since no
// stamp lies between the count and the target.
void advanceTo(int target) {
    if (RUNNING_ON_VALGRIND) {
        vornaCount = target - 1;
        Vorna_IncCounter();
        return;
    }
    while (vornaCount < target) Vorna_IncCounter();
}

void setEAx(int i, Vorna_Edge e) {
    Vorna_EAxCacheEntry &entry = vornaEAxCache.table[i];
    entry.f = e.node;
    entry.result = e;
    entry.ok = 1;
}

// The whole scenario, run in the child.
void acrossTheLimit() {
    vorna_test::start({101, 1009, 101});  // small blocks: growth shows a collector that reclaims nothing
    const Vorna_Edge x = Vorna_FoaTerminal("x"), y = Vorna_FoaTerminal("y"),
                     z = Vorna_FoaTerminal("z");
    std::vector<Vorna_Edge> w;  // for new garbage in every generation, below
    for (int i = 0; i < kChurnVars; ++i) w.push_back(Vorna_FoaTerminal(("w" + std::to_string(i)).c_str()));

    // 2,000 generations, each making new nodes that the next collection
    // reclaims (x OR y, AND the minterm of the generation over w, checked
    // now and then); returns the blocks allocated by then.
    const int allVars = kVars + kChurnVars;
    const Vorna_Edge keep = vorna_test::OR(x, y);
    Vorna_Fortify(keep);
    auto churn = [&] {
        for (int g = 0; g < 2000; ++g) {
            Vorna_IncCounter();
            Vorna_Edge t = keep;
            for (int i = 0; i < kChurnVars; ++i) t = AND(t, (g >> i) & 1 ? w[i] : Vorna_NOT(w[i]));
            if (g % 500 == 499) {
                TruthTable expected = vorna_test::truthTableOf(keep, allVars);
                for (int i = 0; i < kChurnVars; ++i) {
                    const TruthTable wi = TruthTable::variable(allVars, kVars + i);
                    expected = expected & ((g >> i) & 1 ? wi : ~wi);
                }
                EXPECT_EQ(vorna_test::truthTableOf(t, allVars), expected);
            }
            Vorna_Garbage();
        }
        return vornaNodeTable.blocknumber;
    };
    const int churnBlocks = churn();

    // Generation 1: a diagram kept for good and one left behind.
    const Vorna_Edge old = AND(x, y);
    const Vorna_Edge forever = XOR(x, z);
    Vorna_Fortify(forever);

    advanceTo(INT_MAX - 1);
    // One generation before the limit: a is kept into the next one, gone is not.
    const Vorna_Edge a = Vorna_ITE(y, x, z);
    const Vorna_Edge gone = AND(y, Vorna_NOT(z));  // shares no node with a
    Vorna_IncCounter();
    ASSERT_EQ(vornaCount, INT_MAX);
    Vorna_Fresh(a);
    const Vorna_Edge b = XOR(a, y);
    EXPECT_EQ(tt(b), TruthTable::ite(var(1), var(0), var(2)) ^ var(1));
    AND(x, z);  // the last node made: the boundary of the next generation, not b
    setEAx(0, forever);
    setEAx(1, a);
    setEAx(2, b);
    const std::map<Vorna_Node *, int> before = stampsBelow({old, forever, a, gone, b});

    // A selection held across the step: b's whole diagram, and gone's top alone.
    Vorna_NodeSelect(b);
    Vorna_SelectNode(gone);
    Vorna_IncCounter();
    EXPECT_EQ(vornaCount, 3) << "the limit's generation became 2, counting went on";
    for (const auto &[node, stamp] : stampsBelow({b})) EXPECT_LT(stamp, 0) << "still selected";
    EXPECT_EQ(Vorna_isSelected(gone), 1);
    Vorna_NodeRepair(b);
    Vorna_DeselectNode(gone);

    // Every stamp kept its meaning: fortified 0, the limit's generation 2,
    // any older one 1; so after the step only the fortified nodes are live.
    for (const auto &[node, stamp] : before) {
        const int expected = stamp == 0 ? 0 : stamp == INT_MAX ? 2 : 1;
        EXPECT_EQ(node->count, expected) << "stamp before: " << stamp;
    }
    EXPECT_EQ(Vorna_isOK(forever), 1);
    EXPECT_EQ(Vorna_isOK(a), 0);
    EXPECT_EQ(Vorna_isOK(b), 0);
    EXPECT_EQ(Vorna_isOK(old), 0);
    EXPECT_EQ(vorna_test::checkInvariants(), "");
    int freeNotStale = 0;
    for (const Vorna_Node *n = vornaFreeNodes; n != nullptr; n = n->list)
        if (n->count <= 0 || n->count >= vornaCount) ++freeNotStale;
    EXPECT_EQ(freeNotStale, 0) << "free records must read as stale";

    // The cache still answers for a, made two generations ago, once a is
    // refreshed; and the answer is live and counted right.
    Vorna_Fresh(a);
    const int find = vornaIteCache.find;
    const Vorna_Edge again = Vorna_ITE(y, x, z);
    EXPECT_EQ(vornaIteCache.find, find + 1);
    EXPECT_EQ(again.node, a.node);
    EXPECT_EQ(tt(again), TruthTable::ite(var(1), var(0), var(2)));
    EXPECT_EQ(Vorna_NodeNumber(again), static_cast<int>(stampsBelow({again}).size()));
    EXPECT_EQ(Vorna_isOK(again), 1);

    // A collection reclaims every stale node before the boundary, of either
    // side of the limit, and the cleaners drop the entries on them.
    const int reclaimed = staleBeforeBoundary();
    EXPECT_GE(reclaimed, 3) << "the tops of old, gone and b at least";
    const int num = vornaNodeTable.num;
    Vorna_Garbage();
    EXPECT_EQ(vornaNodeTable.num, num - reclaimed);
    EXPECT_FALSE(inItsChain(old.node));
    EXPECT_FALSE(inItsChain(gone.node));
    EXPECT_EQ(vornaEAxCache.table[0].ok, 1) << "fortified";
    EXPECT_EQ(vornaEAxCache.table[1].ok, 1) << "refreshed after the step";
    EXPECT_EQ(vornaEAxCache.table[2].ok, 0) << "stale";
    EXPECT_EQ(vorna_test::checkInvariants(true), "");
    EXPECT_EQ(tt(forever), var(0) ^ var(2));

    // Counting goes on: the same 2,000 generations of garbage as at the
    // start, collected alike, in the blocks they took there.
    EXPECT_EQ(churn(), churnBlocks);
    EXPECT_EQ(vornaCount, 2003);
    EXPECT_EQ(vorna_test::checkInvariants(true), "");
    Vorna_Exit();
}

TEST(CoreGenerationLimit, StampsKeepTheirMeaningWhenTheCountPassesIntMax) {
    const vorna_test::ChildResult r = vorna_test::runChild(acrossTheLimit);
    ASSERT_TRUE(r.exited) << "ended by signal " << r.signal << "\n" << r.out << r.err;
    EXPECT_EQ(r.exitCode, vorna_test::kBodyReturned) << r.out << r.err;
    EXPECT_EQ(r.out, "") << "the child's checks failed";
    EXPECT_EQ(r.err, "");
}

}  // namespace
