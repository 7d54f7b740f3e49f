// Diagram measures: node count, depth and average level, checked against
// walks of the test's own over the node records; the select and repair
// walks and the stamps they must give back.

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "fixture.h"
#include "truth_table.h"

namespace {

const Vorna_Edge &T() { return vorna_termTrue; }
const Vorna_Edge &F() { return vorna_termFalse; }

// ---------------------------------------------------------------------------
// The test's own walks
// ---------------------------------------------------------------------------

std::set<Vorna_Node *> reachable(Vorna_Edge e) {
    std::set<Vorna_Node *> seen;
    std::vector<Vorna_Node *> todo;
    if (e.node != nullptr) todo.push_back(e.node);
    while (!todo.empty()) {
        Vorna_Node *n = todo.back();
        todo.pop_back();
        if (!seen.insert(n).second) continue;
        if (n->f.node != nullptr) todo.push_back(n->f.node);
        if (n->t.node != nullptr) todo.push_back(n->t.node);
    }
    return seen;
}

int longestPath(const Vorna_Node *n, std::map<const Vorna_Node *, int> &memo) {
    if (n == nullptr) return 0;
    auto it = memo.find(n);
    if (it != memo.end()) return it->second;
    const int depth = 1 + std::max(longestPath(n->f.node, memo), longestPath(n->t.node, memo));
    return memo[n] = depth;
}

// Every path, else before then, the level sum kept the way the library
// keeps it (float) and exactly (double).
struct LevelSums {
    float single = 0.0f;
    double exact = 0.0;
    long long visits = 0;
};

void walkLevels(const Vorna_Node *n, int level, LevelSums &s) {
    if (n == nullptr) return;
    ++s.visits;
    s.single = s.single + static_cast<float>(level);
    s.exact += level;
    walkLevels(n->f.node, level + 1, s);
    walkLevels(n->t.node, level + 1, s);
}

std::map<Vorna_Node *, int> stamps(Vorna_Edge e) {
    std::map<Vorna_Node *, int> m;
    for (Vorna_Node *n : reachable(e)) m[n] = n->count;
    return m;
}

class StatMeasures : public vorna_test::Library {
protected:
    vorna_test::Sizes sizes() const override { return {1009, 1009, 101}; }
};

// ---------------------------------------------------------------------------
// Measures
// ---------------------------------------------------------------------------

// x AND y, with x first:
//
//        x
//   else/ \then
//      0   y
//         / \    y: else 0, then 1
//        0   1
//
// Levels of the visits: x 1, terminal 2, y 2, terminal 3 and 3: 11 / 5.
TEST_F(StatMeasures, MeasuresOfTheSmallDiagrams) {
    const std::vector<Vorna_Edge> v = makeVariables(2);
    const Vorna_Edge xy = Vorna_FoaNode(v[0].node->v, F(), v[1]);
    ASSERT_EQ(vorna_test::truthTableOf(xy, 2),
              vorna_test::TruthTable::variable(2, 0) & vorna_test::TruthTable::variable(2, 1));
    struct Case {
        const char *what;
        Vorna_Edge f;
        int number, depth;
        double average;
    } cases[] = {
        {"null", vorna_termNull, 0, 0, NAN},
        {"true", T(), 1, 1, 1.0},
        {"false", F(), 1, 1, 1.0},
        {"a variable", v[0], 2, 2, 5.0 / 3.0},
        {"its complement", Vorna_NOT(v[0]), 2, 2, 5.0 / 3.0},
        {"a conjunction", xy, 3, 3, 11.0 / 5.0},
        {"its complement", Vorna_NOT(xy), 3, 3, 11.0 / 5.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Vorna_NodeNumber(c.f), c.number);
        EXPECT_EQ(Vorna_NodeMaxLevel(c.f), c.depth);
        const double average = Vorna_NodeAvgLevel(c.f);
        if (std::isnan(c.average)) EXPECT_TRUE(std::isnan(average)) << average;
        else EXPECT_EQ(average, c.average);
    }
    // Nothing is left selected.
    EXPECT_EQ(Vorna_isOK(T()), 1);
    EXPECT_EQ(Vorna_isOK(xy), 1);
}

// Diagrams with shared nodes and paths of different lengths, measured
// against the walks above.
TEST_F(StatMeasures, MeasuresAgreeWithIndependentWalks) {
    const std::vector<Vorna_Edge> x = makeVariables(6);
    std::vector<Vorna_Edge> pool = {T(), F()};
    for (Vorna_Edge e : x) pool.push_back(e);
    for (int i = 0; i < 40; ++i) {
        // Join two earlier diagrams under a variable above both.
        const Vorna_Edge a = pool[(i * 5 + 1) % pool.size()];
        const Vorna_Edge b = Vorna_TransferMark(pool[(i * 3 + 2) % pool.size()], i & 1);
        int top = 7;
        for (Vorna_Edge e : {a, b})
            if (e.node->v != 0 && e.node->v < top) top = e.node->v;
        if (top == 1 || a == b) continue;
        pool.push_back(Vorna_FoaNode(1 + (i % (top - 1)), b, a));
    }
    for (std::size_t i = pool.size() - 10; i < pool.size(); ++i) {
        const Vorna_Edge f = pool[i];
        std::map<const Vorna_Node *, int> memo;
        LevelSums sums;
        walkLevels(f.node, 1, sums);
        EXPECT_EQ(Vorna_NodeNumber(f), static_cast<int>(reachable(f).size()));
        EXPECT_EQ(Vorna_NodeMaxLevel(f), longestPath(f.node, memo));
        EXPECT_EQ(Vorna_NodeAvgLevel(f), static_cast<double>(sums.single) / static_cast<double>(sums.visits));
    }
}

// Parity of 20 variables: one node per level, both edges to the next one,
// so 2^21 - 1 visits and a level sum of 20 * 2^21 + 1, far past the 2^24
// up to which a float counts exactly.
//
//   x0 ==> x1 ==> ... ==> x19 ==> terminal     (==> : both successors)
TEST_F(StatMeasures, AverageLevelRoundsTheLevelSumToSinglePrecision) {
    const int n = 20;
    const std::vector<Vorna_Edge> x = makeVariables(n);
    Vorna_Edge p = T();
    for (int i = n - 1; i >= 0; --i) p = Vorna_FoaNode(x[i].node->v, p, Vorna_NOT(p));
    LevelSums sums;
    walkLevels(p.node, 1, sums);
    ASSERT_EQ(sums.visits, (1LL << (n + 1)) - 1);
    ASSERT_EQ(sums.exact, static_cast<double>(n) * (1LL << (n + 1)) + 1);
    ASSERT_NE(static_cast<double>(sums.single), sums.exact) << "the fixture must show the rounding";

    EXPECT_EQ(Vorna_NodeNumber(p), n + 1);
    EXPECT_EQ(Vorna_NodeMaxLevel(p), n + 1);
    const double average = Vorna_NodeAvgLevel(p);
    EXPECT_EQ(average, static_cast<double>(sums.single) / static_cast<double>(sums.visits));
    EXPECT_NE(average, sums.exact / static_cast<double>(sums.visits));
}

// ---------------------------------------------------------------------------
// Selection walks
// ---------------------------------------------------------------------------

// A diagram with every kind of stamp: r of an older generation, s current
// again, q and the nodes below it fortified:
//
//              r (stale)
//       else: /   \ :then
//   (current) s     q (fortified)
//            / \   / \    s: else x2, then x3
//          x2   x3 0   x3  q: else 0, then x3 (one x3 node)
class StatSelection : public StatMeasures {
protected:
    void SetUp() override {
        StatMeasures::SetUp();
        x = makeVariables(4);
        q = Vorna_FoaNode(x[2].node->v, F(), x[3]);
        s = Vorna_FoaNode(x[1].node->v, x[2], x[3]);
        r = Vorna_FoaNode(x[0].node->v, Vorna_NOT(s), q);
        Vorna_Fortify(q);
        Vorna_IncCounter();
        Vorna_IncCounter();
        Vorna_Fresh(s);
        ASSERT_EQ(r.node->count, 1);
        ASSERT_EQ(s.node->count, 3);
    }
    std::vector<Vorna_Edge> x;
    Vorna_Edge s{}, q{}, r{};
};

TEST_F(StatSelection, SelectAndRepairGiveBackEveryStamp) {
    const std::map<Vorna_Node *, int> before = stamps(r);
    ASSERT_EQ(before.size(), 6u);
    Vorna_NodeSelect(Vorna_NOT(r));
    for (const auto &[node, stamp] : before) {
        EXPECT_EQ(node->count, ~stamp);
        EXPECT_EQ(Vorna_isOK(Vorna_Edge{node, 0}), 0);
    }
    Vorna_NodeRepair(r);
    EXPECT_EQ(stamps(r), before);
    EXPECT_EQ(Vorna_NodeNumber(r), 6);
    EXPECT_EQ(stamps(r), before) << "the count undoes its own selection";
}

TEST_F(StatSelection, NumberOfASelectedDiagramIsOneAndDeselectsIt) {
    const std::map<Vorna_Node *, int> before = stamps(r);
    Vorna_NodeSelect(r);
    EXPECT_EQ(Vorna_NodeNumber(r), 1);
    EXPECT_EQ(stamps(r), before);
}

// The walks do not enter a selected successor: with q's part selected
// beforehand, the count sees only the rest (r, s and x2, which lies below s
// alone), and its repair still clears the whole diagram.
TEST_F(StatSelection, CountSkipsAPartSelectedBeforehand) {
    const std::map<Vorna_Node *, int> before = stamps(r);
    Vorna_NodeSelect(q);  // q, x3 and the terminal
    EXPECT_EQ(Vorna_NodeNumber(r), 3);
    EXPECT_EQ(stamps(r), before);
}

// Repair enters only selected successors: once s is deselected by hand,
// the part below s that is not reachable otherwise stays selected.
TEST_F(StatSelection, RepairStopsAtAnUnselectedNode) {
    const std::map<Vorna_Node *, int> before = stamps(r);
    Vorna_NodeSelect(r);
    Vorna_DeselectNode(s);
    Vorna_NodeRepair(r);
    EXPECT_EQ(x[2].node->count, ~0) << "x2 hangs below s only";
    EXPECT_EQ(q.node->count, 0);
    Vorna_NodeRepair(s);
    EXPECT_EQ(stamps(r), before);
}

TEST_F(StatMeasures, SelectionWalksIgnoreTheNullEdge) {
    Vorna_NodeSelect(vorna_termNull);
    Vorna_NodeRepair(vorna_termNull);
    EXPECT_EQ(Vorna_NodeNumber(vorna_termNull), 0);
    EXPECT_EQ(vorna_termTrue.node->count, 0);
}

}  // namespace
