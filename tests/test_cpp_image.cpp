// Image and preimage steps (vorna/image.hpp) against truth tables, in
// several variable orders: interleaved, current above next, next above
// current (where renaming moves every level up), and a mixed one.  Three
// state bits c0..c2 with next-state partners n0..n2, and a parameter k that
// is neither and stays.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "random_tables.h"
#include "truth_table.h"
#include "vorna.hpp"

using vorna_test::fromTable;
using vorna_test::randomTable;
using vorna_test::tableOver;
using vorna_test::TruthTable;

namespace {

// Table positions: c0 c1 c2 n0 n1 n2 k.
const std::vector<std::string> kNames = {"c0", "c1", "c2", "n0", "n1", "n2", "k"};
constexpr int kBits = 3;
constexpr int kK = 6;

std::size_t row(std::size_t current, std::size_t next, std::size_t k) { return current | next << kBits | k << kK; }

// The image, exists c. S(c, k) & T(c, n, k) read with n as the current
// state, or the preimage, exists n. S(n, k) & T(c, n, k).
TruthTable stepOracle(const TruthTable &s, const TruthTable &t, bool forward) {
    TruthTable r(7);
    for (std::size_t a = 0; a < r.rows(); ++a) {
        const std::size_t here = a & 7, k = a >> kK & 1;
        bool any = false;
        for (std::size_t there = 0; there < 8; ++there)
            any = any || (s[row(there, 0, k)] && (forward ? t[row(there, here, k)] : t[row(here, there, k)]));
        r.set(a, any);
    }
    return r;
}

class CppImage : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(CppImage, StepsMatchTheTruthTables) {
    vorna::Session s;
    for (const std::string &name : GetParam()) s.var(name);
    std::vector<vorna::Bdd> x;
    for (const std::string &name : kNames) x.push_back(*s.find(name));
    const std::vector<vorna::Bdd> current(x.begin(), x.begin() + kBits), next(x.begin() + kBits, x.begin() + 2 * kBits);
    std::mt19937 rng(41);
    for (int round = 0; round < 60; ++round) {
        const vorna::Bdd states = fromTable(randomTable(rng, 4, 0.3), {x[0], x[1], x[2], x[kK]});
        const vorna::Bdd relation = fromTable(randomTable(rng, 7, round % 2 ? 0.2 : 0.6), x);
        const TruthTable ts = tableOver(states, x), tt = tableOver(relation, x);
        ASSERT_EQ(tableOver(vorna::rel_next(states, relation, current, next), x), stepOracle(ts, tt, true)) << round;
        ASSERT_EQ(tableOver(vorna::rel_prev(states, relation, current, next), x), stepOracle(ts, tt, false)) << round;
        if (round % 10 == 9) s.collect();
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, CppImage,
                         ::testing::Values(std::vector<std::string>{"c0", "n0", "c1", "n1", "c2", "n2", "k"},
                                           std::vector<std::string>{"c0", "c1", "c2", "n0", "n1", "n2", "k"},
                                           std::vector<std::string>{"n0", "n1", "n2", "k", "c0", "c1", "c2"},
                                           std::vector<std::string>{"k", "n2", "c0", "n0", "c2", "c1", "n1"}));

TEST(CppImageArguments, ListsThatDoNotPairVariablesThrow) {
    vorna::Session s;
    const vorna::Bdd a = s.var("a"), b = s.var("b"), c = s.var("c");
    const vorna::Bdd t = a & ~b;
    EXPECT_THROW(vorna::rel_next(a, t, {a, b}, {c}), std::invalid_argument);
    EXPECT_THROW(vorna::rel_next(a, t, {a}, {a}), std::invalid_argument);
    EXPECT_THROW(vorna::rel_prev(a, t, {a, c}, {b, a}), std::invalid_argument);
    EXPECT_THROW(vorna::rel_next(a, t, {a & b}, {c}), std::invalid_argument);
    EXPECT_THROW(vorna::rel_next(vorna::Bdd(), t, {a}, {b}), std::logic_error);
    // No variables: the conjunction.
    EXPECT_EQ(vorna::rel_next(a, t, {}, {}), a & t);
}

}  // namespace
