// vorna::Session: the life cycle, the sizes, variables, and generations.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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
        vorna::Session s(vorna::Options{101, 103, 107});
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
    // "1" names the constant's entry of the variable table.
    EXPECT_THROW(s.var("1"), std::invalid_argument);
    EXPECT_EQ(s.var_count(), 3);
}

// After new_generation the listed diagrams survive a collection; the others
// are not live and using them throws instead of ending the process.
TEST(CppSession, NewGenerationKeepsWhatItIsGiven) {
    vorna::Session s;
    std::vector<vorna::Bdd> x;
    for (int i = 0; i < 4; ++i) x.push_back(s.var(std::string("x") + std::to_string(i)));
    const vorna::Bdd kept = (x[0] & x[1]) | (x[2] ^ x[3]);
    const std::vector<vorna::Bdd> keptInVector = {x[0] ^ x[2], ~(x[1] | x[3])};
    const vorna::Bdd fortified = x[1] ^ x[3];
    fortified.fortify();
    const vorna::Bdd dropped = x[0] & x[3];
    const TruthTable before = truthTableOf(kept.edge(), 4);

    s.new_generation(kept, keptInVector);
    EXPECT_FALSE(dropped.is_live());
    s.collect();
    EXPECT_GT(Vorna_NodeTableGarbage(), 0);

    EXPECT_TRUE(kept.is_live());
    EXPECT_EQ(truthTableOf(kept.edge(), 4), before);
    EXPECT_EQ(truthTableOf(keptInVector[0].edge(), 4), TruthTable::variable(4, 0) ^ TruthTable::variable(4, 2));
    EXPECT_TRUE(fortified.is_live());
    EXPECT_EQ(fortified ^ x[3], x[1]);
    EXPECT_TRUE((kept & keptInVector[1]).is_live());

    s.new_generation({kept});
    EXPECT_FALSE(keptInVector[0].is_live());
    EXPECT_THROW((void)(keptInVector[0] & kept), std::logic_error);
    EXPECT_THROW(keptInVector[0].exists(vorna::Cube{x[0]}), std::logic_error);
    EXPECT_THROW(keptInVector[0].satcount(4), std::logic_error);
    keptInVector[0].refresh();  // not yet reclaimed, so it can still be brought back
    EXPECT_TRUE(keptInVector[0].is_live());
}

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
