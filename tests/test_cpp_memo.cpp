// The memoised operations of the C++ layer: quantification over cubes, the
// relational product, support, eval, satisfying counts, pick_one and the
// enumeration of cubes.  Quantification is checked against truth tables
// and, through the conversion into the library (vorna::raw), against the
// library's single-variable Vorna_E and Vorna_A; the rest against truth
// tables and brute force.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "fixture.h"
#include "truth_table.h"
#include "vorna.hpp"

using vorna_test::TruthTable;
using vorna_test::truthTableOf;

namespace {

constexpr int kVars = 6;

bool sameEdge(Vorna_Edge a, Vorna_Edge b) { return a.node == b.node && a.mark == b.mark; }

// A random function over the variables, built as a random sum of random
// products (so that sharing, complement edges and skipped levels occur).
vorna::Bdd randomFunction(std::mt19937 &rng, const std::vector<vorna::Bdd> &x) {
    std::uniform_int_distribution<int> literal(0, 2);  // absent, positive, negative
    vorna::Bdd f = x[0] & ~x[0];
    const int terms = std::uniform_int_distribution<int>(1, 6)(rng);
    for (int t = 0; t < terms; ++t) {
        vorna::Bdd term = ~f | f;
        for (const vorna::Bdd &v : x) {
            const int l = literal(rng);
            if (l == 1) term &= v;
            if (l == 2) term &= ~v;
        }
        f = (rng() & 1) ? f | term : f ^ term;
    }
    return f;
}

class CppMemo : public ::testing::Test {
protected:
    explicit CppMemo(const vorna::Options &options = vorna::Options()) : s(options) {
        for (int i = 0; i < kVars; ++i) x.push_back(s.var(std::to_string(i).insert(0, "x")));
    }
    TruthTable table(const vorna::Bdd &f) const { return truthTableOf(f, kVars); }

    // The cube of the positions whose bit is set in mask.
    vorna::Cube cube(unsigned mask) const {
        std::vector<vorna::Bdd> vars;
        for (int p = 0; p < kVars; ++p)
            if (mask & (1u << p)) vars.push_back(x[p]);
        return vorna::Cube(vars);
    }

    static TruthTable quantified(TruthTable t, unsigned mask, bool existential) {
        for (int p = 0; p < kVars; ++p)
            if (mask & (1u << p)) t = existential ? t.exists(p) : t.forall(p);
        return t;
    }

    vorna::Session s;
    std::vector<vorna::Bdd> x;
};

// The library started for the test and ended after it, its variables made
// in the session's order; quantification in the library by one variable at
// a time, through the conversions, where the library's canonical form
// makes equal functions equal edges.
class CppMemoRaw : public CppMemo {
protected:
    void SetUp() override {
        vorna_test::start();
        for (const vorna::Bdd &v : x) libraryVar.push_back(Vorna_GetVariable(vorna::raw::edge(v)));
    }
    void TearDown() override { Vorna_Exit(); }

    Vorna_Edge repeated(Vorna_Edge f, unsigned mask, bool existential) const {
        for (int p = 0; p < kVars; ++p)
            if (mask & (1u << p)) f = existential ? Vorna_E(f, libraryVar[p]) : Vorna_A(f, libraryVar[p]);
        return f;
    }

    std::vector<int> libraryVar;  // by position

private:
    const vorna_test::KeepSizes keepSizes_;
};

TEST_F(CppMemoRaw, CubeQuantifiersConvertToRepeatedSingleVariableOnes) {
    std::mt19937 rng(11);
    for (int round = 0; round < 25; ++round) {
        const vorna::Bdd f = randomFunction(rng, x);
        for (unsigned mask = 0; mask < (1u << kVars); ++mask) {
            const vorna::Bdd e = f.exists(cube(mask)), a = f.forall(cube(mask));
            ASSERT_TRUE(sameEdge(vorna::raw::edge(e), repeated(vorna::raw::edge(f), mask, true))) << "round " << round << " mask " << mask;
            ASSERT_TRUE(sameEdge(vorna::raw::edge(a), repeated(vorna::raw::edge(f), mask, false))) << "round " << round << " mask " << mask;
            ASSERT_EQ(table(e), quantified(table(f), mask, true));
            ASSERT_EQ(table(a), quantified(table(f), mask, false));
        }
        Vorna_IncCounter();  // no library edge is held across rounds
    }
}

TEST_F(CppMemo, AndExistsIsTheQuantifiedConjunction) {
    std::mt19937 rng(5);
    for (int round = 0; round < 40; ++round) {
        const vorna::Bdd f = randomFunction(rng, x), g = randomFunction(rng, x);
        for (unsigned mask : {0u, 1u, 6u, 21u, 42u, 63u, unsigned(rng() % 64)}) {
            const vorna::Bdd r = vorna::and_exists(f, g, cube(mask));
            ASSERT_EQ(r, (f & g).exists(cube(mask))) << "round " << round << " mask " << mask;
            ASSERT_EQ(table(r), quantified(table(f) & table(g), mask, true));
        }
    }
    EXPECT_EQ(vorna::and_exists(x[0], ~x[0], cube(63)), s.zero());
    EXPECT_EQ(vorna::and_exists(x[1], x[1], vorna::Cube()), x[1]);
}

TEST_F(CppMemo, SupportIsTheSetOfVariablesTheFunctionDependsOn) {
    std::mt19937 rng(17);
    for (int round = 0; round < 40; ++round) {
        const vorna::Bdd f = randomFunction(rng, x);
        const TruthTable t = table(f);
        std::vector<vorna::Bdd> expected;
        for (int p = 0; p < kVars; ++p)
            if (t.dependsOn(p)) expected.push_back(x[p]);
        EXPECT_EQ(f.support().variables(), expected);
    }
    EXPECT_TRUE(s.one().support().empty());
    EXPECT_EQ(vorna::Cube::from_bdd((x[4] & x[1]).support().as_bdd()), (vorna::Cube{x[1], x[4]}));
}

TEST_F(CppMemo, CubesFromConjunctions) {
    EXPECT_EQ(vorna::Cube::from_bdd(x[3] & x[0] & x[5]), (vorna::Cube{x[5], x[0], x[3], x[0]}));
    EXPECT_TRUE(vorna::Cube::from_bdd(s.one()).empty());
    EXPECT_THROW(vorna::Cube::from_bdd(x[0] & ~x[1]), std::invalid_argument);
    EXPECT_THROW(vorna::Cube::from_bdd(x[0] | x[1]), std::invalid_argument);
    EXPECT_THROW(vorna::Cube::from_bdd(s.zero()), std::invalid_argument);
    EXPECT_THROW((vorna::Cube{x[0], ~x[1]}), std::invalid_argument);
}

TEST_F(CppMemo, EvalMatchesTheTruthTable) {
    std::mt19937 rng(23);
    for (int round = 0; round < 20; ++round) {
        const vorna::Bdd f = randomFunction(rng, x);
        const TruthTable t = table(f);
        for (std::size_t a = 0; a < t.rows(); ++a) {
            std::vector<bool> values(kVars);
            for (int p = 0; p < kVars; ++p) values[p] = (a >> p) & 1;
            ASSERT_EQ(f.eval(values), t[a]);
        }
    }
    EXPECT_THROW(x[3].eval(std::vector<bool>(3)), std::out_of_range);
    EXPECT_TRUE(s.one().eval({}));
}

// Brute force: the number of rows of the truth table, times two for every
// variable counted beyond the ones the table covers.
TEST_F(CppMemo, SatcountsMatchBruteForce) {
    std::mt19937 rng(29);
    for (int round = 0; round < 40; ++round) {
        const vorna::Bdd f = randomFunction(rng, x);
        const std::size_t ones = table(f).ones();
        for (int extra : {0, 1, 7}) {
            const double expected = std::ldexp(double(ones), extra);
            EXPECT_EQ(f.satcount(kVars + extra), expected);
            EXPECT_EQ(f.satcount_exact(kVars + extra), std::to_string(static_cast<unsigned long long>(expected)));
        }
    }
    EXPECT_EQ(s.zero().satcount_exact(0), "0");
    EXPECT_EQ(s.one().satcount_exact(0), "1");
    EXPECT_THROW(x[5].satcount(5), std::invalid_argument);
    EXPECT_THROW(x[5].satcount_exact(5), std::invalid_argument);
    EXPECT_THROW(x[0].satcount(-1), std::invalid_argument);
}

// The decimal digits of 2^k, by repeated doubling of a digit string.
std::string powerOfTwo(int k) {
    std::string digits = "1";  // least significant digit first
    for (int i = 0; i < k; ++i) {
        int carry = 0;
        for (char &d : digits) {
            const int v = (d - '0') * 2 + carry;
            d = static_cast<char>('0' + v % 10);
            carry = v / 10;
        }
        if (carry) digits.push_back(static_cast<char>('0' + carry));
    }
    return std::string(digits.rbegin(), digits.rend());
}

// a - b for decimal digit strings with a >= b.
std::string minus(const std::string &a, const std::string &b) {
    std::string r = a;
    int borrow = 0;
    for (std::size_t i = 0; i < r.size(); ++i) {
        const std::size_t ia = r.size() - 1 - i;
        const int db = i < b.size() ? b[b.size() - 1 - i] - '0' : 0;
        int d = (r[ia] - '0') - db - borrow;
        borrow = d < 0;
        if (d < 0) d += 10;
        r[ia] = static_cast<char>('0' + d);
    }
    const std::size_t first = r.find_first_not_of('0');
    return first == std::string::npos ? "0" : r.substr(first);
}

// Many variables: beyond 64 bits, beyond the range of double, and through
// complement edges, whose counts a subtraction of near-equal doubles loses:
// ~x0 & ... & ~x59 is the complemented edge of the or-chain below, whose
// count 2^60 - 1 rounds to 2^60 in a double.
//
//    x0 --then--> 1
//    |else
//    x1 --then--> 1
//    ..
//    x59 -else(complemented)-> 1
TEST(CppCounts, ManyVariables) {
    vorna::Session s;
    std::vector<vorna::Bdd> x;
    for (int i = 0; i < 1100; ++i) x.push_back(s.var(std::to_string(i).insert(0, "v")));
    vorna::Bdd noneOf60 = s.one();
    for (int i = 0; i < 60; ++i) noneOf60 &= ~x[i];
    EXPECT_EQ(noneOf60.satcount(60), 1.0);
    EXPECT_DOUBLE_EQ((~noneOf60).satcount(60), std::ldexp(1.0, 60));  // 2^60 - 1, rounded
    EXPECT_EQ(noneOf60.satcount_exact(60), "1");
    EXPECT_EQ((~noneOf60).satcount_exact(60), minus(powerOfTwo(60), "1"));
    EXPECT_EQ(noneOf60.satcount_exact(300), powerOfTwo(240));
    EXPECT_EQ((~noneOf60).satcount_exact(300), minus(powerOfTwo(300), powerOfTwo(240)));
    EXPECT_EQ(x[1099].satcount_exact(1100), powerOfTwo(1099));
    EXPECT_TRUE(std::isinf(x[1099].satcount(1100)));
    EXPECT_EQ((x[0] ^ x[1099]).satcount_exact(1100), powerOfTwo(1099));
    EXPECT_EQ(x[7].satcount(1000), std::ldexp(1.0, 999));
    const vorna::Bdd farApart = x[0] & ~x[1099];  // one skipped stretch of 1098 levels
    EXPECT_EQ(farApart.satcount_exact(1100), powerOfTwo(1098));
}

TEST_F(CppMemo, PickOneSatisfiesTheFunction) {
    std::mt19937 rng(31);
    for (int round = 0; round < 40; ++round) {
        const vorna::Bdd f = randomFunction(rng, x);
        const auto one = f.pick_one(kVars);
        ASSERT_EQ(one.has_value(), !f.is_zero());
        if (one) {
            ASSERT_EQ(one->size(), std::size_t(kVars));
            EXPECT_TRUE(f.eval(*one));
        }
    }
    EXPECT_FALSE(s.zero().pick_one(kVars).has_value());
    EXPECT_EQ(s.one().pick_one(2), std::vector<bool>(2, false));
    EXPECT_THROW(x[4].pick_one(4), std::invalid_argument);
}

// The cubes are disjoint and cover the function: every satisfying
// assignment lies in exactly one of them, every other in none.
TEST_F(CppMemo, CubesPartitionTheOnSet) {
    std::mt19937 rng(37);
    for (int round = 0; round < 40; ++round) {
        const vorna::Bdd f = randomFunction(rng, x);
        const TruthTable t = table(f);
        std::vector<int> covered(t.rows(), 0);
        for (const auto &c : f.cubes()) {
            int lastLevel = -1;
            for (std::size_t a = 0; a < t.rows(); ++a) {
                bool inside = true;
                for (const vorna::Literal &l : c) inside = inside && (((a >> l.var.level()) & 1) != 0) == l.value;
                covered[a] += inside;
            }
            for (const vorna::Literal &l : c) {
                EXPECT_GT(l.var.level(), lastLevel);  // literals in order, each variable once
                lastLevel = l.var.level();
            }
        }
        for (std::size_t a = 0; a < t.rows(); ++a) ASSERT_EQ(covered[a], t[a] ? 1 : 0) << "round " << round;
    }
    int n = 0;
    s.zero().for_each_cube([&](const std::vector<vorna::Literal> &) { ++n; });
    EXPECT_EQ(n, 0);
    EXPECT_EQ(s.one().cubes(), std::vector<std::vector<vorna::Literal>>{{}});
}

// Results kept in the operation cache across calls stay right through the
// collections between them: the session collects after the junk made
// between the calls, which is reclaimed with the cache entries that name
// it, while the entries of the held functions stay and are found again.
class CppMemoTinyBlocks : public CppMemo {
protected:
    CppMemoTinyBlocks() : CppMemo(vorna::Options{61, 1009, 7}) {}
};

TEST_F(CppMemoTinyBlocks, CachedResultsSurviveCollectionsBetweenCalls) {
    std::mt19937 rng(41);
    const vorna::SessionStatistics before = s.statistics();
    for (int round = 0; round < 30; ++round) {
        const vorna::Bdd f = randomFunction(rng, x), g = randomFunction(rng, x);
        const TruthTable tf = table(f), tg = table(g);
        const unsigned mask = 1u + unsigned(rng() % 62);
        for (int again = 0; again < 2; ++again) {
            const vorna::Bdd e = f.exists(cube(mask));
            for (int junk = 0; junk < 8; ++junk) (void)randomFunction(rng, x);
            s.collect();
            const vorna::Bdd r = vorna::and_exists(f, g, cube(mask));
            const vorna::Bdd a = g.forall(cube(mask));
            ASSERT_EQ(table(e), quantified(tf, mask, true)) << "round " << round;
            ASSERT_EQ(table(r), quantified(tf & tg, mask, true)) << "round " << round;
            ASSERT_EQ(table(a), quantified(tg, mask, false)) << "round " << round;
        }
    }
    const vorna::SessionStatistics after = s.statistics();
    EXPECT_GE(after.collections - before.collections, 60);
    EXPECT_GT(after.cache_hits, before.cache_hits);
}

}  // namespace
