// Sifting in place (Session::reorder, vorna/sift.hpp) through the public
// interface: every handle keeps its function, its hash and its node, the
// diagrams stay canonical and are never larger, dead nodes are gone
// afterwards, groups move as one, the bounds hold and bad ones change
// nothing, and a sift under a memory limit close to the diagrams' own
// storage completes within it.  Functions are read back from the store
// (truth_table.h) and compared with truth tables or arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "random_tables.h"
#include "truth_table.h"
#include "adders.h"
#include "vorna.hpp"

using vorna_test::StoredDiagram;
using vorna_test::TruthTable;

namespace {

std::vector<vorna::Bdd> variables(vorna::Session &s, int n, const std::string &prefix) {
    std::vector<vorna::Bdd> x;
    for (int i = 0; i < n; ++i) x.push_back(s.var(prefix + std::to_string(i)));
    return x;
}

// What a sift must leave as it found it: each handle's function (by its
// table over x), hash and node.
struct Held {
    std::vector<vorna::Bdd> fs;
    std::vector<TruthTable> tables;
    std::vector<std::size_t> hashes;
    std::vector<std::uint32_t> ids;

    Held(std::vector<vorna::Bdd> functions, const std::vector<vorna::Bdd> &x) : fs(std::move(functions)) {
        for (const vorna::Bdd &f : fs) {
            tables.push_back(vorna_test::tableOver(f, x));
            hashes.push_back(f.hash());
            ids.push_back(f.node_id());
        }
    }
    void expectKept(const std::vector<vorna::Bdd> &x) const {
        for (std::size_t i = 0; i < fs.size(); ++i) {
            ASSERT_EQ(vorna_test::tableOver(fs[i], x), tables[i]) << "function " << i;
            EXPECT_EQ(fs[i].hash(), hashes[i]) << "function " << i;
            EXPECT_EQ(fs[i].node_id(), ids[i]) << "function " << i;
        }
        EXPECT_EQ(StoredDiagram(fs).defect(), "");
    }
    std::size_t nodes() const { return StoredDiagram(fs).size(); }
    // What sifting makes smaller: everything held, the variables' own
    // handles among it.
    std::size_t nodesWith(const std::vector<vorna::Bdd> &x) const {
        std::vector<vorna::Bdd> all = x;
        all.insert(all.end(), fs.begin(), fs.end());
        return StoredDiagram(all).size();
    }
};

// The names of the variables, sorted: the same set before and after.
std::vector<std::string> sortedNames(const vorna::Session &s) {
    std::vector<std::string> names = s.var_names();
    std::sort(names.begin(), names.end());
    return names;
}

// Random functions over n variables, some sharing, some constant, some
// repeated and complemented.
std::vector<TruthTable> randomTables(std::mt19937 &rng, int n, int count) {
    std::vector<TruthTable> tables;
    for (int k = 0; k < count; ++k) {
        TruthTable t = vorna_test::randomTable(rng, n, vorna_test::randomDensity(rng));
        if (k > 0 && rng() % 4 == 0) t = tables[rng() % tables.size()] & t;
        if (k > 0 && rng() % 6 == 0) t = ~tables[rng() % tables.size()];
        tables.push_back(t);
    }
    return tables;
}

// Every handle keeps its function, hash and node; the diagrams held (the
// variables' own handles among them) are never larger, and they are the canonical diagrams of the order found: the same
// tables built anew in a session with that order have as many nodes.  The
// sift collects first, so that afterwards the store holds exactly the
// nodes of what is held.
TEST(CppSift, RandomFunctionsKeepTheirFunctionsAndShrinkToTheCanonicalSize) {
    std::mt19937 rng(7);
    for (int round = 0; round < 120; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int n = 2 + round % 6;
        vorna::Session s;
        const std::vector<vorna::Bdd> x = variables(s, n, "x");
        const std::vector<TruthTable> tables = randomTables(rng, n, 1 + static_cast<int>(rng() % 5));
        std::vector<vorna::Bdd> fs;
        for (const TruthTable &t : tables) fs.push_back(vorna_test::fromTable(t, x));
        const Held held(fs, x);
        const std::size_t before = held.nodesWith(x);
        const std::vector<std::string> names = sortedNames(s);
        vorna::ReorderOptions o;
        if (round % 3 == 1) o.max_growth = std::numeric_limits<double>::infinity();
        if (round % 3 == 2) o.converge = true;
        const std::vector<std::string> orderBefore = s.var_names();
        const bool changed = s.reorder(o);
        EXPECT_EQ(changed, s.var_names() != orderBefore);
        held.expectKept(x);
        EXPECT_EQ(sortedNames(s), names);
        EXPECT_LE(held.nodesWith(x), before);
        std::vector<vorna::Bdd> everything = x;
        everything.insert(everything.end(), fs.begin(), fs.end());
        EXPECT_EQ(static_cast<std::size_t>(s.nodes()), StoredDiagram(everything).size());

        vorna::Session again;
        for (const std::string &name : s.var_names()) (void)again.var(name);
        std::vector<vorna::Bdd> y;
        for (int i = 0; i < n; ++i) y.push_back(*again.find("x" + std::to_string(i)));
        std::vector<vorna::Bdd> gs;
        for (const TruthTable &t : tables) gs.push_back(vorna_test::fromTable(t, y));
        EXPECT_EQ(StoredDiagram(gs).size(), held.nodes());
    }
}

TEST(CppSift, EdgeCases) {
    struct Case {
        const char *name;
        int vars;
        std::vector<TruthTable> tables;
    };
    const TruthTable xor3 = TruthTable::variable(3, 0) ^ TruthTable::variable(3, 1) ^ TruthTable::variable(3, 2);
    const std::vector<Case> cases = {
        {"no variables", 0, {TruthTable(0, true), TruthTable(0, false)}},
        {"only constants held", 3, {TruthTable(3, false), TruthTable(3, true)}},
        {"one variable", 1, {TruthTable::variable(1, 0), ~TruthTable::variable(1, 0)}},
        {"repeated and complemented", 3, {xor3, ~xor3, xor3, ~xor3, TruthTable(3, false)}},
        {"nothing held but the variables", 4, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vorna::Session s;
        const std::vector<vorna::Bdd> x = variables(s, c.vars, "x");
        std::vector<vorna::Bdd> fs;
        for (const TruthTable &t : c.tables)
            fs.push_back(c.vars == 0 ? (t[0] ? s.one() : s.zero()) : vorna_test::fromTable(t, x));
        const Held held(fs, x);
        const std::size_t before = held.nodes();
        (void)s.reorder();
        held.expectKept(x);
        EXPECT_EQ(held.nodes(), before);
        for (std::size_t k = 0; k < fs.size(); ++k)
            for (std::size_t j = 0; j < k; ++j) EXPECT_EQ(fs[k] == fs[j], c.tables[k] == c.tables[j]);
    }
}

using vorna_test::adder;

// The adder's outputs against arithmetic on random operands, read from the
// store at the variables' positions now.
void expectAdds(const vorna::Session &s, const std::vector<vorna::Bdd> &a, const std::vector<vorna::Bdd> &b,
                const std::vector<vorna::Bdd> &out, unsigned seed) {
    std::mt19937 rng(seed);
    const int n = static_cast<int>(a.size());
    const StoredDiagram d(out);
    for (int trial = 0; trial < 100; ++trial) {
        const std::uint64_t x = rng() & ((1u << n) - 1), y = rng() & ((1u << n) - 1), sum = x + y;
        const std::vector<bool> values = vorna_test::adderValues(s, a, b, x, y);
        for (int i = 0; i <= n; ++i)
            ASSERT_EQ(d.value(values, static_cast<std::size_t>(i)), (sum >> i & 1) != 0) << "bit " << i << ", trial " << trial;
    }
}

// The carry out of a + b: 2^(n+1) - 1 nodes with all of a before all of b
// (the terminal included), 3n interleaved.  With all the sum's bits,
// sifting interleaves the operands too, and the diagrams are those of the
// interleaved build.
TEST(CppSift, AGroupedAdderFindsTheInterleavedOrder) {
    for (int n : {4, 6, 8}) {
        SCOPED_TRACE("bits " + std::to_string(n));
        vorna::Session s;
        const std::vector<vorna::Bdd> a = variables(s, n, "a"), b = variables(s, n, "b");
        const std::vector<vorna::Bdd> sum = adder(s, a, b);
        {
            vorna::Session c;
            const std::vector<vorna::Bdd> ca = variables(c, n, "a"), cb = variables(c, n, "b");
            const vorna::Bdd carry = adder(c, ca, cb).back();
            EXPECT_EQ(StoredDiagram(carry).size(), (std::size_t{1} << (n + 1)) - 1);
            (void)c.reorder();
            EXPECT_EQ(StoredDiagram(carry).size(), static_cast<std::size_t>(3 * n));
        }
        vorna::Session interleaved;
        std::vector<vorna::Bdd> ia, ib;
        for (int i = 0; i < n; ++i) {
            ia.push_back(interleaved.var("a" + std::to_string(i)));
            ib.push_back(interleaved.var("b" + std::to_string(i)));
        }
        const std::size_t best = StoredDiagram(adder(interleaved, ia, ib)).size();
        EXPECT_TRUE(s.reorder());
        EXPECT_EQ(StoredDiagram(sum).size(), best);
        // a_i and b_i are symmetric in every bit of the sum: each pair
        // stands together, in the order of the bits, in either order itself.
        std::vector<std::string> pairs;
        for (const std::string &name : s.var_names()) pairs.push_back(name.substr(1));
        std::vector<std::string> want;
        for (int i = 0; i < n; ++i) want.insert(want.end(), 2, std::to_string(i));
        EXPECT_EQ(pairs, want) << ::testing::PrintToString(s.var_names());
        expectAdds(s, a, b, sum, 1);
    }
}

// A random canonical diagram of some 190,000 nodes (its records several
// huge pages, which grow in place while a swap takes room), built level by
// level with make_node: each node's else child taken from the level below
// in turn, so that every node has a parent, its then child from anywhere
// below; the top level's nodes are the roots.  Sampled roots keep their
// values (read from the store, by variable), nodes and hashes.
TEST(CppSift, LargeDiagramsKeepTheirFunctions) {
    constexpr int kLevels = 16, kPerLevel = 12000;
    vorna::Session s;
    const std::vector<vorna::Bdd> x = variables(s, kLevels, "x");
    std::mt19937 rng(5);
    std::vector<vorna::Bdd> all{s.one()}, below{s.one()}, level;
    for (int l = kLevels - 1; l >= 0; --l) {
        level.clear();
        for (int k = 0; k < kPerLevel; ++k) {
            const vorna::Bdd &lo = below[static_cast<std::size_t>(k) % below.size()];
            level.push_back(vorna::make_node(x[static_cast<std::size_t>(l)], rng() & 1u ? ~lo : lo, all[rng() % all.size()]));
        }
        all.insert(all.end(), level.begin(), level.end());
        below = level;
    }
    ASSERT_GT(s.statistics().node_bytes, std::size_t{1} << 21);
    std::vector<vorna::Bdd> roots;
    for (int k = 0; k < 300; ++k) roots.push_back(level[rng() % level.size()]);
    std::vector<std::vector<bool>> rows;  // by variable number
    for (int t = 0; t < 200; ++t) {
        std::vector<bool> row(kLevels);
        for (int i = 0; i < kLevels; ++i) row[static_cast<std::size_t>(i)] = (rng() & 1u) != 0;
        rows.push_back(row);
    }
    auto values = [&] {
        std::vector<bool> out;
        const StoredDiagram d(roots);
        for (const std::vector<bool> &row : rows) {
            std::vector<bool> byPosition(kLevels);
            for (int i = 0; i < kLevels; ++i)
                byPosition[static_cast<std::size_t>(s.position(x[static_cast<std::size_t>(i)]))] = row[static_cast<std::size_t>(i)];
            for (std::size_t k = 0; k < roots.size(); ++k) out.push_back(d.value(byPosition, k));
        }
        return out;
    };
    const std::vector<bool> before = values();
    std::vector<std::uint32_t> ids;
    std::vector<std::size_t> hashes;
    for (const vorna::Bdd &r : roots) {
        ids.push_back(r.node_id());
        hashes.push_back(r.hash());
    }
    all.clear();
    below.clear();
    (void)s.reorder();
    EXPECT_EQ(values(), before);
    for (std::size_t k = 0; k < roots.size(); ++k) {
        EXPECT_EQ(roots[k].node_id(), ids[k]);
        EXPECT_EQ(roots[k].hash(), hashes[k]);
    }
    EXPECT_EQ(StoredDiagram(level).defect(), "");
}

// Groups move as blocks and keep their inner order: a grouped adder whose
// bits are grouped in pairs (a0 a1), (a2 a3), ..., (b0 b1), ... cannot
// split a pair, yet interleaved pairwise the diagrams are small again; and
// random groupings of random functions.
void expectGroupsKept(const vorna::Session &s) {
    for (const std::vector<vorna::Bdd> &g : s.groups())
        for (std::size_t i = 1; i < g.size(); ++i) EXPECT_EQ(s.position(g[i]), s.position(g[i - 1]) + 1);
}

TEST(CppSift, GroupsMoveAsOne) {
    constexpr int n = 6;
    {
        vorna::Session s;
        const std::vector<vorna::Bdd> a = variables(s, n, "a"), b = variables(s, n, "b");
        for (int i = 0; i < n; i += 2) {
            s.group({a[static_cast<std::size_t>(i)], a[static_cast<std::size_t>(i + 1)]});
            s.group({b[static_cast<std::size_t>(i)], b[static_cast<std::size_t>(i + 1)]});
        }
        const std::vector<vorna::Bdd> sum = adder(s, a, b);
        vorna::Session pairwise;  // a0 a1 b0 b1 a2 a3 b2 b3 ...
        std::vector<vorna::Bdd> pa(n), pb(n);
        for (int i = 0; i < n; i += 2) {
            for (int k = i; k < i + 2; ++k) pa[static_cast<std::size_t>(k)] = pairwise.var("a" + std::to_string(k));
            for (int k = i; k < i + 2; ++k) pb[static_cast<std::size_t>(k)] = pairwise.var("b" + std::to_string(k));
        }
        const std::size_t best = StoredDiagram(adder(pairwise, pa, pb)).size();
        (void)s.reorder();
        expectGroupsKept(s);
        EXPECT_LE(StoredDiagram(sum).size(), best);
        expectAdds(s, a, b, sum, 2);
    }
    std::mt19937 rng(11);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int vars = 3 + round % 5;
        vorna::Session s;
        const std::vector<vorna::Bdd> x = variables(s, vars, "x");
        std::vector<vorna::Bdd> fs;
        for (const TruthTable &t : randomTables(rng, vars, 3)) fs.push_back(vorna_test::fromTable(t, x));
        for (int v = 0; v + 1 < vars;) {
            const int len = 1 + static_cast<int>(rng() % 3);
            std::vector<vorna::Bdd> g;
            for (int k = v; k < std::min(vars, v + len); ++k) g.push_back(x[static_cast<std::size_t>(k)]);
            s.group(g);
            v += len;
        }
        const Held held(fs, x);
        const std::size_t before = held.nodesWith(x);
        (void)s.reorder();
        expectGroupsKept(s);
        held.expectKept(x);
        EXPECT_LE(held.nodesWith(x), before);
    }
}

// ---------------------------------------------------------------------------
// Bounds

// A grouped 5-bit adder in a session of its own, its variables alone or in
// groups of two (whose moves cost four swaps, and as many back).
struct AdderSession {
    vorna::Session s;
    std::vector<vorna::Bdd> a, b, sum;
    std::vector<vorna::Bdd> all;
    explicit AdderSession(int groupSize) {
        a = variables(s, 5, "a");
        b = variables(s, 5, "b");
        all = a;
        all.insert(all.end(), b.begin(), b.end());
        if (groupSize > 1)
            for (std::size_t v = 0; v < all.size(); v += 2) s.group({all[v], all[v + 1]});
        sum = adder(s, a, b);
    }
    long sift(const vorna::ReorderOptions &o) {
        const long before = s.statistics().reorder_swaps;
        (void)s.reorder(o);
        return s.statistics().reorder_swaps - before;
    }
};

TEST(CppSift, BoundsOnSwapsGrowthAndTimeHoldAndKeepTheFunctions) {
    for (int groupSize : {1, 2}) {
        long free = 0;
        {
            AdderSession free_(groupSize);
            free = free_.sift(vorna::ReorderOptions());
        }
        ASSERT_GT(free, 16);
        for (long cap : {1L, 2L, 5L, 9L, free / 2, free - 1}) {
            SCOPED_TRACE("groups of " + std::to_string(groupSize) + ", max_swaps " + std::to_string(cap));
            AdderSession c(groupSize);
            const Held held(c.sum, c.all);
            const std::size_t before = held.nodesWith(c.all);
            vorna::ReorderOptions o;
            o.max_swaps = cap;
            EXPECT_LE(c.sift(o), cap);
            held.expectKept(c.all);
            expectGroupsKept(c.s);
            EXPECT_LE(held.nodesWith(c.all), before);
        }
    }
    long free = 0;
    {
        AdderSession c(1);
        free = c.sift(vorna::ReorderOptions());
    }
    {
        // No growth allowed: every leg ends at the first step that grows.
        AdderSession c(1);
        const Held held(c.sum, c.all);
        vorna::ReorderOptions flat;
        flat.max_growth = 1;
        EXPECT_LE(c.sift(flat), free);
        held.expectKept(c.all);
    }
    {
        // No time: no move starts, and the order stays.
        AdderSession c(1);
        const Held held(c.sum, c.all);
        const std::vector<std::string> order = c.s.var_names();
        vorna::ReorderOptions quick;
        quick.max_seconds = 1e-9;
        EXPECT_EQ(c.sift(quick), 0);
        EXPECT_EQ(c.s.var_names(), order);
        held.expectKept(c.all);
    }
}

// Bad bounds throw std::invalid_argument, from reorder and from the
// automatic options alike, with nothing changed: not the order, not a
// node, not the automatic options, not the count of reorderings.
TEST(CppSift, BadBoundsThrowAndChangeNothing) {
    AdderSession c(1);
    const Held held(c.sum, c.all);
    vorna::ReorderOptions autoOptions;
    autoOptions.max_growth = 1.5;
    autoOptions.max_swaps = 77;
    c.s.set_automatic_reorder_options(autoOptions);
    const std::vector<std::string> order = c.s.var_names();
    const vorna::SessionStatistics before = c.s.statistics();
    auto with = [](auto set) {
        vorna::ReorderOptions o;
        set(o);
        return o;
    };
    const vorna::ReorderOptions bad[] = {
        with([](vorna::ReorderOptions &o) { o.max_growth = 0.5; }),
        with([](vorna::ReorderOptions &o) { o.max_growth = std::nan(""); }),
        with([](vorna::ReorderOptions &o) { o.max_swaps = -1; }),
        with([](vorna::ReorderOptions &o) { o.max_seconds = -1; }),
        with([](vorna::ReorderOptions &o) { o.max_seconds = std::nan(""); }),
    };
    for (const vorna::ReorderOptions &o : bad) {
        EXPECT_THROW((void)c.s.reorder(o), std::invalid_argument);
        EXPECT_THROW(c.s.set_automatic_reorder_options(o), std::invalid_argument);
    }
    const vorna::SessionStatistics after = c.s.statistics();
    EXPECT_EQ(c.s.var_names(), order);
    EXPECT_EQ(after.reorderings, before.reorderings);
    EXPECT_EQ(after.reorder_swaps, before.reorder_swaps);
    EXPECT_EQ(after.nodes, before.nodes);
    EXPECT_EQ(after.collections, before.collections);
    EXPECT_EQ(c.s.automatic_reorder_options().max_growth, 1.5);
    EXPECT_EQ(c.s.automatic_reorder_options().max_swaps, 77);
    held.expectKept(c.all);
}

// ---------------------------------------------------------------------------
// Memory

// The diagrams of d rebuilt node by node in s (make_node alone, so that no
// garbage is made): the variables first, in the order of `names`.
std::vector<vorna::Bdd> rebuilt(vorna::Session &s, const StoredDiagram &d, const std::vector<std::string> &names) {
    for (const std::string &name : names) (void)s.var(name);
    std::vector<vorna::Bdd> built{s.one()};
    for (std::size_t i = 1; i < d.nodes().size(); ++i) {
        const StoredDiagram::Node &n = d.nodes()[i];
        const vorna::Bdd lo = n.loNegated ? ~built[n.lo] : built[n.lo];
        built.push_back(vorna::make_node(*s.find(n.name), lo, built[n.hi]));
    }
    std::vector<vorna::Bdd> roots;
    for (const StoredDiagram::Edge &e : d.roots()) roots.push_back(e.negated ? ~built[e.node] : built[e.node]);
    return roots;
}

// A grouped 13-bit adder (some ten thousand nodes), rebuilt in a session
// whose memory limit is 1.3 times what the same diagrams take in the store
// (node_bytes after a collection, measured in a session without a limit
// built the same way; the limited session's tables may be smaller):
// the sift completes, storage stays within the limit throughout (the most
// it held beyond its start, sift_peak_bytes, included), it swaps, the
// diagrams do not grow and keep their functions.
TEST(CppSift, ASiftUnderAMemoryLimitOfAThirdMoreThanTheDiagramsCompletesWithinIt) {
    constexpr int kBits = 13;
    std::vector<std::string> names;
    std::unique_ptr<StoredDiagram> shape;
    {
        vorna::Session source;
        const std::vector<vorna::Bdd> a = variables(source, kBits, "a"), b = variables(source, kBits, "b");
        const std::vector<vorna::Bdd> sum = adder(source, a, b);
        names = source.var_names();
        shape = std::make_unique<StoredDiagram>(sum);
    }
    ASSERT_GT(shape->size(), 10000u);
    std::size_t nodeBytes = 0;
    {
        vorna::Session measure;
        const std::vector<vorna::Bdd> sum = rebuilt(measure, *shape, names);
        measure.collect();
        nodeBytes = measure.statistics().node_bytes;
    }
    vorna::Options o;
    o.memory_limit = nodeBytes * 13 / 10;
    vorna::Session s(o);
    const std::vector<vorna::Bdd> sum = rebuilt(s, *shape, names);
    std::vector<vorna::Bdd> a, b;
    for (int i = 0; i < kBits; ++i) {
        a.push_back(*s.find("a" + std::to_string(i)));
        b.push_back(*s.find("b" + std::to_string(i)));
    }
    s.collect();
    const vorna::SessionStatistics before = s.statistics();
    ASSERT_LE(before.node_bytes, nodeBytes);  // tables grown under the limit may be smaller
    ASSERT_LE(before.storage_bytes, o.memory_limit);
    const std::size_t nodes = StoredDiagram(sum).size();
    std::vector<std::uint32_t> ids;
    for (const vorna::Bdd &f : sum) ids.push_back(f.node_id());

    ASSERT_NO_THROW((void)s.reorder());
    const vorna::SessionStatistics after = s.statistics();
    EXPECT_GT(after.reorder_swaps, before.reorder_swaps);
    EXPECT_LE(after.storage_bytes, o.memory_limit);
    EXPECT_GT(after.sift_peak_bytes, 0u);
    EXPECT_LE(before.storage_bytes + after.sift_peak_bytes, o.memory_limit);
    EXPECT_LE(StoredDiagram(sum).size(), nodes);
    for (std::size_t i = 0; i < sum.size(); ++i) EXPECT_EQ(sum[i].node_id(), ids[i]);
    EXPECT_EQ(StoredDiagram(sum).defect(), "");
    expectAdds(s, a, b, sum, 3);
}

// What a sift held beyond the store it started with is reported, and is
// sensible: nothing before any sift; after one that swaps, more than
// nothing and less than the store itself (a swap needs records for the
// nodes of one level at most, and the sifter's arrays are small).
TEST(CppSift, TheSiftsPeakIsReported) {
    vorna::Session s;
    const std::vector<vorna::Bdd> a = variables(s, 10, "a"), b = variables(s, 10, "b");
    const std::vector<vorna::Bdd> sum = adder(s, a, b);
    EXPECT_EQ(s.statistics().sift_peak_bytes, 0u);
    const std::size_t store = s.statistics().node_bytes;
    (void)s.reorder();
    const vorna::SessionStatistics st = s.statistics();
    EXPECT_GT(st.reorder_swaps, 0);
    EXPECT_GT(st.sift_peak_bytes, 0u);
    EXPECT_LT(st.sift_peak_bytes, store);
}

}  // namespace
