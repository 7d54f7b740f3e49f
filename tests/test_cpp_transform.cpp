// Renaming, vector composition, cubes of literals, cofactors by them, the
// generalised cofactors constrain and restrict, and the named connectives
// of vorna/transform.hpp, against truth tables.  The random functions are
// drawn as tables and built with ite alone; the operation cache is
// collected between rounds, so that a result kept across calls that names
// a reclaimed node would show.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "random_tables.h"
#include "truth_table.h"
#include "vorna.hpp"

using vorna_test::fromTable;
using vorna_test::randomDensity;
using vorna_test::randomTable;
using vorna_test::TruthTable;

namespace {

constexpr int kVars = 7;  // x0 .. x6 from the root down
constexpr int kArgs = 5;  // the functions renamed depend on x0 .. x4; x5, x6 are fresh targets

// f with the variable of position p replaced by the function image[p],
// all at once.
TruthTable substituted(const TruthTable &f, const std::vector<TruthTable> &image) {
    TruthTable r(f.vars());
    for (std::size_t a = 0; a < r.rows(); ++a) {
        std::size_t b = 0;
        for (int p = 0; p < f.vars(); ++p)
            if (image[static_cast<std::size_t>(p)][a]) b |= std::size_t(1) << p;
        r.set(a, f[b]);
    }
    return r;
}

class CppTransform : public ::testing::Test {
protected:
    CppTransform() {
        for (int i = 0; i < kVars; ++i) x.push_back(s.var("x" + std::to_string(i)));
    }
    TruthTable table(const vorna::Bdd &f) const { return vorna_test::truthTableOf(f, kVars); }
    TruthTable variable(int p) const { return TruthTable::variable(kVars, p); }
    vorna::Bdd random(std::mt19937 &rng, int over = kVars) {
        const std::vector<vorna::Bdd> vars(x.begin(), x.begin() + over);
        return fromTable(randomTable(rng, over, randomDensity(rng)), vars);
    }

    vorna::Session s;
    std::vector<vorna::Bdd> x;
};

// Maps of positions to positions: permutations, maps into the fresh
// variables, maps that keep the order, and maps that are not injective or
// land on variables the function depends on.
TEST_F(CppTransform, RenameIsASimultaneousSubstitutionForAnyMap) {
    const std::vector<std::vector<std::pair<int, int>>> maps = {
        {},
        {{0, 0}},
        {{0, 4}, {4, 0}},                          // a swap
        {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}},  // a rotation
        {{0, 4}, {1, 3}, {3, 1}, {4, 0}},          // the order reversed
        {{0, 5}, {2, 6}},                          // into fresh variables, across the order
        {{3, 5}, {4, 6}},                          // into fresh variables, keeping the order
        {{0, 1}, {2, 1}},                          // two variables onto one
        {{1, 0}},                                  // onto a variable f depends on
        {{0, 6}, {1, 6}, {2, 6}, {3, 6}, {4, 6}},  // everything onto one
    };
    std::mt19937 rng(3);
    for (int round = 0; round < 30; ++round) {
        const vorna::Bdd f = random(rng, kArgs);
        for (const auto &m : maps) {
            std::vector<std::pair<vorna::Bdd, vorna::Bdd>> map;
            std::vector<TruthTable> image;
            for (int p = 0; p < kVars; ++p) image.push_back(variable(p));
            for (const auto &[from, to] : m) {
                map.emplace_back(x[from], x[to]);
                image[static_cast<std::size_t>(from)] = variable(to);
            }
            ASSERT_EQ(table(vorna::rename(f, map)), substituted(table(f), image)) << "round " << round;
        }
        if (round % 5 == 4) s.collect();
    }
}

// Where the map keeps the order on f's variables (x1 -> x0, x3 -> x2,
// x5 -> x4, with f over x1, x3, x5: the next-to-current renaming of an
// interleaved order) the result is rebuilt node for node.
TEST_F(CppTransform, RenameThatKeepsTheOrderKeepsTheShape) {
    std::mt19937 rng(5);
    for (int round = 0; round < 20; ++round) {
        const vorna::Bdd f = fromTable(randomTable(rng, 3), {x[1], x[3], x[5]});
        const vorna::Bdd g = vorna::rename(f, {{x[1], x[0]}, {x[3], x[2]}, {x[5], x[4]}});
        std::vector<TruthTable> image;
        for (int p = 0; p < kVars; ++p) image.push_back(variable(p));
        image[1] = variable(0);
        image[3] = variable(2);
        image[5] = variable(4);
        EXPECT_EQ(table(g), substituted(table(f), image));
        EXPECT_EQ(g.node_count(), f.node_count());
    }
}

TEST_F(CppTransform, ComposeReplacesEveryVariableAtOnce) {
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        const vorna::Bdd f = random(rng);
        std::vector<std::pair<vorna::Bdd, vorna::Bdd>> map;
        std::vector<TruthTable> image;
        for (int p = 0; p < kVars; ++p) image.push_back(variable(p));
        for (int p = 0; p < kVars; ++p) {
            vorna::Bdd g;
            switch (rng() % 4) {
                case 0: continue;                              // kept
                case 1: g = x[rng() % kVars]; break;           // a variable
                case 2: g = ~x[rng() % kVars]; break;          // a negated variable
                default: g = random(rng); break;               // any function
            }
            map.emplace_back(x[p], g);
            image[static_cast<std::size_t>(p)] = table(g);
        }
        ASSERT_EQ(table(vorna::compose(f, map)), substituted(table(f), image)) << "round " << round;
        if (round % 8 == 7) s.collect();
    }
    // One at a time would give x1 & ~x1.
    EXPECT_EQ(vorna::compose(x[0] & ~x[1], {{x[0], x[1]}, {x[1], x[0]}}), x[1] & ~x[0]);
    EXPECT_EQ(vorna::compose(x[2], {{x[2], s.one()}}), s.one());
}

TEST_F(CppTransform, MapsThatAreNotMapsOfVariablesThrow) {
    const vorna::Bdd f = x[0] & x[1];
    EXPECT_THROW(vorna::rename(f, {{x[0] & x[1], x[2]}}), std::invalid_argument);
    EXPECT_THROW(vorna::rename(f, {{x[0], ~x[2]}}), std::invalid_argument);
    EXPECT_THROW(vorna::rename(f, {{x[0], x[2]}, {x[0], x[3]}}), std::invalid_argument);
    EXPECT_THROW(vorna::rename(f, {{x[0], x[2]}, {x[0], x[2]}}), std::invalid_argument);
    EXPECT_THROW(vorna::rename(f, {{x[0], vorna::Bdd()}}), std::logic_error);
    EXPECT_THROW(vorna::compose(f, {{s.one(), x[2]}}), std::invalid_argument);
    EXPECT_THROW(vorna::compose(f, {{x[0], vorna::Bdd()}}), std::logic_error);
    EXPECT_THROW(vorna::compose(vorna::Bdd(), {}), std::logic_error);
}

TEST_F(CppTransform, CubesOfLiterals) {
    using Lits = std::vector<std::pair<int, bool>>;
    const std::vector<Lits> cases = {
        {{0, true}}, {{3, false}}, {{4, false}, {0, true}, {2, true}}, {{1, true}, {1, true}, {6, false}},
    };
    for (const Lits &c : cases) {
        std::vector<vorna::Literal> literals;
        TruthTable expected(kVars, true);
        for (const auto &[p, value] : c) {
            literals.push_back(vorna::Literal{x[p], value});
            expected = expected & (value ? variable(p) : ~variable(p));
        }
        EXPECT_EQ(table(vorna::cube(literals)), expected);
    }
    EXPECT_THROW(vorna::cube({{x[1], true}, {x[1], false}}), std::invalid_argument);
    EXPECT_THROW(vorna::cube({{x[1] | x[2], true}}), std::invalid_argument);
    // No literals name no session: the empty cube of a session is its one().
    EXPECT_THROW(vorna::cube({}), std::invalid_argument);
    EXPECT_EQ(vorna::cofactor(x[2] & x[3], {}), x[2] & x[3]);
}

TEST_F(CppTransform, CofactorByACubeFixesItsVariables) {
    std::mt19937 rng(11);
    for (int round = 0; round < 40; ++round) {
        const vorna::Bdd f = random(rng);
        std::vector<vorna::Literal> literals;
        TruthTable expected = table(f);
        for (int p = 0; p < kVars; ++p) {
            if (rng() % 3 != 0) continue;
            const bool value = (rng() & 1) != 0;
            literals.push_back(vorna::Literal{x[p], value});
            expected = expected.restrict(p, value);
        }
        ASSERT_EQ(table(vorna::cofactor(f, literals)), expected) << "round " << round;
        if (round % 8 == 7) s.collect();
    }
    EXPECT_THROW(vorna::cofactor(x[0], {{x[1], true}, {x[1], false}}), std::invalid_argument);
}

// constrain(f, c) at a row is f at the row of c nearest to it, where a
// difference in a variable nearer the root weighs more than differences in
// all variables below it together.
TruthTable constrainOracle(const TruthTable &f, const TruthTable &c) {
    TruthTable r(f.vars());
    auto distance = [&](std::size_t a, std::size_t b) {
        std::size_t d = 0;
        for (int p = 0; p < f.vars(); ++p)
            if (((a ^ b) >> p) & 1) d |= std::size_t(1) << (f.vars() - 1 - p);
        return d;
    };
    for (std::size_t a = 0; a < r.rows(); ++a) {
        std::size_t best = 0, bestDistance = ~std::size_t(0);
        for (std::size_t b = 0; b < c.rows(); ++b)
            if (c[b] && distance(a, b) < bestDistance) {
                best = b;
                bestDistance = distance(a, b);
            }
        r.set(a, bestDistance == ~std::size_t(0) ? f[a] : f[best]);  // no care set: f itself
    }
    return r;
}

TEST_F(CppTransform, ConstrainFollowsTheCareSetToItsNearestPoint) {
    std::mt19937 rng(13);
    for (int round = 0; round < 60; ++round) {
        const vorna::Bdd f = random(rng), g = random(rng), c = random(rng);
        const vorna::Bdd r = vorna::constrain(f, c);
        ASSERT_EQ(table(r), constrainOracle(table(f), table(c))) << "round " << round;
        EXPECT_EQ(r & c, f & c);
        EXPECT_EQ(vorna::constrain(~f, c), ~r);
        EXPECT_EQ(vorna::constrain(f & g, c), r & vorna::constrain(g, c));
        EXPECT_EQ(vorna::constrain(f, s.one()), f);
        EXPECT_EQ(vorna::constrain(f, s.zero()), f);
        if (!f.is_zero()) {
            EXPECT_EQ(vorna::constrain(f, f), s.one());
        }
        if (round % 10 == 9) s.collect();
    }
    // By a cube it is the ordinary cofactor.
    const vorna::Bdd f = (x[0] & x[3]) | (x[1] ^ x[5]);
    EXPECT_EQ(vorna::constrain(f, x[1] & ~x[3]), vorna::cofactor(f, {{x[1], true}, {x[3], false}}));
}

TEST_F(CppTransform, RestrictAgreesWithinTheCareSetAndKeepsTheSupport) {
    std::mt19937 rng(17);
    for (int round = 0; round < 60; ++round) {
        const vorna::Bdd f = random(rng), c = random(rng);
        const vorna::Bdd r = vorna::restrict(f, c);
        const TruthTable tf = table(f), tr = table(r);
        ASSERT_EQ(tr & table(c), tf & table(c)) << "round " << round;
        for (int p = 0; p < kVars; ++p) {
            if (!tf.dependsOn(p)) {
                EXPECT_FALSE(tr.dependsOn(p)) << "round " << round << " position " << p;
            }
        }
        EXPECT_EQ(vorna::restrict(~f, c), ~r);
        EXPECT_EQ(vorna::restrict(f, s.one()), f);
        EXPECT_EQ(vorna::restrict(f, s.zero()), f);
        if (!f.is_zero()) {
            EXPECT_EQ(vorna::restrict(f, f), s.one());
        }
        if (round % 10 == 9) s.collect();
    }
    // A care set over other variables says nothing about f.
    const vorna::Bdd f = x[0] ^ x[2];
    EXPECT_EQ(vorna::restrict(f, x[1] & ~x[4]), f);
    EXPECT_EQ(vorna::restrict(x[1] | x[2], ~x[1]), x[2]);
}

TEST_F(CppTransform, NamedConnectives) {
    std::mt19937 rng(19);
    for (int round = 0; round < 20; ++round) {
        const vorna::Bdd f = random(rng), g = random(rng);
        EXPECT_EQ(table(vorna::diff(f, g)), table(f) & ~table(g));
        EXPECT_EQ(table(vorna::biimp(f, g)), ~(table(f) ^ table(g)));
        EXPECT_EQ(table(vorna::xnor(f, g)), ~(table(f) ^ table(g)));
    }
}

}  // namespace
