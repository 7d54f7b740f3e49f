// Implication, path counts, satisfying counts and picks over a set of
// variables (vorna/count.hpp), against truth tables and, for the numbers
// beyond 64 bits, against closed forms in decimal digits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "random_tables.h"
#include "truth_table.h"
#include "vorna.hpp"

using vorna_test::fromTable;
using vorna_test::randomDensity;
using vorna_test::randomTable;
using vorna_test::TruthTable;

namespace {

constexpr int kVars = 6;

// The paths to true of the diagram without complement edges, read off the
// table: a level the function does not depend on is skipped, any other
// splits the paths in two.
double pathsOf(const TruthTable &t, int p = 0) {
    if (t == TruthTable(t.vars(), false)) return 0;
    if (t == TruthTable(t.vars(), true)) return 1;
    if (!t.dependsOn(p)) return pathsOf(t, p + 1);
    return pathsOf(t.restrict(p, false), p + 1) + pathsOf(t.restrict(p, true), p + 1);
}

class CppCount : public ::testing::Test {
protected:
    CppCount() {
        for (int i = 0; i < kVars; ++i) x.push_back(s.var("x" + std::to_string(i)));
    }
    TruthTable table(const vorna::Bdd &f) const { return vorna_test::truthTableOf(f, kVars); }
    vorna::Bdd random(std::mt19937 &rng) { return fromTable(randomTable(rng, kVars, randomDensity(rng)), x); }
    vorna::Cube cube(unsigned mask) const {
        std::vector<vorna::Bdd> vars;
        for (int p = 0; p < kVars; ++p)
            if (mask & (1u << p)) vars.push_back(x[p]);
        return vorna::Cube(vars);
    }

    vorna::Session s;
    std::vector<vorna::Bdd> x;
};

TEST_F(CppCount, LeqIsImplication) {
    std::mt19937 rng(2);
    for (int round = 0; round < 200; ++round) {
        vorna::Bdd f = random(rng), g = random(rng);
        if (round % 3 == 0) f = f & g;  // so that many pairs do imply
        if (round % 3 == 1) g = ~g;     // and many complemented ones
        const TruthTable tf = table(f), tg = table(g);
        ASSERT_EQ(vorna::leq(f, g), (tf & ~tg) == TruthTable(kVars, false)) << "round " << round;
        ASSERT_EQ(vorna::leq(~g, ~f), vorna::leq(f, g));
        if (round % 50 == 49) s.collect();
    }
    EXPECT_TRUE(vorna::leq(s.zero(), x[0]));
    EXPECT_TRUE(vorna::leq(x[0], s.one()));
    EXPECT_FALSE(vorna::leq(x[0], ~x[0]));
    EXPECT_FALSE(vorna::leq(s.one(), x[0] | x[1]));
    EXPECT_THROW(vorna::leq(x[0], vorna::Bdd()), std::logic_error);
}

TEST_F(CppCount, PathCountIsThatOfTheDiagramWithoutComplementEdges) {
    std::mt19937 rng(3);
    for (int round = 0; round < 60; ++round) {
        const vorna::Bdd f = random(rng);
        const double expected = pathsOf(table(f));
        ASSERT_EQ(vorna::path_count(f), expected) << "round " << round;
        ASSERT_EQ(vorna::path_count(~f), pathsOf(~table(f)));
        ASSERT_EQ(vorna::path_count_exact(f), std::to_string(static_cast<long long>(expected)));
    }
    EXPECT_EQ(vorna::path_count(s.zero()), 0);
    EXPECT_EQ(vorna::path_count(s.one()), 1);
}

// Brute force: the table's rows over the set's positions; f must not
// depend on a variable outside the set.
TEST_F(CppCount, SatcountOverASetOfVariables) {
    std::mt19937 rng(5);
    for (int round = 0; round < 40; ++round) {
        const unsigned overMask = static_cast<unsigned>(rng() % 64);
        std::vector<vorna::Bdd> over;
        for (int p = 0; p < kVars; ++p)
            if (overMask & (1u << p)) over.push_back(x[p]);
        const vorna::Bdd f = over.empty() ? (round & 1 ? s.one() : s.zero())
                                          : fromTable(randomTable(rng, static_cast<int>(over.size())), over);
        const TruthTable t = table(f);
        unsigned depends = 0;
        for (int p = 0; p < kVars; ++p)
            if (t.dependsOn(p)) depends |= 1u << p;
        for (unsigned mask = 0; mask < 64; ++mask) {
            if ((mask & depends) != depends) {
                EXPECT_THROW(vorna::satcount(f, cube(mask)), std::invalid_argument);
                continue;
            }
            const int free = kVars - __builtin_popcount(mask);
            const double expected = std::ldexp(static_cast<double>(t.ones()), -free);
            ASSERT_EQ(vorna::satcount(f, cube(mask)), expected) << "round " << round << " mask " << mask;
            ASSERT_EQ(vorna::satcount_exact(f, cube(mask)), std::to_string(static_cast<long long>(expected)));
        }
    }
    EXPECT_EQ(vorna::satcount(s.one(), vorna::Cube()), 1);
    EXPECT_EQ(vorna::satcount_exact(s.zero(), vorna::Cube()), "0");
    EXPECT_THROW(vorna::satcount_exact(x[2], vorna::Cube{x[1]}), std::invalid_argument);
}

// Counts beyond 64 bits and beyond a double: the parity of 80 variables has
// 2^79 paths to true and as many satisfying assignments; a set of 300
// variables around an or of 80 of them counts 2^300 - 2^220 exactly.
TEST(CppCountWide, ExactCountsBeyondSixtyFourBits) {
    vorna::Session s;
    std::vector<vorna::Bdd> x;
    for (int i = 0; i < 300; ++i) x.push_back(s.var("v" + std::to_string(i)));
    vorna::Bdd parity = s.zero(), any = s.zero();
    for (int i = 0; i < 80; ++i) {
        parity ^= x[static_cast<std::size_t>(i)];
        any |= x[static_cast<std::size_t>(2 * i + 1)];
    }
    const std::vector<vorna::Bdd> first80(x.begin(), x.begin() + 80);
    EXPECT_EQ(vorna::path_count_exact(parity), "604462909807314587353088");  // 2^79
    EXPECT_EQ(vorna::path_count(parity), std::ldexp(1.0, 79));
    EXPECT_EQ(vorna::satcount_exact(parity, vorna::Cube(first80)), "604462909807314587353088");
    EXPECT_EQ(vorna::satcount_exact(~parity, vorna::Cube(first80)), "604462909807314587353088");
    // 2^300 - 2^220, and 2^220 through the complemented edge of ~any.
    EXPECT_EQ(vorna::satcount_exact(any, vorna::Cube(x)),
              "2037035976334486086268444003412711464136481226"
              "977493311909223347032854890977556637207756800");
    EXPECT_EQ(vorna::satcount_exact(~any, vorna::Cube(x)),
              "1684996666696914987166688442938726917102321526408785780068975640576");  // 2^220
    EXPECT_DOUBLE_EQ(vorna::satcount(any, vorna::Cube(x)), std::ldexp(1.0, 300));
}

TEST_F(CppCount, PickOneOverASet) {
    std::mt19937 rng(7);
    for (int round = 0; round < 60; ++round) {
        const vorna::Bdd f = random(rng);
        const unsigned mask = static_cast<unsigned>(rng() % 64);
        const auto picked = vorna::pick_one(f, cube(mask));
        ASSERT_EQ(picked.has_value(), !f.is_zero()) << "round " << round;
        if (!picked) continue;
        // The literals: the set's variables, root first; and some values of
        // the others complete them to a row where f holds.
        TruthTable rest = table(f);
        std::size_t k = 0;
        for (int p = 0; p < kVars; ++p) {
            if (!(mask & (1u << p))) continue;
            ASSERT_LT(k, picked->size());
            ASSERT_EQ((*picked)[k].var, x[p]);
            rest = rest.restrict(p, (*picked)[k].value);
            ++k;
        }
        EXPECT_EQ(k, picked->size());
        EXPECT_NE(rest, TruthTable(kVars, false)) << "round " << round;
    }
    EXPECT_FALSE(vorna::pick_one(s.zero(), cube(63)).has_value());
    EXPECT_EQ(vorna::pick_one(x[1], vorna::Cube()), std::vector<vorna::Literal>());
}

}  // namespace
