// The C++ layer's value type: operators and the C operations it maps onto,
// checked against truth tables.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "truth_table.h"
#include "vorna.hpp"

using vorna_test::TruthTable;
using vorna_test::truthTableOf;

namespace {

constexpr int kVars = 4;

class CppOperators : public ::testing::Test {
protected:
    CppOperators() {
        for (int i = 0; i < kVars; ++i) x.push_back(s.var(std::string("x") + std::to_string(i)));
    }

    TruthTable table(const vorna::Bdd &f) const { return truthTableOf(f, kVars); }
    static TruthTable var(int p) { return TruthTable::variable(kVars, p); }

    // A random function with its truth table, built by random operators.
    std::pair<vorna::Bdd, TruthTable> randomFunction(std::mt19937 &rng, int depth) {
        std::uniform_int_distribution<int> pick(0, 5);
        if (depth == 0) {
            const int p = std::uniform_int_distribution<int>(0, kVars - 1)(rng);
            return {x[p], var(p)};
        }
        auto [f, tf] = randomFunction(rng, depth - 1);
        auto [g, tg] = randomFunction(rng, depth - 1);
        switch (pick(rng)) {
            case 0: return {f & g, tf & tg};
            case 1: return {f | g, tf | tg};
            case 2: return {f ^ g, tf ^ tg};
            case 3: return {~f, ~tf};
            case 4: return {vorna::implies(f, g), ~tf | tg};
            default: {
                auto [h, th] = randomFunction(rng, depth - 1);
                return {vorna::ite(f, g, h), TruthTable::ite(tf, tg, th)};
            }
        }
    }

    vorna::Session s;
    std::vector<vorna::Bdd> x;
};

TEST_F(CppOperators, RandomExpressionsMatchTheirTruthTables) {
    std::mt19937 rng(20240501);
    for (int round = 0; round < 300; ++round) {
        const auto [f, tf] = randomFunction(rng, 3);
        ASSERT_EQ(table(f), tf) << "round " << round;
    }
}

// Canonical form makes == the equality of functions: identities that hold
// for every function hold as identities of Bdd values, and a function
// differs from every function with another truth table.
TEST_F(CppOperators, EqualityIsEqualityOfFunctions) {
    std::mt19937 rng(7);
    std::vector<std::pair<vorna::Bdd, TruthTable>> fs;
    for (int i = 0; i < 40; ++i) fs.push_back(randomFunction(rng, 2));
    for (const auto &[f, tf] : fs) {
        for (const auto &[g, tg] : fs) {
            EXPECT_EQ(f == g, tf == tg);
            EXPECT_EQ(f != g, tf != tg);
            EXPECT_EQ(~(f & g), ~f | ~g);
            EXPECT_EQ(f ^ g, (f & ~g) | (~f & g));
            EXPECT_EQ(vorna::implies(f, g), vorna::ite(f, g, s.one()));
        }
        EXPECT_EQ(~~f, f);
        EXPECT_TRUE((f ^ f).is_zero());
        EXPECT_TRUE((f | ~f).is_one());
        EXPECT_EQ(f & s.one(), f);
        EXPECT_EQ(f | s.zero(), f);
    }
}

TEST_F(CppOperators, CompoundAssignmentsMatchTheOperators) {
    vorna::Bdd f = x[0];
    f &= x[1];
    EXPECT_EQ(table(f), var(0) & var(1));
    f |= x[2];
    EXPECT_EQ(table(f), (var(0) & var(1)) | var(2));
    f ^= x[3];
    EXPECT_EQ(table(f), ((var(0) & var(1)) | var(2)) ^ var(3));
}

TEST_F(CppOperators, SingleVariableOperationsMatchTheirTruthTables) {
    std::mt19937 rng(99);
    for (int round = 0; round < 60; ++round) {
        const auto [f, tf] = randomFunction(rng, 3);
        const auto [g, tg] = randomFunction(rng, 1);
        for (int p = 0; p < kVars; ++p) {
            EXPECT_EQ(table(f.restrict(x[p], true)), tf.restrict(p, true));
            EXPECT_EQ(table(f.restrict(x[p], false)), tf.restrict(p, false));
            EXPECT_EQ(table(f.exists(x[p])), tf.exists(p));
            EXPECT_EQ(table(f.forall(x[p])), tf.forall(p));
            EXPECT_EQ(table(f.compose(x[p], g)), tf.compose(p, tg));
        }
    }
}

// Branches carry the incoming mark: for f = ~(x0 & x1) the then branch is
// ~x1 and the else branch is true, although the stored node has x1 and false.
TEST_F(CppOperators, BranchesApplyTheMarks) {
    const vorna::Bdd f = ~(x[0] & x[1]);
    EXPECT_EQ(f.top_variable(), x[0]);
    EXPECT_EQ(f.var_name(), "x0");
    EXPECT_EQ(f.level(), 0);
    EXPECT_EQ(f.then_branch(), ~x[1]);
    EXPECT_TRUE(f.else_branch().is_one());
    EXPECT_EQ(s.one().level(), kVars);

    std::mt19937 rng(3);
    for (int round = 0; round < 50; ++round) {
        const auto [g, tg] = randomFunction(rng, 3);
        if (g.is_constant()) continue;
        const int p = g.level();
        EXPECT_EQ(table(g.then_branch()), tg.restrict(p, true));
        EXPECT_EQ(table(g.else_branch()), tg.restrict(p, false));
        EXPECT_EQ(table(vorna::ite(g.top_variable(), g.then_branch(), g.else_branch())), tg);
    }
}

TEST_F(CppOperators, PredicatesOnConstantsAndVariables) {
    EXPECT_TRUE(s.one().is_one());
    EXPECT_TRUE(s.zero().is_zero());
    EXPECT_EQ(~s.one(), s.zero());
    EXPECT_TRUE(s.one().is_constant());
    EXPECT_TRUE(x[2].is_variable());
    EXPECT_FALSE((~x[2]).is_variable());
    EXPECT_FALSE((x[1] & x[2]).is_variable());
    EXPECT_THROW(s.one().top_variable(), std::logic_error);
    EXPECT_THROW(s.zero().then_branch(), std::logic_error);
}

// Operations that take a variable reject every other function.
TEST_F(CppOperators, VariableArgumentsMustBeVariables) {
    const vorna::Bdd f = x[0] & x[1];
    for (const vorna::Bdd &notVar : {~x[1], f, s.one(), vorna::Bdd()}) {
        EXPECT_ANY_THROW(f.restrict(notVar, true));
        EXPECT_ANY_THROW(f.compose(notVar, x[2]));
        EXPECT_ANY_THROW(f.exists(notVar));
        EXPECT_ANY_THROW(f.forall(notVar));
    }
    EXPECT_THROW(f.exists(~x[1]), std::invalid_argument);
}

// Node counts against an independent count of the shape: x0 & x1 is
// x0 -> x1 -> 1 (3 nodes); parity of n variables has one node per level and
// the terminal, complement edges making both halves share it.
TEST_F(CppOperators, NodeCounts) {
    EXPECT_EQ(s.one().node_count(), 1);
    EXPECT_EQ(x[0].node_count(), 2);
    EXPECT_EQ((x[0] & x[1]).node_count(), 3);
    const vorna::Bdd parity = x[0] ^ x[1] ^ x[2] ^ x[3];
    EXPECT_EQ(parity.node_count(), kVars + 1);
    EXPECT_EQ(vorna::node_count({x[0] & x[1], x[0] | x[1]}), 4);  // two x0 nodes share x1 and 1
    EXPECT_EQ(vorna::node_count({parity, ~parity}), kVars + 1);
}

TEST_F(CppOperators, EmptyBddThrows) {
    const vorna::Bdd empty;
    EXPECT_TRUE(empty.is_null());
    EXPECT_FALSE(empty.is_live());
    EXPECT_THROW(empty.is_one(), std::logic_error);
    EXPECT_THROW((void)(empty & x[0]), std::logic_error);
    EXPECT_THROW((void)(x[0] | empty), std::logic_error);
    EXPECT_THROW(vorna::ite(x[0], empty, x[1]), std::logic_error);
    EXPECT_THROW(empty.node_count(), std::logic_error);
}

}  // namespace
