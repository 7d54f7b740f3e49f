// The C++ layer at scale (CTest label "scale"; the sanitizer and valgrind
// runs of CI leave it out): a million distinct handles held, dropped in
// random order and taken again; a hundred thousand variables; a file of a
// million nodes and a hundred thousand roots.  Every function is checked
// against an oracle of its own: a minterm holds at its number and nowhere
// else, a cube at the points that meet its literals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cube_files.h"
#include "queens.hpp"
#include "vorna.hpp"

namespace {

using Roots = std::vector<std::pair<std::string, vorna::Bdd>>;

// The minterm of k over the variables x (bit i of k is x[i]'s value).
vorna::Bdd minterm(std::size_t k, const std::vector<vorna::Bdd> &x) {
    std::vector<vorna::Literal> literals;
    for (std::size_t i = 0; i < x.size(); ++i) literals.push_back(vorna::Literal{x[i], (k >> i & 1u) != 0});
    return vorna::cube(literals);
}

// Whether f is the minterm of k: true at k, false at k with one bit turned
// (the bit drawn from k), by positions, which are the variables' numbers.
bool isMinterm(const vorna::Bdd &f, std::size_t k, int bits) {
    std::vector<bool> values(static_cast<std::size_t>(bits));
    for (int i = 0; i < bits; ++i) values[static_cast<std::size_t>(i)] = (k >> i & 1u) != 0;
    if (!f.eval(values)) return false;
    const std::size_t turned = (k * 2654435761u >> 7) % static_cast<std::size_t>(bits);
    values[turned] = !values[turned];
    return !f.eval(values);
}

// 2^20 distinct functions held at once, each a root node of its own: the
// store holds them all, gives them back when they are dropped in random
// order and collected, and takes them again in another order; every handle
// is checked, equal handles are the same function, and a copy of a handle
// only counts a reference (no node, no look-up).
TEST(CppScale, AMillionDistinctHandlesHeldDroppedAndTakenAgain) {
    constexpr int kBits = 20;
    constexpr std::size_t kCount = std::size_t(1) << kBits;
    vorna::Session s;
    std::vector<vorna::Bdd> x;
    for (int i = 0; i < kBits; ++i) x.push_back(s.var("x" + std::to_string(i)));
    std::vector<vorna::Bdd> held(kCount);
    for (std::size_t k = 0; k < kCount; ++k) held[k] = minterm(k, x);
    EXPECT_GE(s.statistics().nodes, static_cast<long>(kCount));

    std::mt19937 rng(9);
    std::vector<std::size_t> order(kCount);
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::shuffle(order.begin(), order.end(), rng);
    for (std::size_t k : order) held[k] = vorna::Bdd();
    s.collect();
    EXPECT_EQ(s.statistics().nodes, kBits);
    EXPECT_LT(s.nodes(), 100);

    std::shuffle(order.begin(), order.end(), rng);
    for (std::size_t k : order) held[k] = minterm(k, x);
    for (std::size_t k = 0; k < kCount; ++k) ASSERT_TRUE(isMinterm(held[k], k, kBits)) << k;
    std::unordered_set<vorna::Bdd> distinct(held.begin(), held.end());
    EXPECT_EQ(distinct.size(), kCount);
    // A copy of every handle shares its node.
    const vorna::SessionStatistics before = s.statistics();
    const std::vector<vorna::Bdd> copies = held;
    const vorna::SessionStatistics after = s.statistics();
    EXPECT_EQ(after.nodes, before.nodes);
    EXPECT_EQ(after.nodes_made, before.nodes_made);
    EXPECT_EQ(after.cache_lookups, before.cache_lookups);
    for (std::size_t k = 0; k < kCount; k += 4099) ASSERT_EQ(copies[k], held[k]);
}

// 10^5 variables: each found by its name at its position; a conjunction
// of all of them and a parity of every hundredth, quantified, rebuilt in a
// new order, saved and loaded into a new session.
constexpr int kManyVariables = 100000;
constexpr int kParityStep = 100;
constexpr int kParityNodes = kManyVariables / kParityStep + 1;

std::string manyVariablesSaved() {
    vorna::Session s;
    std::vector<vorna::Bdd> x;
    for (int i = 0; i < kManyVariables; ++i) x.push_back(s.var("v" + std::to_string(i)));
    EXPECT_EQ(s.var_count(), kManyVariables);
    for (int i = 0; i < kManyVariables; i += 7) {
        EXPECT_EQ(*s.find("v" + std::to_string(i)), x[static_cast<std::size_t>(i)]);
        EXPECT_EQ(s.var_at(i), x[static_cast<std::size_t>(i)]);
        EXPECT_EQ(x[static_cast<std::size_t>(i)].level(), i);
    }
    std::vector<vorna::Literal> all;
    for (const vorna::Bdd &v : x) all.push_back(vorna::Literal{v, true});
    const vorna::Bdd every = vorna::cube(all);
    EXPECT_EQ(every.node_count(), kManyVariables + 1);
    std::vector<bool> ones(kManyVariables, true);
    EXPECT_TRUE(every.eval(ones));
    ones[kManyVariables / 2] = false;
    EXPECT_FALSE(every.eval(ones));
    EXPECT_EQ(every.exists(vorna::Cube(std::vector<vorna::Bdd>(x.begin() + 1, x.end()))), x[0]);
    // Quantifying one variable of the parity gives true.
    vorna::Bdd parity = s.zero();
    for (int i = 0; i < kManyVariables; i += kParityStep) parity ^= x[static_cast<std::size_t>(i)];
    EXPECT_EQ(parity.node_count(), kParityNodes);
    EXPECT_TRUE(parity.exists(x[kManyVariables - kParityStep]).is_one());

    // Neighbours swapped, v1 v0 v3 v2 ...: a swap of every pair of levels.
    std::vector<vorna::Bdd> swapped;
    for (int i = 0; i < kManyVariables; ++i) swapped.push_back(x[static_cast<std::size_t>(i ^ 1)]);
    s.set_order(swapped);
    EXPECT_EQ(s.var_at(0), x[1]);
    EXPECT_EQ(x[5].level(), 4);
    EXPECT_EQ(every.node_count(), kManyVariables + 1);
    EXPECT_EQ(parity.node_count(), kParityNodes);

    std::ostringstream out;
    vorna::save(out, {{"every", every}, {"parity", parity}});
    return out.str();
}

TEST(CppScale, AHundredThousandVariables) {
    const std::string bytes = manyVariablesSaved();
    vorna::Session s;
    std::istringstream in(bytes);
    const Roots back = vorna::load(s, in);
    ASSERT_EQ(back.size(), 2u);
    ASSERT_EQ(s.var_count(), kManyVariables);
    EXPECT_EQ(s.var_at(0).var_name(), "v1");  // the file's order
    EXPECT_EQ(back[0].second.node_count(), kManyVariables + 1);
    EXPECT_EQ(back[1].second.node_count(), kParityNodes);
    EXPECT_TRUE(back[0].second.eval(std::vector<bool>(kManyVariables, true)));
    // Position p holds v<p ^ 1>: the parity at values of its own.
    std::vector<bool> values(kManyVariables, false);
    bool odd = false;
    for (int i = 0; i < kManyVariables; i += kParityStep) {
        const bool value = i % 300 == 0;
        values[static_cast<std::size_t>(i ^ 1)] = value;
        odd = odd != value;
    }
    EXPECT_EQ(back[1].second.eval(values), odd);
}

// A file of a million nodes and 10^5 roots (cubes, some with names that
// hold NUL bytes): saved, loaded into a new session, and every root checked
// against its literals; loaded again into the session it came from, every
// root is the very function it was saved from.
TEST(CppScale, AFileOfAMillionNodesAndAHundredThousandRoots) {
    constexpr int kVars = 64;
    constexpr std::size_t kRoots = 100000;
    const std::vector<vorna_test::CubeLiterals> cubes = vorna_test::randomCubes(21, kRoots, kVars, 14);
    auto nameOf = [](std::size_t i) { return i % 10 == 0 ? std::string("r\0", 2) + std::to_string(i) : "r" + std::to_string(i); };
    std::string bytes;
    {
        vorna::Session s;
        const std::vector<vorna::Bdd> x = vorna_test::cubeVariables(s, kVars);
        Roots roots;
        for (std::size_t i = 0; i < kRoots; ++i) roots.emplace_back(nameOf(i), vorna_test::cubeOf(cubes[i], x));
        std::vector<vorna::Bdd> fs;
        for (const auto &r : roots) fs.push_back(r.second);
        ASSERT_GE(vorna::node_count(fs), 1000000);
        std::ostringstream out;
        vorna::save(out, roots);
        bytes = out.str();
        std::istringstream in(bytes);
        EXPECT_EQ(vorna::load(s, in), roots);
    }
    vorna::Session s;
    std::istringstream in(bytes);
    const Roots got = vorna::load(s, in);
    ASSERT_EQ(got.size(), kRoots);
    // Every node built once, without a restart.
    EXPECT_EQ(s.statistics().restarts, 0);
    EXPECT_EQ(s.statistics().nodes_made, s.nodes() - 1);
    const vorna_test::CubeChecker check(s, kVars);
    for (std::size_t i = 0; i < kRoots; ++i) {
        ASSERT_EQ(got[i].first, nameOf(i));
        ASSERT_TRUE(check.holds(got[i].second, cubes[i], static_cast<unsigned>(i))) << i;
    }
}

// Twelve queens against the known 14200 solutions: a diagram of 435170
// nodes, and many times that made on the way.
TEST(CppScale, TwelveQueens) {
    vorna::Options options;
    options.block_size = 1000003;
    vorna::Session s(options);
    const vorna::Bdd board = vorna_examples::queens(s, 12);
    EXPECT_EQ(board.satcount_exact(144), "14200");
    EXPECT_EQ(board.satcount(144), 14200.0);
}

}  // namespace
