// Table statistics: the counter accessors and the measures of the unique
// table's chains (chains forced through a small table).

#include <cmath>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "fixture.h"

namespace {

// Checks the counter accessors against literal values and the chain measures against chains of
// chosen lengths. Expected counters come as a vector matched by position to a table of getters,
// while the three measures are compared as one value. Leaves are made only where their predicted
// hash falls in a chain that still needs nodes. Two tests overwrite the library's global structs
// and put saved copies back before they end.
const Vorna_Edge &T() { return vorna_termTrue; }
const Vorna_Edge &F() { return vorna_termFalse; }

struct Figures {
    int used;
    int longest;
    double average;  // NaN when no chain is in use
};

Figures chainFigures() { return {Vorna_ListUsed(), Vorna_ListMaxLength(), Vorna_ListAvgLength()}; }

// NaN is unequal even to itself, so an expected NaN has to be tested with isnan.
void expectFigures(const Figures &got, const Figures &want) {
    EXPECT_EQ(got.used, want.used);
    EXPECT_EQ(got.longest, want.longest);
    if (std::isnan(want.average)) EXPECT_TRUE(std::isnan(got.average)) << got.average;
    else EXPECT_DOUBLE_EQ(got.average, want.average);
}

struct Accessor {
    const char *name;
    int (*read)();
};

// Position i in every vector given to expectAccessors belongs to entry i here, so a new getter
// needs a new value in each call.
const Accessor kAccessors[] = {
    {"Size", Vorna_NodeTableSize},         {"Max", Vorna_NodeTableMax},
    {"Num", Vorna_NodeTableNum},           {"NumF", Vorna_NodeTableNumF},
    {"FOA", Vorna_NodeTableFOA},           {"Compare", Vorna_NodeTableCompare},
    {"Add", Vorna_NodeTableAdd},           {"Garbage", Vorna_NodeTableGarbage},
    {"Generated", Vorna_NodeTableGenerated}, {"BlockNumber", Vorna_NodeTableBlockNumber},
    {"IteFind", Vorna_IteCacheFind},       {"IteOverwrite", Vorna_IteCacheOverwrite},
};

void expectAccessors(const std::vector<int> &want) {
    ASSERT_EQ(want.size(), sizeof kAccessors / sizeof kAccessors[0]);
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(kAccessors[i].read(), want[i]) << kAccessors[i].name;
}

using StatTable = vorna_test::Library;

TEST_F(StatTable, AccessorsAfterStartUpAndAfterOneVariable) {
    expectAccessors({50021, 1, 1, 1, 0, 0, 0, 0, 50021, 1, 0, 0});
    expectFigures(chainFigures(), {0, 0, NAN});  // the terminal node's slot is no chain

    Vorna_FoaTerminal("x");
    // The variable adds one node beside the terminal node, so Num, Max and NumF go from 1 to 2;
    // its creation counts once in FOA and Add. Compare stays 0 because the chain was empty.
    expectAccessors({50021, 2, 2, 2, 1, 0, 1, 0, 50021, 1, 0, 0});
    expectFigures(chainFigures(), {1, 1, 1.0});
}

// Each accessor reads its own field: give every field a different value.
TEST_F(StatTable, EachAccessorReadsItsOwnField) {
    const Vorna_NodeTable savedNodes = vornaNodeTable;
    const Vorna_IteCache savedIte = vornaIteCache;
    Vorna_NodeTable &t = vornaNodeTable;
    t.size = 101;
    t.max = 102;
    t.num = 103;
    t.numf = 104;
    t.foa = 105;
    t.compare = 106;
    t.add = 107;
    t.garbage = 108;
    t.generated = 109;
    t.blocknumber = 110;
    // No getter in the list reads search, so the expected values jump from 110 to 112; a find
    // accessor reading search would give 111 and fail.
    vornaIteCache.search = 111;
    vornaIteCache.find = 112;
    vornaIteCache.overwrite = 113;
    expectAccessors({101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 112, 113});
    vornaNodeTable = savedNodes;
    vornaIteCache = savedIte;
}

// ---------------------------------------------------------------------------
// Chain measures
// ---------------------------------------------------------------------------

// Chain of a node over the two constants, computed here from the hash.
int chainOfLeaf(int v) {
    std::uintptr_t sum = 2 * reinterpret_cast<std::uintptr_t>(T().node) + static_cast<std::uintptr_t>(v);
    const int h = static_cast<int>(sum % static_cast<std::uintptr_t>(vornaNodeTable.size));
    return h == 0 ? 1 : h;
}

// Puts lengths[i] nodes into chain i + 1 (a table of 7 slots has chains 1
// to 6).
void fillChains(const std::vector<int> &lengths) {
    std::vector<int> missing = lengths;
    // Consecutive v shift the hash by one, so seven in a row reach every remainder and the loop
    // ends, provided lengths names no more chains than exist. With {3, 1}, a v that hashes to
    // chain 5 is skipped without making a node.
    for (int v = 1; std::accumulate(missing.begin(), missing.end(), 0) > 0; ++v) {
        const int h = chainOfLeaf(v);
        if (h - 1 < static_cast<int>(missing.size()) && missing[h - 1] > 0) {
            Vorna_FoaNode(v, F(), T());
            --missing[h - 1];
        }
    }
}

struct ChainShape {
    const char *name;
    std::vector<int> lengths;
    Figures want;
};

class StatChainTable : public vorna_test::Library {
protected:
    vorna_test::Sizes sizes() const override { return {7, 101, 101}; }
};

class StatChains : public StatChainTable, public testing::WithParamInterface<ChainShape> {};

TEST_P(StatChains, MeasuresCountUsedChainsTheLongestAndTheAverage) {
    fillChains(GetParam().lengths);
    ASSERT_EQ(vornaNodeTable.num - 1,
              std::accumulate(GetParam().lengths.begin(), GetParam().lengths.end(), 0));
    expectFigures(chainFigures(), GetParam().want);
}

// The average divides by used chains only: {1, 0, 0, 3} gives 4 / 2 = 2.0 despite the two empty
// chains between. EveryChain puts the longest run in the last slot, so a scan stopping one short
// would fail.
INSTANTIATE_TEST_SUITE_P(Shapes, StatChains,
                         testing::Values(ChainShape{"NoChain", {}, {0, 0, NAN}},
                                         ChainShape{"OneNode", {1}, {1, 1, 1.0}},
                                         ChainShape{"ThreeAndOne", {3, 1}, {2, 3, 2.0}},
                                         ChainShape{"OneAndThreeApart", {1, 0, 0, 3}, {2, 3, 2.0}},
                                         ChainShape{"TwoTwoOne", {2, 2, 1}, {3, 2, 5.0 / 3.0}},
                                         ChainShape{"EveryChain", {1, 1, 1, 1, 1, 5}, {6, 5, 10.0 / 6.0}}),
                         [](const testing::TestParamInfo<ChainShape> &run) { return std::string(run.param.name); });

// Reclaimed nodes leave their chains, and the measures follow.
TEST_F(StatChainTable, MeasuresFollowACollection) {
    fillChains({3, 1});
    Vorna_IncCounter();
    // This node is created after the four leaves, and the second counter step makes it the
    // boundary. The stale leaves before it are reclaimed, leaving it and the terminal node.
    const Vorna_Edge boundary = Vorna_FoaNode(1000, F(), T());
    Vorna_IncCounter();
    Vorna_Fresh(boundary);
    Vorna_Garbage();
    ASSERT_EQ(vornaNodeTable.num, 2);
    expectFigures(chainFigures(), {1, 1, 1.0});
}

// A table without slots: no slot is read (the array is null here).
TEST_F(StatChainTable, EmptyOrNegativeSizeReadsNoSlot) {
    fillChains({3, 1});
    const Vorna_NodeTable saved = vornaNodeTable;
    // The nodes still exist and num is unchanged, so the zeros can only come from bounding the
    // scan by size.
    vornaNodeTable.table = nullptr;
    for (int size : {0, -5}) {
        vornaNodeTable.size = size;
        expectFigures(chainFigures(), {0, 0, NAN});
    }
    vornaNodeTable = saved;
}

}  // namespace
