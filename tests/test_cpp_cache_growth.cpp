// The operation cache grows inside one long operation, on what the
// operation costs: a conjunction whose result's nodes all exist already
// makes no node, so nothing grows the records (and the cache with them),
// and yet it misses the cache again and again on pairs it has met before
// when the cache holds fewer pairs than the operation meets.  The hook
// reads statistics() at the operation's safe points (reading statistics
// there is allowed) and must see the cache grow while the operation runs.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "truth_table.h"
#include "vorna.hpp"

namespace {

// A sum of products of random literals over n variables, kept as its
// products so that it can be evaluated without the library.
struct Dnf {
    std::vector<std::vector<std::pair<int, bool>>> products;

    bool value(const std::vector<bool> &x) const {
        for (const auto &p : products) {
            bool all = true;
            for (const auto &[v, positive] : p) all = all && x[static_cast<std::size_t>(v)] == positive;
            if (all) return true;
        }
        return false;
    }
    vorna::Bdd build(vorna::Session &s, const std::vector<vorna::Bdd> &x) const {
        vorna::Bdd f = s.zero();
        for (const auto &p : products) {
            vorna::Bdd term = s.one();
            for (const auto &[v, positive] : p) term &= positive ? x[static_cast<std::size_t>(v)] : ~x[static_cast<std::size_t>(v)];
            f |= term;
        }
        return f;
    }
};

Dnf randomDnf(std::mt19937 &rng, int vars, int products, int literals) {
    Dnf d;
    for (int t = 0; t < products; ++t) {
        d.products.emplace_back();
        for (int k = 0; k < literals; ++k)
            d.products.back().emplace_back(static_cast<int>(rng() % static_cast<unsigned>(vars)), (rng() & 1u) != 0);
    }
    return d;
}

// Two sums of 100 products of six literals over 22 variables, about 150,000
// nodes with their conjunction, written by a session of their own.  A
// fresh session loads the three, so that its cache is sized for what it
// holds and holds nothing, and conjoins the two again: the conjunction's
// nodes are there, and it meets several times more pairs than the cache
// starts with, many of them more than once.
TEST(CppCacheGrowth, TheCacheGrowsInsideOneOperation) {
    constexpr int kVars = 22;
    std::mt19937 rng(1);
    const Dnf df = randomDnf(rng, kVars, 100, 6), dg = randomDnf(rng, kVars, 100, 6);
    std::string file;
    {
        vorna::Session s;
        std::vector<vorna::Bdd> x;
        for (int i = 0; i < kVars; ++i) x.push_back(s.var("x" + std::to_string(i)));
        const vorna::Bdd f = df.build(s, x), g = dg.build(s, x);
        std::ostringstream out;
        vorna::save(out, {{"f", f}, {"g", g}, {"f&g", f & g}});
        file = out.str();
    }
    vorna::Session s;
    std::istringstream in(file);
    const std::vector<std::pair<std::string, vorna::Bdd>> loaded = vorna::load(s, in);
    ASSERT_EQ(loaded.size(), 3u);
    const vorna::Bdd &f = loaded[0].second, &g = loaded[1].second, &fg = loaded[2].second;

    const vorna::SessionStatistics before = s.statistics();
    std::vector<std::size_t> sizes;
    s.set_safe_point_hook([&] { sizes.push_back(s.statistics().op_cache_size); });
    const vorna::Bdd both = f & g;
    s.set_safe_point_hook({});
    const vorna::SessionStatistics after = s.statistics();

    EXPECT_EQ(both, fg);
    EXPECT_EQ(after.nodes_made, before.nodes_made) << "the conjunction's nodes were there";
    ASSERT_GE(sizes.size(), 2u) << "the conjunction reached too few safe points";
    EXPECT_GT(sizes.back(), sizes.front()) << "the cache kept " << sizes.front() << " entries through " << sizes.size()
                                           << " safe points";
    // The function, read from the store at random points, against the
    // products themselves.
    const vorna_test::StoredDiagram stored(both);
    std::vector<vorna::Bdd> x;
    for (int i = 0; i < kVars; ++i) x.push_back(*s.find("x" + std::to_string(i)));
    for (int trial = 0; trial < 2000; ++trial) {
        std::vector<bool> point(kVars), byPosition(kVars);
        for (int i = 0; i < kVars; ++i) {
            point[static_cast<std::size_t>(i)] = (rng() & 1u) != 0;
            byPosition[static_cast<std::size_t>(s.position(x[static_cast<std::size_t>(i)]))] = point[static_cast<std::size_t>(i)];
        }
        ASSERT_EQ(stored.value(byPosition), df.value(point) && dg.value(point)) << "trial " << trial;
    }
}

}  // namespace
