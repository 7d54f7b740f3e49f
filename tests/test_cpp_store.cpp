// The session's store (vorna/store.hpp) as its figures show it: what
// Session::nodes() and SessionStatistics must report of the nodes, their
// bytes, the cache and the collections, against the nodes read from the
// store; and dead nodes that stay, so that a circuit dropped and built
// again is mostly table and cache hits.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "deprecated.h"
#include "truth_table.h"
#include "adders.h"
#include "vorna.hpp"

using vorna_test::StoredDiagram;

namespace {

std::vector<vorna::Bdd> variables(vorna::Session &s, int n, const std::string &prefix) {
    std::vector<vorna::Bdd> x;
    for (int i = 0; i < n; ++i) x.push_back(s.var(prefix + std::to_string(i)));
    return x;
}

// Figures that must hold whatever the policy decides: nodes() is the
// store's nodes and the terminal; dead nodes count until a collection,
// after which the store holds exactly what handles (and the variables)
// reach; a node takes at most 24 bytes of node_bytes (a 20-byte record and
// its share of the unique tables), the records taken ahead being reported
// apart as growth room; the cache's bytes are its entries'; everything is
// within storage_bytes, and that within the limit.
void expectFigures(const vorna::Session &s, const char *when) {
    SCOPED_TRACE(when);
    const vorna::SessionStatistics st = s.statistics();
    EXPECT_EQ(s.nodes(), st.nodes + 1);
    EXPECT_GE(st.peak_nodes, st.nodes);
    EXPECT_LE(st.node_bytes, 24 * static_cast<std::size_t>(st.nodes + 1));
    EXPECT_EQ(st.cache_bytes, 16 * st.op_cache_size);
    EXPECT_LE(st.cache_hits, st.cache_lookups);
    EXPECT_GE(st.storage_bytes, st.node_bytes + st.growth_room_bytes + st.cache_bytes);
    EXPECT_LE(st.storage_bytes, st.memory_limit);
    EXPECT_EQ(st.generations, st.collections);
    VORNA_ALLOW_DEPRECATED_BEGIN
    EXPECT_EQ(st.moves, 0);
    EXPECT_EQ(st.nodes_rebuilt, 0);
    EXPECT_EQ(st.ite_cache_size, 0);
    VORNA_ALLOW_DEPRECATED_END
}

TEST(CppStore, TheFiguresAgreeWithTheNodesInTheStore) {
    vorna::Session s;
    const std::vector<vorna::Bdd> x = variables(s, 14, "x");
    std::mt19937 rng(3);
    std::vector<vorna::Bdd> held;
    for (int k = 0; k < 200; ++k) {
        vorna::Bdd f = s.zero();
        for (int t = 0; t < 6; ++t) f ^= x[rng() % 14] & (x[rng() % 14] | ~x[rng() % 14]);
        if (k % 4 == 0) held.push_back(f);  // the rest is dropped: dead, not gone
    }
    std::vector<vorna::Bdd> reached = x;
    reached.insert(reached.end(), held.begin(), held.end());
    const std::size_t live = StoredDiagram(reached).size();
    expectFigures(s, "with dead nodes");
    const long collections = s.statistics().collections;
    ASSERT_GT(static_cast<std::size_t>(s.nodes()), live);
    s.collect();
    EXPECT_EQ(static_cast<std::size_t>(s.nodes()), live);
    EXPECT_EQ(s.statistics().collections, collections + 1);
    expectFigures(s, "after a collection");
    held.clear();
    reached.clear();
    s.collect();
    EXPECT_EQ(static_cast<std::size_t>(s.nodes()), StoredDiagram(x).size());
    expectFigures(s, "only the variables left");
}

// Two circuits, each built, dropped and built again in one session: the
// first build's nodes are dead, not gone, and its results stay in the
// cache, so the second build makes at most a fifth of the nodes and of the
// cache misses the first made (and gives the same functions).
using Word = std::vector<vorna::Bdd>;

using vorna_test::adder;

// An array multiplier: row i, a & b_i, added to the rows above it.
Word multiplier(vorna::Session &s, const Word &a, const Word &b) {
    const std::size_t n = a.size();
    Word acc(2 * n, s.zero());
    for (std::size_t i = 0; i < n; ++i) {
        vorna::Bdd carry = s.zero();
        for (std::size_t j = 0; j < n; ++j) {
            const vorna::Bdd p = a[j] & b[i], x = acc[i + j];
            acc[i + j] = x ^ p ^ carry;
            carry = (x & p) | (carry & (x ^ p));
        }
        for (std::size_t k = i + n; k < 2 * n; ++k) {
            const vorna::Bdd x = acc[k];
            acc[k] = x ^ carry;
            carry = x & carry;
        }
    }
    return acc;
}

TEST(CppStore, ACircuitBuiltAgainIsMostlyHits) {
    struct Case {
        const char *name;
        int bits;
        Word (*build)(vorna::Session &, const Word &, const Word &);
        std::uint64_t (*value)(std::uint64_t, std::uint64_t);
    };
    const Case cases[] = {
        {"adder", 256, adder, [](std::uint64_t a, std::uint64_t b) { return a + b; }},
        {"multiplier", 7, multiplier, [](std::uint64_t a, std::uint64_t b) { return a * b; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(c.bits) + " bits");
        vorna::Session s;
        Word a, b;  // interleaved: a0 b0 a1 b1 ...
        for (int i = 0; i < c.bits; ++i) {
            a.push_back(s.var("a" + std::to_string(i)));
            b.push_back(s.var("b" + std::to_string(i)));
        }
        auto misses = [](const vorna::SessionStatistics &st) { return st.cache_lookups - st.cache_hits; };
        const vorna::SessionStatistics start = s.statistics();
        (void)c.build(s, a, b);  // dropped at once
        const vorna::SessionStatistics first = s.statistics();
        const Word again = c.build(s, a, b);
        const vorna::SessionStatistics second = s.statistics();
        const long madeFirst = first.nodes_made - start.nodes_made, madeAgain = second.nodes_made - first.nodes_made;
        const long missedFirst = misses(first) - misses(start), missedAgain = misses(second) - misses(first);
        EXPECT_LE(5 * madeAgain, madeFirst) << madeAgain << " nodes made again of " << madeFirst;
        EXPECT_LE(5 * missedAgain, missedFirst) << missedAgain << " misses again of " << missedFirst;
        // The low bits of the outputs against arithmetic, read from the store.
        const StoredDiagram d(again);
        std::mt19937_64 rng(1);
        for (int trial = 0; trial < 20; ++trial) {
            const std::uint64_t x = rng() & 0x7F, y = rng() & 0x7F, r = c.value(x, y);
            std::vector<bool> values(static_cast<std::size_t>(2 * c.bits), false);
            for (int i = 0; i < 7; ++i) {
                values[static_cast<std::size_t>(2 * i)] = (x >> i & 1) != 0;
                values[static_cast<std::size_t>(2 * i + 1)] = (y >> i & 1) != 0;
            }
            for (std::size_t k = 0; k < 14; ++k) ASSERT_EQ(d.value(values, k), (r >> k & 1) != 0) << "bit " << k;
        }
    }
}

}  // namespace
