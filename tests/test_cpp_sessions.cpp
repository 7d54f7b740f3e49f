// Sessions are values: any number live at once, each with its own
// variables, order, sizes, statistics and memory limit.  A handle belongs to
// its session: an operation on handles of two sessions throws
// std::invalid_argument, == between them is false, and a hash set holds
// functions of both apart.  Ending one session leaves the others working;
// its handles then throw std::logic_error on every use, and copying and
// destroying them is harmless.  The oracles are truth tables read through
// the handles, node counts computed from the tables, and arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "handle_tables.h"
#include "truth_table.h"
#include "adders.h"
#include "vorna.hpp"

namespace {

using vorna_test::tableOf;
using vorna_test::TruthTable;

// The variables of the multiplexer, in the order of its truth tables: the
// three address bits, then the eight data bits.
const std::vector<std::string> kMuxNames = {"a0", "a1", "a2", "d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7"};
constexpr int kMuxVars = 11;

// The multiplexer: the data bit the address names.  Addresses at the root,
// it is a tree of seven address tests over the eight data variables, one
// node each:
//
//                a0
//           a1        a1
//         a2  a2    a2  a2
//        d0 d1 ...        d7      (16 nodes with the terminal)
//
// and with the data at the root it must tell apart every set of data
// values that some address would reveal: hundreds of nodes.
struct Mux {
    std::vector<vorna::Bdd> x;  // in the order of kMuxNames
    vorna::Bdd f;

    // Declares the variables in the order of `declared` (names of
    // kMuxNames), then builds the function.
    Mux(vorna::Session &s, const std::vector<std::string> &declared) {
        for (const std::string &name : declared) (void)s.var(name);
        for (const std::string &name : kMuxNames) x.push_back(s.var(name));
        f = s.zero();
        for (int k = 0; k < 8; ++k) {
            vorna::Bdd term = x[static_cast<std::size_t>(3 + k)];
            for (int bit = 0; bit < 3; ++bit)
                term &= (k >> bit & 1) != 0 ? x[static_cast<std::size_t>(bit)] : ~x[static_cast<std::size_t>(bit)];
            f |= term;
        }
    }
};

TruthTable muxTable() {
    TruthTable t(kMuxVars);
    for (std::size_t row = 0; row < t.rows(); ++row) t.set(row, (row >> (3 + (row & 7)) & 1) != 0);
    return t;
}

// The nodes of the reduced diagram with complement edges of t in an order
// (bits of t from the root down), the terminal included: at each level,
// the subfunctions that fixing the variables above leaves and that depend
// on the level's variable, a function and its complement counted once.
int nodesInOrder(const TruthTable &t, const std::vector<int> &order) {
    std::vector<TruthTable> cut = {t};
    int nodes = 1;
    for (int bit : order) {
        std::vector<TruthTable> here, next;
        for (const TruthTable &g : cut) {
            if (g.dependsOn(bit)) {
                const TruthTable canonical = g[0] ? ~g : g;
                if (std::find(here.begin(), here.end(), canonical) == here.end()) here.push_back(canonical);
            }
            for (const bool value : {false, true}) {
                const TruthTable h = g.restrict(bit, value);
                if (std::find(next.begin(), next.end(), h) == next.end()) next.push_back(h);
            }
        }
        nodes += static_cast<int>(here.size());
        cut = std::move(next);
    }
    return nodes;
}

// The bits of kMuxNames in a session's order.
std::vector<int> bitsInOrder(const vorna::Session &s) {
    std::vector<int> bits;
    for (const std::string &name : s.var_names())
        bits.push_back(static_cast<int>(std::find(kMuxNames.begin(), kMuxNames.end(), name) - kMuxNames.begin()));
    return bits;
}

// The same names declared in opposite orders, the same expression built:
// each session has its own positions, node counts and diagrams, and a sift
// of one leaves the other's order, sizes and statistics alone.
TEST(CppSessions, TwoSessionsAtOnceEachWithItsOwnOrder) {
    vorna::Session first, second;
    const std::vector<std::string> reversed(kMuxNames.rbegin(), kMuxNames.rend());
    const Mux m1(first, kMuxNames), m2(second, reversed);
    const TruthTable t = muxTable();

    EXPECT_EQ(first.var_names(), kMuxNames);
    EXPECT_EQ(second.var_names(), reversed);
    EXPECT_EQ(first.position(m1.x[0]), 0);
    EXPECT_EQ(second.position(m2.x[0]), kMuxVars - 1);
    EXPECT_EQ(m2.x[0].level(), kMuxVars - 1);
    EXPECT_EQ(tableOf(m1.f, m1.x), t);
    EXPECT_EQ(tableOf(m2.f, m2.x), t);
    const int small = m1.f.node_count(), large = m2.f.node_count();
    EXPECT_EQ(small, 16);
    EXPECT_EQ(small, nodesInOrder(t, bitsInOrder(first)));
    EXPECT_EQ(large, nodesInOrder(t, bitsInOrder(second)));
    EXPECT_GT(large, 4 * small);
    first.collect();
    second.collect();
    EXPECT_LT(first.nodes(), second.nodes());

    EXPECT_TRUE(second.reorder());
    EXPECT_NE(second.var_names(), reversed);
    EXPECT_LT(m2.f.node_count(), large);
    EXPECT_EQ(m2.f.node_count(), nodesInOrder(t, bitsInOrder(second)));
    EXPECT_EQ(tableOf(m2.f, m2.x), t);
    EXPECT_EQ(first.var_names(), kMuxNames);
    EXPECT_EQ(m1.f.node_count(), small);
    EXPECT_EQ(first.statistics().reorderings, 0);
    EXPECT_EQ(second.statistics().reorderings, 1);
}

// The sum bits and the carry of a + b, ripple carry, with the operands'
// bits declared all of a's before all of b's: about 2^(bits+1) nodes.
struct GroupedAdder {
    std::vector<vorna::Bdd> a, b, out;

    GroupedAdder(vorna::Session &s, int bits) {
        for (int i = 0; i < bits; ++i) a.push_back(s.var("a" + std::to_string(i)));
        for (int i = 0; i < bits; ++i) b.push_back(s.var("b" + std::to_string(i)));
        out = vorna_test::adder(s, a, b);
    }

    void expectAdds(const vorna::Session &s) const {
        std::mt19937 rng(3);
        const std::size_t n = a.size();
        for (int trial = 0; trial < 100; ++trial) {
            const std::uint64_t p = rng() & ((1u << n) - 1), q = rng() & ((1u << n) - 1), sum = p + q;
            const std::vector<bool> values = vorna_test::adderValues(s, a, b, p, q);
            for (std::size_t i = 0; i <= n; ++i) ASSERT_EQ(out[i].eval(values), (sum >> i & 1) != 0) << p << " + " << q;
        }
    }
};

// A 17-bit grouped adder (about 2^18 nodes) passes a 4 MiB limit in one
// session and fits in the other, live beside it; the first goes on, and
// each reports its own limit and work.
TEST(CppSessions, EachSessionHasItsOwnMemoryLimitAndStatistics) {
    constexpr std::size_t kTight = std::size_t(4) << 20;
    vorna::Options o;
    o.memory_limit = kTight;
    vorna::Session tight(o), roomy;
    EXPECT_THROW((void)GroupedAdder(tight, 17), vorna::memory_limit_error);
    const GroupedAdder sum(roomy, 17);
    sum.expectAdds(roomy);

    const vorna::Bdd a0 = tight.var("a0"), b0 = tight.var("b0");
    EXPECT_EQ(tableOf(a0 ^ b0, {a0, b0}), TruthTable::variable(2, 0) ^ TruthTable::variable(2, 1));
    const vorna::SessionStatistics st = tight.statistics(), sr = roomy.statistics();
    EXPECT_EQ(st.memory_limit, kTight);
    EXPECT_GT(sr.memory_limit, kTight);
    EXPECT_GE(sr.peak_nodes, vorna::node_count(sum.out));
    EXPECT_EQ(roomy.var_count(), 34);
}

// A session ends while another lives: the other's functions and operations
// are untouched, the ended one's handles throw std::logic_error on every
// use (in a later session too), and copying, comparing, hashing and
// dropping them, thousands of times while the other session works, is
// harmless.
TEST(CppSessions, EndingOneSessionLeavesTheOtherWorking) {
    vorna::Session kept;
    std::optional<vorna::Session> ended(std::in_place);
    const std::vector<vorna::Bdd> k = {kept.var("x"), kept.var("y"), kept.var("z")};
    const vorna::Bdd kf = (k[0] & k[1]) | k[2];
    const std::vector<vorna::Bdd> e = {ended->var("x"), ended->var("y"), ended->var("z")};
    vorna::Bdd ef = (e[0] ^ e[1]) & e[2];
    std::unordered_set<vorna::Bdd> set = {ef, e[0], e[1] | e[2]};
    ended.reset();

    const TruthTable x = TruthTable::variable(3, 0), y = TruthTable::variable(3, 1), z = TruthTable::variable(3, 2);
    EXPECT_EQ(tableOf(kf, k), (x & y) | z);
    EXPECT_EQ(tableOf(kf ^ k[1], k), ((x & y) | z) ^ y);

    const vorna::Bdd stale = ef;  // a copy of a stale handle is stale
    const std::vector<std::pair<const char *, std::function<void()>>> uses = {
        {"is_one", [&] { (void)stale.is_one(); }},
        {"node_count", [&] { (void)stale.node_count(); }},
        {"hash", [&] { (void)stale.hash(); }},
        {"~", [&] { (void)~stale; }},
        {"& of two stale", [&] { (void)(stale & e[0]); }},
        {"& with a live one", [&] { (void)(stale & kf); }},
        {"== of two stale", [&] { (void)(stale == e[1]); }},
        {"== with a live one", [&] { (void)(kf == stale); }},
        {"top_variable", [&] { (void)stale.top_variable(); }},
        {"satcount", [&] { (void)stale.satcount(3); }},
    };
    for (const auto &[what, use] : uses) {
        EXPECT_THROW(use(), std::logic_error) << what;
    }

    for (int round = 0; round < 1000; ++round) {
        std::vector<vorna::Bdd> copies(8, e[static_cast<std::size_t>(round % 3)]);
        copies.push_back(std::move(ef));
        ef = std::move(copies.back());
        if (round % 100 == 0) {
            EXPECT_EQ(tableOf(kf & ~k[1], k), ((x & y) | z) & ~y);
        }
    }
    set.clear();

    ended.emplace();
    EXPECT_EQ(ended->var_count(), 0);
    EXPECT_THROW((void)ef.is_zero(), std::logic_error);
    EXPECT_THROW((void)(ef | e[1]), std::logic_error);
    const vorna::Bdd later = ended->var("x");
    EXPECT_EQ(tableOf(later & ~later, {later}), TruthTable(1));
    EXPECT_EQ(tableOf(kf, k), (x & y) | z);
}

// Handles of two live sessions, named alike, do not mix: every operation
// that takes both throws std::invalid_argument (and makes nothing), ==
// tells them apart, and a hash set keeps them apart.
TEST(CppSessions, HandlesOfTwoSessionsDoNotMix) {
    vorna::Session s1, s2;
    const vorna::Bdd a1 = s1.var("a"), b1 = s1.var("b"), c1 = s1.var("c");
    const vorna::Bdd a2 = s2.var("a"), b2 = s2.var("b"), c2 = s2.var("c");
    const vorna::Bdd f1 = (a1 & b1) | c1, f2 = (a2 & b2) | c2;
    const std::vector<std::pair<const char *, std::function<void()>>> mixed = {
        {"&", [&] { (void)(f1 & b2); }},
        {"|", [&] { (void)(a2 | f1); }},
        {"^", [&] { (void)(f1 ^ f2); }},
        {"-", [&] { (void)(f1 - a2); }},
        {"ite, second session in the middle", [&] { (void)vorna::ite(a1, f2, c1); }},
        {"ite, second session last", [&] { (void)vorna::ite(a1, b1, c2); }},
        {"implies", [&] { (void)f1.implies(f2); }},
        {"restrict by a variable of the other", [&] { (void)f1.restrict(a2, true); }},
        {"compose with a function of the other", [&] { (void)f1.compose(a1, f2); }},
        {"exists over a variable of the other", [&] { (void)f1.exists(b2); }},
        {"exists over a cube of the other", [&] { (void)f1.exists(vorna::Cube{b2, c2}); }},
        {"a cube of both", [&] { (void)vorna::Cube{a1, b2}; }},
        {"and_exists", [&] { (void)vorna::and_exists(f1, f2, vorna::Cube{a1}); }},
        {"rename", [&] { (void)vorna::rename(f1, {{a1, b2}}); }},
        {"make_node", [&] { (void)vorna::make_node(a2, b1, c1); }},
        {"leq", [&] { (void)vorna::leq(f1, f2); }},
    };
    const TruthTable t1 = tableOf(f1, {a1, b1, c1});
    for (const auto &[what, op] : mixed) {
        EXPECT_THROW(op(), std::invalid_argument) << what;
    }
    EXPECT_EQ(tableOf(f1, {a1, b1, c1}), t1);
    EXPECT_EQ(tableOf(f2, {a2, b2, c2}), t1);

    EXPECT_FALSE(a1 == a2);
    EXPECT_TRUE(a1 != a2);
    EXPECT_FALSE(f1 == f2);
    EXPECT_TRUE(f1 == ((a1 & b1) | c1));
    std::unordered_set<vorna::Bdd> both = {a1, f1, a2, f2};
    both.insert(f2 ^ c2 ^ c2);  // f2 again
    EXPECT_EQ(both.size(), 4u);
    for (const vorna::Bdd &f : {a1, f1, a2, f2}) EXPECT_EQ(both.count(f), 1u);
    EXPECT_EQ(both.count(b1), 0u);
    EXPECT_EQ(both.count(b2), 0u);
}

}  // namespace
