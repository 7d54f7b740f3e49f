// The operation cache grows inside one long operation, not only between
// operations: a conjunction whose result's nodes all exist already makes
// no node, so no growth of node storage, no generation and no move comes
// to resize the cache, and yet it looks up tens of times more pairs than a
// fresh cache holds.  The hook reads statistics() at the operation's safe
// points (reading statistics there is allowed) and must see the cache grow
// while the operation runs.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vorna.hpp"

namespace {

// Cycle covers of a rows x cols grid: every cell picks one neighbour as its
// successor (one variable per directed edge, "s<v>_<w>", declared cell by
// cell), so that every cell is the successor of exactly one.
struct Grid {
    int rows, cols;

    int cells() const { return rows * cols; }
    std::vector<int> neighbours(int v) const {
        const int r = v / cols, c = v % cols;
        std::vector<int> n;
        if (r > 0) n.push_back(v - cols);
        if (c > 0) n.push_back(v - 1);
        if (c + 1 < cols) n.push_back(v + 1);
        if (r + 1 < rows) n.push_back(v + cols);
        return n;
    }

    // The number of cycle covers, counted row by row over the cells: the
    // state is which of the 2 * cols cells from v - cols on already have a
    // predecessor (a cell before the grid counts as having one), and a
    // cell leaves the window once its last possible predecessor, the cell
    // below it, has chosen.
    std::uint64_t covers() const {
        const std::uint32_t window = 2u * static_cast<std::uint32_t>(cols);
        std::unordered_map<std::uint32_t, std::uint64_t> ways = {{(1u << cols) - 1, 1}};
        for (int v = 0; v < cells(); ++v) {
            std::unordered_map<std::uint32_t, std::uint64_t> next;
            for (const auto &[taken, count] : ways)
                for (int w : neighbours(v)) {
                    const std::uint32_t bit = 1u << static_cast<std::uint32_t>(w - v + cols);
                    if ((taken & bit) != 0) continue;
                    const std::uint32_t now = taken | bit;
                    if ((now & 1u) == 0) continue;  // the cell above v has no predecessor left
                    next[(now >> 1) & ((1u << window) - 1)] += count;
                }
            ways = std::move(next);
        }
        const auto done = ways.find((1u << cols) - 1);
        return done == ways.end() ? 0 : done->second;
    }
};

vorna::Bdd exactlyOne(vorna::Session &s, const std::vector<vorna::Bdd> &vars) {
    vorna::Bdd none = s.one(), one = s.zero();
    for (const vorna::Bdd &x : vars) {
        one = (one & ~x) | (none & x);
        none &= ~x;
    }
    return one;
}

// Every cell has one successor (A), every cell one predecessor (B), and
// both (C = A & B), written to a file by a session of their own.
std::string coverConstraints(const Grid &g) {
    vorna::Session s;
    std::map<std::pair<int, int>, vorna::Bdd> edge;
    for (int v = 0; v < g.cells(); ++v)
        for (int w : g.neighbours(v)) edge[{v, w}] = s.var("s" + std::to_string(v) + "_" + std::to_string(w));
    vorna::Bdd out = s.one(), in = s.one();
    for (int v = 0; v < g.cells(); ++v) {
        std::vector<vorna::Bdd> from, to;
        for (int w : g.neighbours(v)) {
            from.push_back(edge.at({v, w}));
            to.push_back(edge.at({w, v}));
        }
        out &= exactlyOne(s, from);
        in &= exactlyOne(s, to);
    }
    std::ostringstream file;
    vorna::save(file, {{"A", out}, {"B", in}, {"C", out & in}});
    return file.str();
}

// The 5 x 6 grid: A has about 170 nodes, B about 190,000 (a cell's
// predecessors lie a row apart in the order), C about 20,000.  A fresh
// session loads all three and conjoins A and B again: C's nodes are there,
// the cache holds nothing, and the conjunction looks up some 80,000 pairs
// in a cache that starts with a few thousand entries.
TEST(CppCacheGrowth, TheCacheGrowsInsideOneOperation) {
    const Grid grid{5, 6};
    std::istringstream file(coverConstraints(grid));
    vorna::Session s;
    const std::vector<std::pair<std::string, vorna::Bdd>> loaded = vorna::load(s, file);
    ASSERT_EQ(loaded.size(), 3u);
    const vorna::Bdd &a = loaded[0].second, &b = loaded[1].second, &c = loaded[2].second;

    std::vector<std::size_t> sizes;
    s.set_safe_point_hook([&] { sizes.push_back(s.statistics().op_cache_size); });
    const vorna::Bdd both = a & b;
    s.set_safe_point_hook({});

    EXPECT_EQ(both, c);
    EXPECT_EQ(both.satcount(s.var_count()), static_cast<double>(grid.covers()));
    ASSERT_GE(sizes.size(), 2u) << "the conjunction reached too few safe points";
    EXPECT_GT(sizes.back(), sizes.front()) << "the cache kept " << sizes.front() << " entries through " << sizes.size()
                                           << " safe points";
}

}  // namespace
