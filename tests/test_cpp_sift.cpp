// The sifting engine (vorna/sift.hpp) on diagrams built here, in its own
// Problem format, by Shannon expansion of truth tables (or of arithmetic),
// and read back node by node: every root keeps its function, the result is
// canonical and never larger, groups move as one, limits hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "random_tables.h"
#include "truth_table.h"
#include "vorna/sift.hpp"

namespace sift = vorna::detail::sift;
using vorna_test::TruthTable;

namespace {

// A function of n variables: its value for a row, bit v of the row being
// variable v (the variable at position v of the Problem).
using Function = std::function<bool(std::uint64_t)>;

// Builds canonical diagrams with complement edges in the Problem format, for
// the variable order `order` (order[level] = variable), by expanding each
// function on every row: level by level, one bit of the row at a time.
class Builder {
public:
    explicit Builder(int vars, std::vector<int> order = {}) : order_(std::move(order)) {
        if (order_.empty())
            for (int v = 0; v < vars; ++v) order_.push_back(v);
        p_.levels = vars;
        p_.nodes.push_back(sift::Node{0, 0, 0});
    }
    std::uint32_t edge(const Function &f) { return expand(f, 0, 0); }
    void root(const Function &f) { p_.roots.push_back(edge(f)); }
    sift::Problem &problem() { return p_; }
    std::size_t nodes() const { return p_.nodes.size(); }  // the terminal included

private:
    std::uint32_t expand(const Function &f, int level, std::uint64_t row) {
        if (level == p_.levels) return f(row) ? 0u : 1u;
        const std::uint64_t bit = std::uint64_t{1} << order_[static_cast<std::size_t>(level)];
        const std::uint32_t lo = expand(f, level + 1, row), hi = expand(f, level + 1, row | bit);
        return node(static_cast<std::uint32_t>(level), lo, hi);
    }
    std::uint32_t node(std::uint32_t level, std::uint32_t lo, std::uint32_t hi) {
        if (lo == hi) return lo;
        const std::uint32_t mark = hi & 1u;  // then edges are regular
        const auto key = std::make_tuple(level, lo ^ mark, hi >> 1);
        auto it = unique_.find(key);
        if (it == unique_.end()) {
            it = unique_.emplace(key, static_cast<std::uint32_t>(p_.nodes.size())).first;
            p_.nodes.push_back(sift::Node{level, lo ^ mark, hi >> 1});
        }
        return it->second << 1 | mark;
    }

    std::vector<int> order_;
    sift::Problem p_;
    std::map<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>, std::uint32_t> unique_;
};

// The value of edge e of a result for a row of the old variables.
bool evaluate(const sift::Result &r, std::uint32_t e, std::uint64_t row) {
    bool negated = (e & 1u) != 0;
    std::uint32_t n = e >> 1;
    while (n != 0) {
        const sift::Node &node = r.nodes[n];
        if ((row >> r.order[node.level]) & 1u) {
            n = node.hi;
        } else {
            negated ^= (node.lo & 1u) != 0;
            n = node.lo >> 1;
        }
    }
    return !negated;
}

// The form the result must have whatever the input: the order a
// permutation; children first and below their parents; then edges regular
// by construction, no node with equal children, no two nodes equal; every
// node reached from a root; the counts as stated.
void expectCanonical(const sift::Problem &p, const sift::Result &r) {
    std::vector<int> sorted = r.order;
    std::sort(sorted.begin(), sorted.end());
    for (int q = 0; q < p.levels; ++q) ASSERT_EQ(sorted[static_cast<std::size_t>(q)], q);
    ASSERT_EQ(r.order.size(), static_cast<std::size_t>(p.levels));
    ASSERT_FALSE(r.nodes.empty());
    EXPECT_EQ(r.nodes[0].level, static_cast<std::uint32_t>(p.levels));
    std::set<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> seen;
    for (std::size_t i = 1; i < r.nodes.size(); ++i) {
        const sift::Node &n = r.nodes[i];
        ASSERT_LT(n.lo >> 1, i);
        ASSERT_LT(n.hi, i);
        ASSERT_LT(n.level, r.nodes[n.lo >> 1].level);
        ASSERT_LT(n.level, r.nodes[n.hi].level);
        ASSERT_NE(n.lo, n.hi << 1) << "node " << i << " has equal children";
        ASSERT_TRUE(seen.emplace(n.level, n.lo, n.hi).second) << "node " << i << " is a duplicate";
    }
    std::vector<bool> reached(r.nodes.size(), false);
    ASSERT_EQ(r.roots.size(), p.roots.size());
    for (std::uint32_t e : r.roots) reached[e >> 1] = true;
    for (std::size_t i = r.nodes.size(); i-- > 1;)
        if (reached[i]) reached[r.nodes[i].lo >> 1] = reached[r.nodes[i].hi] = true;
    for (std::size_t i = 1; i < r.nodes.size(); ++i) ASSERT_TRUE(reached[i]) << "node " << i << " is unreachable";
    EXPECT_EQ(r.nodes_after, p.roots.empty() ? 0 : r.nodes.size());
    EXPECT_LE(r.nodes_after, r.nodes_before);
}

// Each root of the result against its function, on every row.
void expectFunctions(const std::vector<Function> &fs, int vars, const sift::Result &r) {
    ASSERT_EQ(r.roots.size(), fs.size());
    for (std::size_t k = 0; k < fs.size(); ++k)
        for (std::uint64_t row = 0; row < (std::uint64_t{1} << vars); ++row)
            ASSERT_EQ(evaluate(r, r.roots[k], row), fs[k](row)) << "root " << k << ", row " << row;
}

// Groups contiguous in the result, each in its inner order.
void expectGroupsKept(const sift::Problem &p, const sift::Result &r) {
    for (std::size_t q = 1; q < r.order.size(); ++q) {
        const auto prev = static_cast<std::size_t>(r.order[q - 1]), cur = static_cast<std::size_t>(r.order[q]);
        if (p.group[cur] == p.group[prev]) {
            EXPECT_EQ(cur, prev + 1) << "inner order of group " << p.group[cur];
        } else {
            EXPECT_TRUE(cur == 0 || p.group[cur - 1] != p.group[cur]) << "group " << p.group[cur] << " split";
        }
    }
}

Function ofTable(const TruthTable &t) {
    return [t](std::uint64_t row) { return t[static_cast<std::size_t>(row)]; };
}

// Random functions over a few variables, some sharing, some constant, some
// repeated and complemented, as roots of one Problem.
struct RandomCase {
    int vars;
    std::vector<Function> fs;
    Builder builder;
    explicit RandomCase(std::mt19937 &rng, int n, int roots) : vars(n), builder(n) {
        std::vector<TruthTable> tables;
        for (int k = 0; k < roots; ++k) {
            TruthTable t = vorna_test::randomTable(rng, n, vorna_test::randomDensity(rng));
            if (k > 0 && rng() % 4 == 0) t = tables[rng() % tables.size()] & t;
            if (k > 0 && rng() % 6 == 0) t = ~tables[rng() % tables.size()];
            tables.push_back(t);
            fs.push_back(ofTable(t));
            builder.root(fs.back());
        }
    }
};

sift::Result siftAndCheck(const sift::Problem &p, const std::vector<Function> &fs, const sift::Limits &l = {}) {
    const sift::Result r = sift::sift(p, l);
    expectCanonical(p, r);
    expectFunctions(fs, p.levels, r);
    return r;
}

// ---------------------------------------------------------------------------

TEST(CppSift, RandomDiagramsKeepTheirFunctionsInACanonicalSmallerForm) {
    std::mt19937 rng(7);
    for (int round = 0; round < 120; ++round) {
        const int n = 2 + round % 6;
        RandomCase c(rng, n, 1 + static_cast<int>(rng() % 5));
        sift::Limits l;
        if (round % 3 == 1) l.max_growth = std::numeric_limits<double>::infinity();
        if (round % 3 == 2) l.converge = true;
        const sift::Result r = siftAndCheck(c.builder.problem(), c.fs, l);
        EXPECT_FALSE(r.stopped);
        // The same functions built directly in the order found have as many
        // nodes: the count is the canonical size of that order.
        Builder again(n, r.order);
        for (const Function &f : c.fs) again.root(f);
        EXPECT_EQ(r.nodes_after, again.nodes()) << "round " << round;
    }
}

TEST(CppSift, NodesNoRootReachesAreDropped) {
    Builder b(4);
    const std::vector<Function> fs = {[](std::uint64_t a) { return (a & 3) == 3; }};
    (void)b.edge([](std::uint64_t a) { return ((a >> 1) ^ (a >> 3)) & 1; });  // built, then dropped
    b.root(fs[0]);
    const sift::Result r = siftAndCheck(b.problem(), fs);
    EXPECT_EQ(r.nodes_before, 3u);  // x0 and x1, and the terminal
    EXPECT_EQ(r.nodes_after, 3u);

    b.problem().roots.clear();
    const sift::Result none = sift::sift(b.problem(), {});
    EXPECT_EQ(none.nodes_before, 0u);
    EXPECT_EQ(none.nodes_after, 0u);
    ASSERT_EQ(none.nodes.size(), 1u);
}

TEST(CppSift, EdgeCases) {
    struct Case {
        const char *name;
        int vars;
        std::vector<Function> fs;
    };
    const Function one = [](std::uint64_t) { return true; }, zero = [](std::uint64_t) { return false; };
    const Function x0 = [](std::uint64_t a) { return (a & 1) != 0; };
    const Function nx0 = [](std::uint64_t a) { return (a & 1) == 0; };
    const Function xor3 = [](std::uint64_t a) { return ((a ^ a >> 1 ^ a >> 2) & 1) != 0; };
    const Function nxor3 = [&](std::uint64_t a) { return !xor3(a); };
    const std::vector<Case> cases = {
        {"no variables", 0, {one, zero, one}},
        {"only constant roots", 3, {zero, one}},
        {"one variable", 1, {x0, nx0, one}},
        {"repeated and complemented roots", 3, {xor3, nxor3, xor3, nxor3, zero}},
        {"no roots", 2, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Builder b(c.vars);
        for (const Function &f : c.fs) b.root(f);
        const sift::Result r = siftAndCheck(b.problem(), c.fs);
        EXPECT_EQ(r.nodes_after, r.nodes_before);
        for (std::size_t k = 1; k < r.roots.size(); ++k)
            for (std::size_t j = 0; j < k; ++j)
                EXPECT_EQ(r.roots[k] == r.roots[j], b.problem().roots[k] == b.problem().roots[j]);
    }
    // An empty node list stands for the terminal alone.
    sift::Problem empty;
    empty.roots = {0, 1};
    const sift::Result r = sift::sift(empty, {});
    EXPECT_EQ(r.roots, (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(r.nodes_after, 1u);
}

// The bits of a + b, for numbers of `bits` bits whose bits sit at the
// variables a[i] and b[i].
struct Arithmetic {
    int bits;
    std::vector<int> a, b;
    std::uint64_t operand(const std::vector<int> &at, std::uint64_t row) const {
        std::uint64_t v = 0;
        for (int i = 0; i < bits; ++i) v |= ((row >> at[static_cast<std::size_t>(i)]) & 1u) << i;
        return v;
    }
    std::vector<Function> sum() const {
        std::vector<Function> fs;
        for (int i = 0; i <= bits; ++i)
            fs.push_back([this, i](std::uint64_t row) { return ((operand(a, row) + operand(b, row)) >> i) & 1u; });
        return fs;
    }
};

// Variables 0 .. n-1 are a's bits, n .. 2n-1 b's: the diagrams of a sum are
// exponential in n in this order and linear when the bits interleave.
Arithmetic grouped(int n) {
    Arithmetic g{n, {}, {}};
    for (int i = 0; i < n; ++i) {
        g.a.push_back(i);
        g.b.push_back(n + i);
    }
    return g;
}

std::vector<int> interleaved(int n) {
    std::vector<int> order;  // a0 b0 a1 b1 ... as levels
    for (int i = 0; i < n; ++i) {
        order.push_back(i);
        order.push_back(n + i);
    }
    return order;
}

// Large diagrams (their records take 2 MiB and more, which the engine maps
// directly and grows by moving pages; moves of random functions make it
// grow): a random canonical diagram built level by level, each node's else
// child taken from the level below in turn so that every node has a parent,
// the top level the roots; read back on random assignments against the
// input read the same way.
TEST(CppSift, LargeDiagramsKeepTheirFunctions) {
    const int levels = 16, perLevel = 12000;
    std::mt19937 rng(5);
    sift::Problem p;
    p.levels = levels;
    p.nodes.push_back(sift::Node{0, 0, 0});
    std::set<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> made;
    std::uint32_t first = 0, last = 1;  // the level below: nodes first .. last - 1 (at first the terminal)
    for (int level = levels - 1; level >= 0; --level) {
        const auto below = static_cast<std::uint32_t>(p.nodes.size());
        for (int k = 0; k < perLevel; ++k) {
            const std::uint32_t lo = (first + static_cast<std::uint32_t>(k) % (last - first)) << 1 | (rng() & 1u);
            const auto hi = static_cast<std::uint32_t>(rng() % below);
            const auto l = static_cast<std::uint32_t>(level);
            if (lo != hi << 1 && made.emplace(l, lo, hi).second) p.nodes.push_back(sift::Node{l, lo, hi});
        }
        first = below;
        last = static_cast<std::uint32_t>(p.nodes.size());
    }
    for (std::uint32_t n = first; n < last; ++n) p.roots.push_back(n << 1 | (n & 1u));
    auto before = [&](std::uint32_t e, std::uint64_t row) {
        bool negated = (e & 1u) != 0;
        for (std::uint32_t n = e >> 1; n != 0;) {
            const sift::Node &node = p.nodes[n];
            if ((row >> node.level) & 1u) {
                n = node.hi;
            } else {
                negated ^= (node.lo & 1u) != 0;
                n = node.lo >> 1;
            }
        }
        return !negated;
    };
    const sift::Result r = sift::sift(p, {});
    ASSERT_GT(r.nodes_before * 20, std::size_t{1} << 21);  // 20-byte records
    expectCanonical(p, r);
    for (int k = 0; k < 300; ++k) {
        const std::size_t root = rng() % p.roots.size();
        for (int t = 0; t < 500; ++t) {
            const std::uint64_t row = rng();
            ASSERT_EQ(evaluate(r, r.roots[root], row), before(p.roots[root], row)) << "root " << root;
        }
    }
}

// The carry out of a + b: 2^(n+1) - 1 nodes with all of a before all of b
// (the terminal included), 3n interleaved.  All the sum's bits: sifting
// interleaves them too, the least significant pair on top, as the
// interleaved build has them.
TEST(CppSift, AGroupedAdderFindsTheInterleavedOrder) {
    for (int n : {4, 6, 8}) {
        SCOPED_TRACE("bits " + std::to_string(n));
        const Arithmetic g = grouped(n);
        const std::vector<Function> sum = g.sum();
        Builder carry(2 * n), all(2 * n), interleavedAll(2 * n, interleaved(n));
        carry.root(sum.back());
        for (const Function &f : sum) {
            all.root(f);
            interleavedAll.root(f);
        }
        const sift::Result c = siftAndCheck(carry.problem(), {sum.back()});
        EXPECT_EQ(c.nodes_before, (std::size_t{1} << (n + 1)) - 1);
        EXPECT_EQ(c.nodes_after, static_cast<std::size_t>(3 * n));
        const sift::Result r = siftAndCheck(all.problem(), sum);
        EXPECT_EQ(r.nodes_after, interleavedAll.nodes());
        EXPECT_EQ(r.order, interleaved(n));
    }
}

TEST(CppSift, TheSamePositionsAsAGroupEachMoveAsOne) {
    // A grouped adder whose bits are grouped in pairs (a0 a1), (a2 a3), ...,
    // (b0 b1), ...: the pairs cannot split, yet interleaved pairwise the
    // diagrams are small again.
    const int n = 6;
    const Arithmetic g = grouped(n);
    const std::vector<Function> fs = g.sum();
    std::vector<int> pairwise;  // a0 a1 b0 b1 a2 a3 b2 b3 ...
    for (int i = 0; i < n; i += 2)
        for (int v : {i, i + 1, n + i, n + i + 1}) pairwise.push_back(v);
    Builder b(2 * n), best(2 * n, pairwise);
    for (const Function &f : fs) {
        b.root(f);
        best.root(f);
    }
    sift::Problem &p = b.problem();
    for (int v = 0; v < 2 * n; ++v) p.group.push_back(v / 2);
    const sift::Result r = siftAndCheck(p, fs);
    expectGroupsKept(p, r);
    EXPECT_LE(r.nodes_after, best.nodes());

    // Random groupings of random functions.
    std::mt19937 rng(11);
    for (int round = 0; round < 60; ++round) {
        RandomCase c(rng, 3 + round % 5, 3);
        sift::Problem &q = c.builder.problem();
        int id = 100;
        for (int v = 0; v < q.levels; ++v) {
            if (v == 0 || rng() % 2 == 0) id -= 7;  // ids need not be in order
            q.group.push_back(id);
        }
        const sift::Result rr = siftAndCheck(q, c.fs);
        expectGroupsKept(q, rr);
    }
}

// ---------------------------------------------------------------------------
// Limits

TEST(CppSift, LimitsOnSwapsGrowthAndTimeHoldAndKeepTheFunctions) {
    const Arithmetic g = grouped(5);
    const std::vector<Function> fs = g.sum();
    Builder b(10);
    for (const Function &f : fs) b.root(f);
    sift::Problem &p = b.problem();
    // A move of a group of two past another costs four swaps, and as many
    // to come back.
    for (int groupSize : {1, 2}) {
        p.group.clear();
        for (int v = 0; v < 10; ++v) p.group.push_back(v / groupSize);
        const sift::Result free = siftAndCheck(p, fs);
        ASSERT_GT(free.swaps, 16);
        for (long cap : {1L, 2L, 5L, 9L, free.swaps / 2, free.swaps - 1}) {
            SCOPED_TRACE("groups of " + std::to_string(groupSize) + ", max_swaps " + std::to_string(cap));
            sift::Limits l;
            l.max_swaps = cap;
            const sift::Result r = siftAndCheck(p, fs, l);
            expectGroupsKept(p, r);
            EXPECT_LE(r.swaps, cap);
            EXPECT_TRUE(r.stopped);
        }
    }
    p.group.clear();
    const sift::Result free = siftAndCheck(p, fs);
    // No growth allowed: every leg ends at the first step that grows.
    sift::Limits flat;
    flat.max_growth = 1;
    const sift::Result r = siftAndCheck(p, fs, flat);
    EXPECT_FALSE(r.stopped);
    EXPECT_LE(r.swaps, free.swaps);

    sift::Limits quick;
    quick.max_seconds = 1e-9;
    const sift::Result q = siftAndCheck(p, fs, quick);
    EXPECT_TRUE(q.stopped);
    EXPECT_EQ(q.swaps, 0);
    EXPECT_EQ(q.nodes_after, q.nodes_before);
}

TEST(CppSift, AMemoryLimitIsKeptOrRefusedWithAnError) {
    const Arithmetic g = grouped(6);
    const std::vector<Function> fs = g.sum();
    // The variables alone, and in groups of three, whose moves are three
    // swaps each: a limit can refuse the second or third, and the first
    // ones are undone.
    for (int groupSize : {1, 3}) {
        SCOPED_TRACE("groups of " + std::to_string(groupSize));
        Builder b(12);
        for (const Function &f : fs) b.root(f);
        sift::Problem &p = b.problem();
        for (int v = 0; v < 12; ++v) p.group.push_back(v / groupSize);
        const sift::Result free = siftAndCheck(p, fs);
        // Below what the copy needs: an error, and nothing else happens.
        // From there on every limit is kept, the moves that would not fit
        // refused and the others made.
        std::size_t refused = 0, kept = 0;
        for (std::size_t bytes = 1024; bytes < free.peak_bytes + 4096; bytes += bytes / 128) {
            SCOPED_TRACE("max_bytes " + std::to_string(bytes));
            sift::Limits l;
            l.max_bytes = bytes;
            try {
                const sift::Result r = siftAndCheck(p, fs, l);
                expectGroupsKept(p, r);
                EXPECT_LE(r.peak_bytes, bytes);
                if (r.stopped && r.swaps > 0) ++kept;
            } catch (const vorna::memory_limit_error &e) {
                EXPECT_EQ(kept, 0u) << "refused after a smaller limit was kept";
                EXPECT_EQ(std::string(e.what()).rfind("vorna: sift: the diagrams' copy needs ", 0), 0u) << e.what();
                ++refused;
            }
        }
        EXPECT_GT(refused, 0u);
        EXPECT_GT(kept, 0u);
    }
}

// ---------------------------------------------------------------------------
// Bad input

TEST(CppSift, BadInputIsRefusedWithWhatIsWrong) {
    auto x0x1 = [] {  // x0 & x1: node 1 = x1, node 2 = x0 ? x1 : false
        sift::Problem p;
        p.levels = 2;
        p.nodes = {{0, 0, 0}, {1, 1, 0}, {0, 1, 1}};
        p.roots = {4};
        return p;
    };
    struct Case {
        const char *complaint;
        std::function<void(sift::Problem &)> spoil;
    };
    const std::vector<Case> cases = {
        {"levels must not be negative", [](sift::Problem &p) { p.levels = -1; }},
        {"node 2: level 2 is not below levels (2)", [](sift::Problem &p) { p.nodes[2].level = 2; }},
        {"node 1: a child does not come before it", [](sift::Problem &p) { p.nodes[1].hi = 2; }},
        {"node 2: both children are the same edge", [](sift::Problem &p) { p.nodes[2].lo = 2; }},
        {"node 2: a child's level is not below its own", [](sift::Problem &p) { p.nodes[2].level = 1; }},
        {"two nodes of level 1 are equal", [](sift::Problem &p) {
             p.nodes.push_back({1, 1, 0});
             p.roots.push_back(6);
         }},
        {"root 1 names node 3, past the last node", [](sift::Problem &p) { p.roots.push_back(7); }},
        {"group has 1 entries for 2 levels", [](sift::Problem &p) { p.group = {0}; }},
        {"the positions of group 5 are not contiguous", [](sift::Problem &p) {
             p.levels = 3;
             p.group = {5, 6, 5};
         }},
    };
    for (const Case &c : cases) {
        sift::Problem p = x0x1();
        c.spoil(p);
        try {
            (void)sift::sift(p, {});
            ADD_FAILURE() << "accepted: " << c.complaint;
        } catch (const std::invalid_argument &e) {
            EXPECT_NE(std::string(e.what()).find(std::string("vorna: sift: ") + c.complaint), std::string::npos)
                << e.what();
        }
    }
    const sift::Problem p = x0x1();
    for (const sift::Limits &l : {sift::Limits{0.5, 0, 0, false, 0}, sift::Limits{std::nan(""), 0, 0, false, 0},
                                  sift::Limits{1.2, -1, 0, false, 0}, sift::Limits{1.2, 0, -1, false, 0}})
        EXPECT_THROW((void)sift::sift(p, l), std::invalid_argument);
}

}  // namespace
