// vorna::Session: the life cycle, the sizes, variables, and generations.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "deprecated.h"
#include "truth_table.h"
#include "vorna.hpp"

using vorna_test::TruthTable;
using vorna_test::truthTableOf;

namespace {

TEST(CppSession, ASecondLiveSessionIsAnError) {
    {
        vorna::Options mine;
        mine.block_size = 211;
        vorna::Session s(mine);
        const vorna::Bdd x = s.var("x");
        vorna::Options other;
        other.block_size = 307;
        EXPECT_THROW(vorna::Session second(other), std::logic_error);
        EXPECT_THROW(vorna::Session second, std::logic_error);
        // The failed start changed nothing: the first session goes on.
        EXPECT_EQ(vorna::Session::current(), &s);
        EXPECT_EQ(vornaBlockSize, 211);
        EXPECT_EQ(s.var("x"), x);
        EXPECT_TRUE((x & s.var("y")).is_live());
    }
    EXPECT_EQ(vorna::Session::current(), nullptr);
    vorna::Session again;  // one after the other is fine
    EXPECT_EQ(again.var_count(), 0);
}

TEST(CppSession, OptionsSetTheSizesForTheSessionOnly) {
    const int block = vornaBlockSize, ite = vornaIteCacheSize, eax = vornaEAxCacheSize;
    {
        // Growth off: with it the sizes are where the session starts.
        vorna::Session s(vorna::Options{101, 103, 107, 0, false});
        EXPECT_EQ(vornaNodeTable.size, 101);
        EXPECT_EQ(vornaIteCache.size, 103);
        EXPECT_EQ(vornaEAxCache.size, 107);
        // Blocks made later have the session's size too.
        std::vector<vorna::Bdd> xs;
        for (int i = 0; i < 20; ++i) xs.push_back(s.var(std::string("x") + std::to_string(i)));
        vorna::Bdd f = s.zero();
        for (int i = 0; i + 2 < 20; ++i) f ^= xs[i] & (xs[i + 1] | xs[i + 2]);
        EXPECT_GT(Vorna_NodeTableBlockNumber(), 1);
        EXPECT_EQ(Vorna_NodeTableGenerated(), 101 * Vorna_NodeTableBlockNumber());
    }
    EXPECT_EQ(vornaBlockSize, block);
    EXPECT_EQ(vornaIteCacheSize, ite);
    EXPECT_EQ(vornaEAxCacheSize, eax);
}

TEST(CppSession, BadOptionsAreRejectedBeforeTheLibraryStarts) {
    for (const vorna::Options &bad : {vorna::Options{1, 103, 107}, vorna::Options{101, 0, 107},
                                      vorna::Options{101, 103, 0}, vorna::Options{-5, 103, 107}}) {
        EXPECT_THROW(vorna::Session s(bad), std::invalid_argument);
        EXPECT_EQ(vorna::Session::current(), nullptr);
    }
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
    const TruthTable before = truthTableOf(vorna::raw::edge(kept), 4);
    std::vector<vorna::Bdd> held = {kept, keptInVector[0], keptInVector[1], fortified, unlisted};
    held.insert(held.end(), x.begin(), x.end());
    const int nodesHeld = vorna::node_count(held);

    const int nodesBefore = s.nodes();
    s.new_generation(kept, keptInVector);
    s.collect();
    s.new_generation({kept});
    EXPECT_GT(Vorna_NodeTableGarbage(), 0);
    // The garbage is gone, but for the node a generation starts behind
    // (the last one made before it, reclaimed by a later collection).
    EXPECT_LT(s.nodes(), nodesBefore);
    EXPECT_LE(s.nodes(), nodesHeld + 1);

    for (const vorna::Bdd *b : {&kept, &keptInVector[0], &keptInVector[1], &fortified, &unlisted})
        EXPECT_TRUE(b->is_live());
    EXPECT_EQ(truthTableOf(vorna::raw::edge(kept), 4), before);
    EXPECT_EQ(truthTableOf(vorna::raw::edge(keptInVector[0]), 4), TruthTable::variable(4, 0) ^ TruthTable::variable(4, 2));
    EXPECT_EQ(truthTableOf(vorna::raw::edge(unlisted), 4), TruthTable::variable(4, 0) & TruthTable::variable(4, 3));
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
