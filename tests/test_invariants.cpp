// The invariant checker itself: silent on sound states (including the ones
// that look wrong but are not), and loud on each kind of broken state.
// Broken states are made in child processes, so the parent's library stays
// sound; each child prints what the checker says.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "child.h"
#include "operations.h"
#include "invariants.h"

namespace vorna_test {
namespace {

// ---------------------------------------------------------------------------
// Sound states
// ---------------------------------------------------------------------------

TEST(InvariantChecker, HoldsRightAfterStartUp) {
    const KeepSizes keepSizes;
    for (Sizes sizes : {Sizes(), Sizes{2, 1, 1}, Sizes{7, 13, 5}}) {
        start(sizes);
        EXPECT_EQ(checkInvariants(), "") << "block size " << sizes.block;
        EXPECT_EQ(checkInvariants(true), "") << "block size " << sizes.block;
        Vorna_Exit();
    }
}

class InvariantCheckerOnSmallTables : public Library {
protected:
    Sizes sizes() const override { return Sizes{7, 13, 5}; }
};

// The collector keeps the boundary node whatever its stamp, while the same
// collection reclaims the stale nodes before it, so the boundary may be left
// pointing at reclaimed records.  Being stale, it is exempt:
//
//     X1 (x)           made last in generation 1: the boundary of generation 2
//     else 0, then Y1
//                  Y1 (y)    stale before the boundary: reclaimed
//                  else 0, then z
TEST_F(InvariantCheckerOnSmallTables, StaleBoundaryNodeWithReclaimedSuccessorsIsNoFault) {
    const std::vector<Vorna_Edge> v = makeVariables(3);
    const Vorna_Edge y1 = AND(v[1], v[2]);
    const Vorna_Edge x1 = AND(v[0], y1);
    ASSERT_EQ(vornaNewNodes, x1.node);
    Vorna_IncCounter();
    Vorna_Garbage();
    ASSERT_EQ(vornaFirstNewNode, x1.node);   // kept, unexamined
    ASSERT_EQ(x1.node->t.node, y1.node);     // still pointing at Y1's record,
    ASSERT_EQ(vornaFreeNodes, y1.node);      // which is free now
    EXPECT_EQ(checkInvariants(true), "");

    // Y1's record is reused by the next node; the boundary stays exempt.
    const Vorna_Edge other = XOR(v[1], v[2]);
    EXPECT_EQ(other.node, y1.node);
    EXPECT_EQ(checkInvariants(true), "");
}

// Inside a cleaner the library's own caches are clean and nothing has been
// swept yet, so the whole state must check out as after a collection.
std::vector<std::string> cleanerReports;
void checkingCleaner() { cleanerReports.push_back(checkInvariants(true)); }

TEST_F(InvariantCheckerOnSmallTables, HoldsInsideACleanerDuringACollectionInsideAnOperation) {
    cleanerReports.clear();
    Vorna_AddCache(checkingCleaner);
    const std::vector<Vorna_Edge> v = makeVariables(5);
    Vorna_Edge keep = vorna_termFalse;
    for (int round = 0; round < 20; ++round) {
        Vorna_Edge f = XOR(v[round % 5], AND(v[(round + 1) % 5], OR(v[(round + 2) % 5], keep)));
        keep = f;
        Vorna_IncCounter();
        Vorna_Fresh(keep);
    }
    ASSERT_GT(Vorna_NodeTableGarbage(), 3) << "the block size should force collections";
    ASSERT_EQ(cleanerReports.size(), std::size_t(Vorna_NodeTableGarbage()));
    for (const std::string &report : cleanerReports) EXPECT_EQ(report, "");
    EXPECT_EQ(checkInvariants(), "");
}

// Found by the fuzzer (in the checker): a collection run while
// Vorna_FoaTerminal makes a variable's node sees the new entry without its
// node, which is no fault.
TEST_F(InvariantCheckerOnSmallTables, HoldsInsideACleanerDuringACollectionInVariableCreation) {
    cleanerReports.clear();
    Vorna_AddCache(checkingCleaner);
    const std::vector<Vorna_Edge> v = makeVariables(5);
    Vorna_IncCounter();  // everything made from now on lies behind the boundary
    // Single nodes over distinct successors until one free record is left.
    for (int i = 0; vornaNodeTable.num < vornaNodeTable.generated; ++i) {
        const Vorna_Edge pf = i % 2 ? Vorna_NOT(v[1 + i / 2 % 4]) : v[1 + i / 2 % 4];
        const Vorna_Edge pt = v[1 + (i / 8 + 1 + i / 2 % 4) % 4];
        ASSERT_LT(i, 64);
        Vorna_FoaNode(v[0].node->v, pf, pt);
    }
    ASSERT_NE(vornaFirstNewNode, vornaFreshNodes);
    ASSERT_TRUE(cleanerReports.empty());
    Vorna_FoaTerminal("late");
    ASSERT_EQ(cleanerReports.size(), 1u);
    EXPECT_EQ(cleanerReports[0], "");
    EXPECT_EQ(checkInvariants(true), "");
}

// Every operation, generations with and without refreshing, fortification,
// selection and collections forced by tiny blocks: the checker after every
// step, with the cache rule whenever a collection ran in this generation.
TEST(InvariantChecker, HoldsAfterEveryStepOfAMixedWorkload) {
    const KeepSizes keepSizes;
    for (int block : {2, 3, 11}) {
        start(Sizes{block, 17, 3});
        std::mt19937 rng(static_cast<unsigned>(block));
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        std::vector<Vorna_Edge> live;
        constexpr int nvars = 6;
        const char *names[nvars] = {"v0", "v1", "v2", "v3", "v4", "v5"};
        for (const char *name : names) live.push_back(Vorna_FoaTerminal(name));
        int garbageAtGeneration = Vorna_NodeTableGarbage();
        for (int step = 0; step < 600; ++step) {
            auto any = [&] {
                Vorna_Edge e = live[static_cast<std::size_t>(pick(static_cast<int>(live.size())))];
                return pick(2) ? Vorna_NOT(e) : e;
            };
            const int var = 1 + pick(nvars);
            Vorna_Edge r;
            switch (pick(9)) {
                case 0: r = Vorna_ITE(any(), any(), any()); break;
                case 1: r = Vorna_Restrict(any(), var, static_cast<unsigned char>(pick(3))); break;
                case 2: r = Vorna_Compose(any(), var, any()); break;
                case 3: r = Vorna_A(any(), var); break;
                case 4: r = Vorna_E(any(), var); break;
                case 5: {  // a new generation keeps about half of the results
                    Vorna_IncCounter();
                    garbageAtGeneration = Vorna_NodeTableGarbage();
                    std::vector<Vorna_Edge> kept(live.begin(), live.begin() + nvars);
                    for (std::size_t i = nvars; i < live.size(); ++i) {
                        if (pick(2) == 0) continue;
                        if (pick(20) == 0) Vorna_Fortify(live[i]);
                        else Vorna_Fresh(live[i]);
                        kept.push_back(live[i]);
                    }
                    live = kept;
                    r = live.back();
                    break;
                }
                case 6: Vorna_Garbage(); r = any(); break;
                case 7: {
                    r = any();
                    Vorna_NodeSelect(r);
                    Vorna_NodeRepair(r);
                    break;
                }
                default: r = Vorna_ITE(any(), vorna_termTrue, any()); break;
            }
            if (live.size() < 40) live.push_back(r);
            else live[nvars + static_cast<std::size_t>(pick(40 - nvars))] = r;
            const bool collected = Vorna_NodeTableGarbage() != garbageAtGeneration;
            ASSERT_EQ(checkInvariants(collected), "") << "block " << block << ", step " << step;
        }
        EXPECT_GT(Vorna_NodeTableGarbage(), 10);
        Vorna_Exit();
    }
}

// ---------------------------------------------------------------------------
// Broken states
// ---------------------------------------------------------------------------

// Nodes on the chains, in slot order.
std::vector<Vorna_Node *> chainNodes() {
    std::vector<Vorna_Node *> nodes;
    for (int h = 1; h < vornaNodeTable.size; ++h)
        for (Vorna_Node *n = vornaNodeTable.table[h]; n != nullptr; n = n->next) nodes.push_back(n);
    return nodes;
}

int chainOf(const Vorna_Node *n) {
    for (int h = 1; h < vornaNodeTable.size; ++h)
        for (const Vorna_Node *m = vornaNodeTable.table[h]; m != nullptr; m = m->next)
            if (m == n) return h;
    return -1;
}

// The record before slot h whose next field is slot h.
Vorna_Node *slotRecord(int h) { return reinterpret_cast<Vorna_Node *>(&vornaNodeTable.table[h - 1]); }
Vorna_Node **nextField(Vorna_Node *record) {
    return reinterpret_cast<Vorna_Node **>(reinterpret_cast<char *>(record) + sizeof(Vorna_Node *));
}

void unlink(Vorna_Node *n) {
    *nextField(n->prev) = n->next;
    if (n->next != nullptr) n->next->prev = n->prev;
}

void linkAfter(Vorna_Node *pred, Vorna_Node *n) {
    n->prev = pred;
    n->next = *nextField(pred);
    *nextField(pred) = n;
    if (n->next != nullptr) n->next->prev = n;
}

bool isVariableNode(const Vorna_Node *n) { return vornaVariableTable.table[n->v].term.node == n; }

// The first chain node, not a variable's own, that satisfies want.
Vorna_Node *findNode(const std::function<bool(const Vorna_Node *)> &want) {
    for (Vorna_Node *n : chainNodes())
        if (!isVariableNode(n) && want(n)) return n;
    return nullptr;
}

bool inner(const Vorna_Edge &e) { return e.node->v != 0 && !isVariableNode(e.node); }

// Keeps the cleaner list that a case unhooks reachable (no leak for valgrind).
Vorna_CacheList *volatile droppedCleaners;

struct Corruption {
    const char *name;
    std::function<void()> breakIt;  // runs in the child
    const char *expected;           // part of the checker's message
    bool afterCollection = false;
};

// Seven slots for some thirty nodes: every chain is shared.
class InvariantCheckerOnBrokenStates : public Library {
protected:
    Sizes sizes() const override { return Sizes{7, 13, 5}; }
    void SetUp() override {
        Library::SetUp();
        v = makeVariables(5);
        roots.push_back(XOR(v[0], v[1]));
        roots.push_back(OR(AND(v[0], v[2]), XOR(v[3], v[4])));
        roots.push_back(AND(XOR(v[1], v[2]), OR(v[3], Vorna_NOT(v[4]))));
        roots.push_back(Vorna_ITE(v[4], roots[1], roots[2]));
        ASSERT_NE(vornaFreeNodes, nullptr) << "some cases take a free record";
        ASSERT_EQ(checkInvariants(), "");
    }
    std::vector<Vorna_Edge> v;
    std::vector<Vorna_Edge> roots;
};

TEST_F(InvariantCheckerOnBrokenStates, EachFaultIsReported) {
    auto freshGeneration = [this] {
        Vorna_IncCounter();
        for (Vorna_Edge r : roots) Vorna_Fresh(r);
    };
    const std::vector<Corruption> cases = {
        {"complemented then edge",
         [] { findNode([](const Vorna_Node *) { return true; })->t.mark = 1; },
         "has a complemented then edge"},
        {"equal successors",
         [] {
             // x0 XOR x1: both successors are x1's node.
             findNode([](const Vorna_Node *n) { return n->f.node == n->t.node; })->f.mark = 0;
         },
         "has two equal successors"},
        {"duplicate node",
         [] {
             // A lost search: a second record with the same key, linked,
             // counted and on the creation list.
             Vorna_Node *a = findNode([](const Vorna_Node *) { return true; });
             Vorna_Node *copy = vornaFreeNodes;
             vornaFreeNodes = copy->list;
             copy->v = a->v, copy->f = a->f, copy->t = a->t, copy->count = a->count;
             linkAfter(a, copy);
             vornaNewNodes->list = copy;
             vornaNewNodes = copy;
             ++vornaNodeTable.num;
             ++vornaNodeTable.max;
         },
         "duplicates live"},
        {"live node over a stale successor",
         [&] {
             freshGeneration();
             Vorna_Node *n = findNode([](const Vorna_Node *m) {
                 return m->count == vornaCount && (inner(m->t) || inner(m->f));
             });
             (inner(n->t) ? n->t : n->f).node->count = vornaCount - 1;
         },
         "successor"},
        {"fortified node over a current successor",
         [] {
             Vorna_Node *n = findNode([](const Vorna_Node *m) { return inner(m->t) || inner(m->f); });
             n->count = 0;
         },
         "is not fortified"},
        {"unordered node",
         [this] { Vorna_FoaNode(2, v[0], vorna_termTrue); },  // x1 above x0
         "is not ordered after it"},
        {"head's prev",
         [] { chainNodes().front()->prev = nullptr; },
         "not the slot before its slot"},
        {"prev of a later node",
         [] {
             // Seven slots, more nodes: some chain holds two.
             for (Vorna_Node *n : chainNodes())
                 if (n->next != nullptr) return void(n->next->prev = n->next);
         },
         "not its predecessor"},
        {"node on the wrong chain",
         [] {
             Vorna_Node *n = chainNodes().front();
             const int other = chainOf(n) % (vornaNodeTable.size - 1) + 1;
             unlink(n);
             linkAfter(slotRecord(other), n);
         },
         "hashes to chain"},
        {"chain out of order",
         [this] {
             // One slot: every node on chain 1, by descending v.
             Vorna_Exit();
             start(Sizes{2, 13, 5});
             v = makeVariables(3);
             Vorna_Node *first = vornaNodeTable.table[1];
             Vorna_Node *second = first->next;
             unlink(first);
             linkAfter(second, first);
         },
         "chains run by descending v"},
        {"num", [] { ++vornaNodeTable.num, ++vornaNodeTable.max; }, "num is"},
        {"record lost from the free list", [] { vornaFreeNodes = vornaFreeNodes->list; },
         "the free list holds"},
        {"node in use pushed on the free list",
         [] {
             Vorna_Node *n = chainNodes().front();
             n->list = vornaFreeNodes;
             vornaFreeNodes = n;
         },
         "is also in use"},
        {"boundary off the creation list",
         [&] {
             freshGeneration();
             Vorna_Garbage();  // the variables' nodes drop out of the list
             vornaFreshNodes = v[2].node;
         },
         "is not between vornaFirstNewNode and vornaNewNodes"},
        {"stale node behind the boundary",
         [this] {
             Vorna_IncCounter();
             for (Vorna_Edge r : roots) Vorna_Fresh(r);
             Vorna_Edge newest = XOR(v[0], OR(v[2], v[4]));
             ASSERT_EQ(vornaNewNodes, newest.node);
             newest.node->count = vornaCount - 1;
         },
         "lies behind the boundary but is not live"},
        {"append to the creation list lost",
         [this] {
             Vorna_Node *last = vornaNewNodes;
             XOR(v[0], OR(v[2], v[4]));
             vornaNewNodes = last;
         },
         "missing from the creation list"},
        {"selection left behind", [this] { Vorna_NodeSelect(roots[1]); }, "is selected"},
        {"stamp from the future",
         [] { findNode([](const Vorna_Node *) { return true; })->count = vornaCount + 1; },
         "above vornaCount"},
        {"variable order", [] { vornaVariableTable.table[3].order = 7; }, "variable 3 has order"},
        {"numf", [] { ++vornaNodeTable.numf; }, "numf is"},
        {"terminal stamp", [] { vorna_termTrue.node->count = 1; }, "terminal"},
        {"collector without cleaners",
         [this] {
             droppedCleaners = vornaCacheList;
             vornaCacheList = nullptr;
             Vorna_IncCounter();
             Vorna_Fresh(roots[0]);
             Vorna_Garbage();
         },
         "is not in use"},
        {"stale ITE entry where a collection should have cleaned", [] { Vorna_IncCounter(); },
         "ITE cache entry", true},
        {"stale EAx entry after a collection",
         [this] {
             Vorna_EAxCacheEntry &e = vornaEAxCache.table[0];
             e.f = roots[2].node;
             e.result = roots[3];
             e.ok = 1;
             Vorna_IncCounter();
             for (Vorna_IteCacheEntry *i = vornaIteCache.table; i != vornaIteCache.table + vornaIteCache.size; ++i)
                 i->ok = 0;
         },
         "EAx cache entry 0", true},
    };

    std::vector<std::function<void()>> bodies;
    for (const Corruption &c : cases)
        bodies.push_back([&c] {
            c.breakIt();
            const std::string report = checkInvariants(c.afterCollection);
            std::fwrite(report.data(), 1, report.size(), stdout);
        });
    const std::vector<ChildResult> results = runChildren(bodies);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(results[i].exitCode, kBodyReturned) << results[i].err;
        EXPECT_NE(results[i].out.find(cases[i].expected), std::string::npos)
            << "checker said: \"" << results[i].out << "\"";
    }
}

}  // namespace
}  // namespace vorna_test
