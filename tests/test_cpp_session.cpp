// vorna::Session: the life cycle, independent sessions, the options,
// variables, and collections.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <utility>
#include <string>
#include <vector>

#include "deprecated.h"
#include "truth_table.h"
#include "vorna.hpp"

using vorna_test::TruthTable;
using vorna_test::truthTableOf;

namespace {

// Sessions are values: two live at once, each with its own variables (the
// same names in other orders), order, memory limit and statistics; what
// one does leaves the other's figures and functions as they were; Bdds and
// cubes of the other session are refused, and == between sessions is
// false; one ends, the other goes on.
TEST(CppSession, TwoSessionsAtOnceAreIndependent) {
    vorna::Options small;
    small.block_size = 211;
    small.memory_limit = std::size_t(64) << 20;
    std::optional<vorna::Session> first(std::in_place, small);
    vorna::Session second;
    const vorna::Bdd a1 = first->var("a"), b1 = first->var("b"), c1 = first->var("c");
    const vorna::Bdd c2 = second.var("c"), b2 = second.var("b"), a2 = second.var("a");
    const vorna::Bdd f1 = (a1 & b1) | c1, f2 = (a2 & b2) | c2;
    // Positions: a b c in the first, c b a in the second.
    EXPECT_EQ(truthTableOf(f1, 3), (TruthTable::variable(3, 0) & TruthTable::variable(3, 1)) | TruthTable::variable(3, 2));
    EXPECT_EQ(truthTableOf(f2, 3), (TruthTable::variable(3, 2) & TruthTable::variable(3, 1)) | TruthTable::variable(3, 0));
    EXPECT_EQ(first->var_names(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(second.var_names(), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(first->statistics().memory_limit, small.memory_limit);
    EXPECT_NE(second.statistics().memory_limit, small.memory_limit);
    EXPECT_TRUE(f1.belongs_to(*first));
    EXPECT_FALSE(f1.belongs_to(second));

    // Work in the second changes nothing in the first.
    const vorna::SessionStatistics before = first->statistics();
    const int nodesBefore = first->nodes();
    vorna::Bdd big = second.zero();
    std::vector<vorna::Bdd> y;
    for (int i = 0; i < 16; ++i) y.push_back(second.var("y" + std::to_string(i)));
    for (int i = 0; i < 8; ++i) big ^= y[static_cast<std::size_t>(i)] & y[static_cast<std::size_t>(15 - i)];
    second.collect();
    (void)second.reorder();
    const vorna::SessionStatistics after = first->statistics();
    EXPECT_EQ(after.nodes_made, before.nodes_made);
    EXPECT_EQ(after.cache_lookups, before.cache_lookups);
    EXPECT_EQ(after.collections, before.collections);
    EXPECT_EQ(after.reorderings, before.reorderings);
    EXPECT_EQ(first->nodes(), nodesBefore);
    EXPECT_EQ(first->var_count(), 3);
    EXPECT_GE(second.statistics().reorderings, 1);

    for (const auto &mixed : {std::make_pair(a1, a2), std::make_pair(f2, c1)}) {
        EXPECT_THROW((void)(mixed.first & mixed.second), std::invalid_argument);
        EXPECT_THROW((void)vorna::ite(mixed.first, mixed.second, mixed.first), std::invalid_argument);
        EXPECT_FALSE(mixed.first == mixed.second);
    }
    EXPECT_THROW((void)f1.exists(vorna::Cube{a2}), std::invalid_argument);
    EXPECT_THROW((vorna::Cube{a1, b2}), std::invalid_argument);
    EXPECT_FALSE(second.one() == first->one());

    first.reset();
    EXPECT_THROW((void)(f1 & a1), std::logic_error);
    // The sift above may have moved a, b and c: read by variable.
    EXPECT_EQ(vorna_test::tableOver(f2 & ~c2, {a2, b2, c2}),
              TruthTable::variable(3, 0) & TruthTable::variable(3, 1) & ~TruthTable::variable(3, 2));
    TruthTable want(16);
    for (int i = 0; i < 8; ++i) want = want ^ (TruthTable::variable(16, i) & TruthTable::variable(16, 15 - i));
    EXPECT_EQ(vorna_test::tableOver(big, y), want);
}

// The options are the session's own: with growth off the operation cache
// keeps its starting size while the records still grow; with it on the
// cache grows with them.  The C library's size globals are not touched.
TEST(CppSession, OptionsSetTheSizesForTheSessionOnly) {
    const int block = vornaBlockSize, ite = vornaIteCacheSize, eax = vornaEAxCacheSize;
    for (bool growth : {false, true}) {
        SCOPED_TRACE(growth ? "growth" : "no growth");
        vorna::Options o;
        o.block_size = 101;
        o.growth = growth;
        vorna::Session s(o);
        const vorna::SessionStatistics start = s.statistics();
        std::vector<vorna::Bdd> xs;
        for (int i = 0; i < 20; ++i) xs.push_back(s.var(std::string("x") + std::to_string(i)));
        vorna::Bdd f = s.zero();
        for (int i = 0; i < 10; ++i) f ^= xs[static_cast<std::size_t>(i)] & xs[static_cast<std::size_t>(19 - i)];
        ASSERT_GT(f.node_count(), 2000);
        const vorna::SessionStatistics end = s.statistics();
        EXPECT_GT(end.block_size, start.block_size);
        EXPECT_EQ(end.op_cache_size > start.op_cache_size, growth);
    }
    EXPECT_EQ(vornaBlockSize, block);
    EXPECT_EQ(vornaIteCacheSize, ite);
    EXPECT_EQ(vornaEAxCacheSize, eax);
}

// Bad options throw std::invalid_argument; the deprecated cache sizes of
// the library are ignored, whatever their values.
TEST(CppSession, BadOptionsAreRejected) {
    auto with = [](auto set) {
        vorna::Options o;
        set(o);
        return o;
    };
    const vorna::Options bad[] = {
        with([](vorna::Options &o) { o.block_size = 1; }),
        with([](vorna::Options &o) { o.block_size = -5; }),
        with([](vorna::Options &o) { o.safe_point_steps = 0; }),
        with([](vorna::Options &o) { o.reorder_threshold = 0; }),
    };
    for (const vorna::Options &o : bad) EXPECT_THROW(vorna::Session s(o), std::invalid_argument);
    vorna::Session ignored(vorna::Options{101, 0, -3});
    EXPECT_TRUE((ignored.var("x") | ~ignored.var("x")).is_one());
}

TEST(CppSession, Variables) {
    vorna::Session s;
    const vorna::Bdd a = s.var("a"), b = s.var("b");
    EXPECT_EQ(s.var("a"), a);
    EXPECT_NE(s.var("A"), a);
    EXPECT_EQ(s.var_count(), 3);
    EXPECT_EQ(s.var_at(1), b);
    EXPECT_EQ(b.level(), 1);
    EXPECT_EQ(b.var_name(), "b");
    EXPECT_EQ(s.find("b"), std::optional<vorna::Bdd>(b));
    EXPECT_EQ(s.find("nope"), std::nullopt);
    EXPECT_THROW(s.var_at(3), std::out_of_range);
    EXPECT_THROW(s.var_at(-1), std::out_of_range);
    // A name is non-empty, has no NUL byte and is not "1" (the constant's
    // entry of the variable table).  Names that only begin like a valid
    // one are refused too, never cut short.
    for (const std::string &bad : {std::string("1"), std::string(), std::string("1\0", 2), std::string("a\0b", 3),
                                   std::string("\0", 1)}) {
        EXPECT_THROW(s.var(bad), std::invalid_argument) << bad.size();
        EXPECT_EQ(s.find(bad), std::nullopt);
    }
    EXPECT_EQ(s.var_count(), 3);
    EXPECT_EQ(s.var_names(), (std::vector<std::string>{"a", "b", "A"}));
    // A new variable at a position pushes the others down; an existing one
    // must be where it is said to be; a position past the end is refused.
    const vorna::Bdd c = s.var("c", 0);
    EXPECT_EQ(s.var_names(), (std::vector<std::string>{"c", "a", "b", "A"}));
    EXPECT_EQ(s.var("c", 0), c);
    EXPECT_EQ(s.position(b), 2);
    const vorna::Bdd d = s.var("d", 4);
    EXPECT_EQ(s.var_at(4), d);
    EXPECT_THROW(s.var("a", 0), std::invalid_argument);
    EXPECT_THROW(s.var("e", 6), std::invalid_argument);
    EXPECT_THROW(s.var("e", -1), std::invalid_argument);
    EXPECT_EQ(s.var_count(), 5);
    EXPECT_EQ(truthTableOf(c & ~b, 5), TruthTable::variable(5, 0) & ~TruthTable::variable(5, 2));
}

VORNA_ALLOW_DEPRECATED_BEGIN
// new_generation and collect are kept for programs written when only the
// listed diagrams survived a generation: now every Bdd keeps its function,
// listed or not, and the collector reclaims only what no handle holds.
TEST(CppSession, NewGenerationAndCollectKeepEveryHandle) {
    vorna::Session s;
    std::vector<vorna::Bdd> x;
    for (int i = 0; i < 4; ++i) x.push_back(s.var(std::string("x") + std::to_string(i)));
    const vorna::Bdd kept = (x[0] & x[1]) | (x[2] ^ x[3]);
    const std::vector<vorna::Bdd> keptInVector = {x[0] ^ x[2], ~(x[1] | x[3])};
    const vorna::Bdd fortified = x[1] ^ x[3];
    fortified.fortify();
    const vorna::Bdd unlisted = x[0] & x[3];
    (void)(x[0] ^ x[1] ^ x[2]);  // garbage
    const TruthTable before = truthTableOf(kept, 4);
    std::vector<vorna::Bdd> held = {kept, keptInVector[0], keptInVector[1], fortified, unlisted};
    held.insert(held.end(), x.begin(), x.end());
    const int nodesHeld = vorna::node_count(held);

    const int nodesBefore = s.nodes();
    const long collections = s.statistics().collections;
    s.new_generation(kept, keptInVector);
    s.collect();
    s.new_generation({kept});
    EXPECT_EQ(s.statistics().collections, collections + 3);
    EXPECT_EQ(s.statistics().generations, s.statistics().collections);
    // The garbage is gone, and only the garbage: the store holds exactly
    // the nodes of the held handles.
    EXPECT_LT(s.nodes(), nodesBefore);
    EXPECT_EQ(s.nodes(), nodesHeld);

    for (const vorna::Bdd *b : {&kept, &keptInVector[0], &keptInVector[1], &fortified, &unlisted})
        EXPECT_TRUE(b->is_live());
    EXPECT_EQ(truthTableOf(kept, 4), before);
    EXPECT_EQ(truthTableOf(keptInVector[0], 4), TruthTable::variable(4, 0) ^ TruthTable::variable(4, 2));
    EXPECT_EQ(truthTableOf(unlisted, 4), TruthTable::variable(4, 0) & TruthTable::variable(4, 3));
    EXPECT_EQ(fortified ^ x[3], x[1]);
}
VORNA_ALLOW_DEPRECATED_END

TEST(CppSession, BddsNeedALiveSession) {
    vorna::Bdd x;
    {
        vorna::Session s;
        x = s.var("x");
    }
    EXPECT_THROW(x.is_one(), std::logic_error);
    EXPECT_THROW((void)~x, std::logic_error);
}

}  // namespace
