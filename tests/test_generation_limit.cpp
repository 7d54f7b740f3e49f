// The generation counter at its limit: vornaCount reaches INT_MAX and goes
// on, with diagrams fortified, current, stale and selected, and entries of
// both caches, on either side.  Stamps keep their meaning across the
// renumbering; liveness, node counts, collection and the caches are checked
// against the test's own reading of the node records and truth tables.
//
// Reaching the limit takes over two billion calls of Vorna_IncCounter (a few
// seconds), so it happens in a child, whose checks report on its standard
// output.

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
#include "invariants.h"
#include "operations.h"

namespace {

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

bool onAChain(const Vorna_Node *node) {
    for (int h = 1; h < vornaNodeTable.size; ++h)
        for (const Vorna_Node *n = vornaNodeTable.table[h]; n != nullptr; n = n->next)
            if (n == node) return true;
    return false;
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
    EXPECT_FALSE(onAChain(old.node));
    EXPECT_FALSE(onAChain(gone.node));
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
