// Dynamic variable reordering in the session: sifting on request and
// automatically, groups, and what every handle keeps through it.  The
// oracles are truth tables read by variable name (whatever the order) and
// arithmetic for the adders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "random_tables.h"
#include "truth_table.h"
#include "adders.h"
#include "vorna.hpp"

using vorna_test::TruthTable;

namespace {

std::vector<vorna::Bdd> variables(vorna::Session &s, int n, const std::string &prefix) {
    std::vector<vorna::Bdd> x;
    for (int i = 0; i < n; ++i) x.push_back(s.var(prefix + std::to_string(i)));
    return x;
}

// The table of f over x, bit p of a row being x[p]'s value, in any order.
TruthTable tableOver(const vorna::Bdd &f, const std::vector<vorna::Bdd> &x) { return vorna_test::tableOver(f, x); }

using vorna_test::adder;

// The adder's node count in the interleaved order (a0 b0 a1 b1 ...), the
// linear one, in a session of its own.
int interleavedAdderNodes(int bits) {
    vorna::Session s;
    std::vector<vorna::Bdd> a, b;
    for (int i = 0; i < bits; ++i) {
        a.push_back(s.var("a" + std::to_string(i)));
        b.push_back(s.var("b" + std::to_string(i)));
    }
    return vorna::node_count(adder(s, a, b));
}

// The adder's outputs against arithmetic on random operands: values[p]
// is the value of the variable at position p.
void expectAdds(vorna::Session &s, const std::vector<vorna::Bdd> &a, const std::vector<vorna::Bdd> &b,
                const std::vector<vorna::Bdd> &out, unsigned seed) {
    std::mt19937 rng(seed);
    const int n = static_cast<int>(a.size());
    for (int trial = 0; trial < 200; ++trial) {
        const std::uint64_t x = rng() & ((1u << n) - 1), y = rng() & ((1u << n) - 1), sum = x + y;
        const std::vector<bool> values = vorna_test::adderValues(s, a, b, x, y);
        for (int i = 0; i <= n; ++i) ASSERT_EQ(out[static_cast<std::size_t>(i)].eval(values), (sum >> i & 1) != 0);
    }
}

// Every handle keeps its function and its hash, a cube its variables; the
// order is a permutation; the diagrams are never larger than before.
TEST(CppReorder, SiftingKeepsEveryFunction) {
    constexpr int kVars = 9;
    vorna::Session s;
    const std::vector<vorna::Bdd> x = variables(s, kVars, "x");
    std::mt19937 rng(8);
    std::vector<vorna::Bdd> fs;
    std::vector<TruthTable> ts;
    for (int i = 0; i < 12; ++i) {
        ts.push_back(vorna_test::randomTable(rng, kVars, vorna_test::randomDensity(rng)));
        fs.push_back(vorna_test::fromTable(ts.back(), x));
    }
    // A function with a good order far from the given one.
    vorna::Bdd eq = s.one();
    for (int i = 0; i < 4; ++i) eq &= vorna::biimp(x[static_cast<std::size_t>(i)], x[static_cast<std::size_t>(8 - i)]);
    fs.push_back(eq);
    ts.push_back(tableOver(eq, x));
    std::vector<std::size_t> hashes;
    for (const vorna::Bdd &f : fs) hashes.push_back(f.hash());
    const vorna::Cube cube{x[1], x[7]};
    const std::unordered_set<vorna::Bdd> set(fs.begin(), fs.end());
    const int before = vorna::node_count(fs);

    for (int round = 0; round < 3; ++round) {
        vorna::ReorderOptions o;
        o.converge = round == 2;
        (void)s.reorder(o);
        EXPECT_LE(vorna::node_count(fs), before);
        std::vector<std::string> names = s.var_names();
        std::sort(names.begin(), names.end());
        std::vector<std::string> all;
        for (int i = 0; i < kVars; ++i) all.push_back("x" + std::to_string(i));
        std::sort(all.begin(), all.end());
        EXPECT_EQ(names, all);
        for (std::size_t i = 0; i < fs.size(); ++i) {
            ASSERT_EQ(tableOver(fs[i], x), ts[i]) << i;
            EXPECT_EQ(fs[i].hash(), hashes[i]);
            EXPECT_EQ(set.count(fs[i]), 1u);
        }
        EXPECT_EQ(cube.variables().size(), 2u);
        EXPECT_TRUE(cube.contains(x[1]) && cube.contains(x[7]));
        EXPECT_EQ(tableOver(fs[0].exists(cube), x), ts[0].exists(1).exists(7));
    }
    EXPECT_GE(s.statistics().reorderings, 3);
}

// All of a before all of b makes the adder exponential; sifting finds an
// order of linear size.
TEST(CppReorder, SiftingAGroupedAdderFindsALinearOrder) {
    constexpr int kBits = 10;
    const int linear = interleavedAdderNodes(kBits);
    vorna::Session s;
    const std::vector<vorna::Bdd> a = variables(s, kBits, "a"), b = variables(s, kBits, "b");
    const std::vector<vorna::Bdd> out = adder(s, a, b);
    const int before = vorna::node_count(out);
    EXPECT_GT(before, 1 << kBits);
    EXPECT_TRUE(s.reorder());
    const int after = vorna::node_count(out);
    EXPECT_LE(after, linear) << "from " << before;
    expectAdds(s, a, b, out, 1);
}

// Groups move as one block and keep their inner order; orders that would
// split one are refused, and so are bad groups.
TEST(CppReorder, GroupsStayTogether) {
    constexpr int kBits = 6;
    vorna::Session s;
    std::vector<vorna::Bdd> a, b;
    for (int i = 0; i < kBits; ++i) a.push_back(s.var("a" + std::to_string(i)));
    for (int i = 0; i < kBits; ++i) b.push_back(s.var("b" + std::to_string(i)));
    // Each group: a bit of a with the next one, in the given order.
    for (int i = 0; i + 1 < kBits; i += 2) s.group({a[static_cast<std::size_t>(i)], a[static_cast<std::size_t>(i + 1)]});
    EXPECT_THROW(s.group({a[0], b[0]}), std::invalid_argument);  // a0 is in a group
    EXPECT_THROW(s.group({b[0], b[2]}), std::invalid_argument);  // not adjacent
    EXPECT_THROW(s.group({b[1], b[1]}), std::invalid_argument);
    const std::vector<vorna::Bdd> out = adder(s, a, b);
    (void)s.reorder();
    for (int i = 0; i + 1 < kBits; i += 2)
        EXPECT_EQ(s.position(a[static_cast<std::size_t>(i + 1)]), s.position(a[static_cast<std::size_t>(i)]) + 1) << i;
    expectAdds(s, a, b, out, 2);
    ASSERT_EQ(s.groups().size(), 3u);
    EXPECT_EQ(s.groups()[1], (std::vector<vorna::Bdd>{a[2], a[3]}));
    std::vector<vorna::Bdd> order(b.rbegin(), b.rend());
    order.insert(order.end(), a.begin(), a.end());
    std::swap(order[kBits], order[kBits + 1]);  // a1 before a0
    EXPECT_THROW(s.set_order(order), std::invalid_argument);
    std::swap(order[kBits], order[kBits + 1]);
    s.set_order(order);
    expectAdds(s, a, b, out, 3);
}

// Automatic reordering: a grouped adder that would need 2^17 nodes and
// more stays small, the session sifts on its own (between operations and
// inside them), and the result is right.
TEST(CppReorder, AutomaticReorderingKeepsAGroupedAdderSmall) {
    constexpr int kBits = 24;
    const int linear = interleavedAdderNodes(kBits);
    vorna::Options o;
    o.reordering = true;
    vorna::Session s(o);
    EXPECT_TRUE(s.reordering());
    const std::vector<vorna::Bdd> a = variables(s, kBits, "a"), b = variables(s, kBits, "b");
    const std::vector<vorna::Bdd> out = adder(s, a, b);
    const vorna::SessionStatistics st = s.statistics();
    EXPECT_GE(st.reorderings, 1);
    EXPECT_LE(vorna::node_count(out), 4 * linear);
    expectAdds(s, a, b, out, 4);
    s.set_reordering(false);
    EXPECT_FALSE(s.reordering());
}

// The first threshold is the caller's: a grouped 8-bit adder (about a
// thousand nodes in that order) sifts at 64 live nodes, not at the
// default 4096; a threshold below 1 is refused.
TEST(CppReorder, TheFirstThresholdIsAnOption) {
    for (const long threshold : {64L, 4096L}) {
        vorna::Options o;
        o.reordering = true;
        o.reorder_threshold = threshold;
        vorna::Session s(o);
        const std::vector<vorna::Bdd> a = variables(s, 8, "a"), b = variables(s, 8, "b");
        const std::vector<vorna::Bdd> out = adder(s, a, b);
        EXPECT_EQ(s.statistics().reorderings > 0, threshold == 64) << threshold;
        expectAdds(s, a, b, out, 6);
    }
    vorna::Options bad;
    bad.reorder_threshold = 0;
    EXPECT_THROW(vorna::Session s(bad), std::invalid_argument);
}

// Inside a walk the order stays: an explicit sift throws, an automatic one
// waits until the walk is over.
TEST(CppReorder, NoReorderingInsideAWalk) {
    vorna::Options o;
    o.reordering = true;
    vorna::Session s(o);
    const std::vector<vorna::Bdd> a = variables(s, 8, "a"), b = variables(s, 8, "b");
    const vorna::Bdd f = (a[0] & b[0]) | (a[1] & b[1]) | (a[2] ^ b[2]);
    const std::vector<std::string> order = s.var_names();
    const long before = s.statistics().reorderings;
    std::vector<vorna::Bdd> built;
    f.for_each_cube([&](const std::vector<vorna::Literal> &) {
        EXPECT_THROW((void)s.reorder(), std::logic_error);
        if (built.empty()) built = adder(s, a, b);  // large enough to sift, in the given order
    });
    EXPECT_EQ(s.var_names(), order);
    EXPECT_EQ(s.statistics().reorderings, before);
    expectAdds(s, a, b, built, 5);
}

}  // namespace
