// Library state and life cycle: the exported records when the library is
// loaded, after Vorna_Init, and after Vorna_Exit plus Vorna_Init; the free
// list and the cache list that start-up builds; Vorna_About; and repeated
// start/stop cycles (which the sanitizer build's leak checker watches).

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "child.h"
#include "fixture.h"

namespace {

using vorna_test::Sizes;

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

bool allZero(const void *object, std::size_t bytes) {
    const auto *p = static_cast<const unsigned char *>(object);
    for (std::size_t i = 0; i < bytes; ++i)
        if (p[i] != 0) return false;
    return true;
}

std::vector<void (*)()> cleaners() {
    std::vector<void (*)()> list;
    for (const Vorna_CacheList *c = vornaCacheList; c != nullptr; c = c->next) list.push_back(c->gc);
    return list;
}

// Every exported record as Vorna_Init must leave it for these sizes.
void expectStartedState(const Sizes &s) {
    const Vorna_NodeTable &nt = vornaNodeTable;
    EXPECT_EQ(vornaBlockSize, s.block);
    EXPECT_EQ(nt.size, s.block);
    EXPECT_EQ(nt.max, 1);
    EXPECT_EQ(nt.num, 1);
    EXPECT_EQ(nt.numf, 1);
    EXPECT_EQ(nt.foa, 0);
    EXPECT_EQ(nt.compare, 0);
    EXPECT_EQ(nt.add, 0);
    EXPECT_EQ(nt.garbage, 0);
    EXPECT_EQ(nt.generated, s.block);
    EXPECT_EQ(nt.blocknumber, 1);
    EXPECT_EQ(vornaCount, 1);

    // Slot array: every chain slot null, the terminal node in slot size.
    ASSERT_NE(nt.table, nullptr);
    for (int i = 0; i < nt.size; ++i) ASSERT_EQ(nt.table[i], nullptr) << "slot " << i;
    Vorna_Node *const terminal = nt.table[nt.size];
    ASSERT_NE(terminal, nullptr);
    EXPECT_EQ(terminal->v, 0);
    EXPECT_EQ(terminal->count, 0);
    EXPECT_EQ(terminal->f, vorna_termNull);
    EXPECT_EQ(terminal->t, vorna_termNull);
    EXPECT_EQ(vorna_termTrue.node, terminal);
    EXPECT_EQ(vorna_termTrue.mark, 0);
    EXPECT_EQ(vorna_termFalse.node, terminal);
    EXPECT_EQ(vorna_termFalse.mark, 1);
    EXPECT_EQ(vorna_termNull.node, nullptr);
    EXPECT_EQ(vorna_termNull.mark, 0);

    // Creation list: the terminal node alone.
    EXPECT_EQ(vornaFirstNewNode, terminal);
    EXPECT_EQ(vornaFreshNodes, terminal);
    EXPECT_EQ(vornaNewNodes, terminal);

    // Free list: the whole first block, record after record, in address order.
    ASSERT_NE(nt.blocktable, nullptr);
    Vorna_Node *const block = nt.blocktable[0];
    EXPECT_EQ(vornaFreeNodes, block);
    int records = 0;
    for (Vorna_Node *n = vornaFreeNodes; n != nullptr && records <= s.block; n = n->list) {
        ASSERT_EQ(n, block + records) << "free record " << records << " out of address order";
        ++records;
    }
    EXPECT_EQ(records, s.block);

    // Variable table: entry 0 alone.
    ASSERT_EQ(vornaVariableTable.size, 1);
    const Vorna_Variable &constant = vornaVariableTable.table[0];
    EXPECT_STREQ(constant.name, "1");
    EXPECT_EQ(constant.order, 0);
    EXPECT_EQ(constant.term, vorna_termNull);
    EXPECT_EQ(constant.flag, 1);

    // Both caches empty, with zero counters.
    EXPECT_EQ(vornaIteCache.size, s.iteCache);
    EXPECT_EQ(vornaIteCache.search, 0);
    EXPECT_EQ(vornaIteCache.find, 0);
    EXPECT_EQ(vornaIteCache.overwrite, 0);
    for (int i = 0; i < vornaIteCache.size; ++i) ASSERT_EQ(vornaIteCache.table[i].ok, 0) << "ITE entry " << i;
    EXPECT_EQ(vornaEAxCache.size, s.eaxCache);
    EXPECT_EQ(vornaEAxCache.search, 0);
    EXPECT_EQ(vornaEAxCache.find, 0);
    EXPECT_EQ(vornaEAxCache.overwrite, 0);
    for (int i = 0; i < vornaEAxCache.size; ++i) ASSERT_EQ(vornaEAxCache.table[i].ok, 0) << "EAx entry " << i;

    // Cache list: the library's two cleaners and nothing else.
    const std::vector<void (*)()> list = cleaners();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_NE(list[0], nullptr);
    EXPECT_NE(list[1], nullptr);
    EXPECT_NE(list[0], list[1]);
}

// Work that touches every part of the state: variables, nodes, a second
// block, ITE entries, a collection and a client cleaner.
void exerciseLibrary() {
    Vorna_AddCache([] {});
    const Vorna_Edge x = Vorna_FoaTerminal("x");
    const Vorna_Edge y = Vorna_FoaTerminal("y");
    const Vorna_Edge z = Vorna_FoaTerminal("z");
    Vorna_Edge f = Vorna_ITE(x, y, z);
    f = Vorna_ITE(f, Vorna_NOT(z), y);
    for (int i = 0; i < 3 * vornaBlockSize; ++i) Vorna_FoaNode(100 + i, vorna_termFalse, f);
    Vorna_IncCounter();
    Vorna_Fresh(f);
    Vorna_Garbage();
    Vorna_Fortify(Vorna_ITE(x, z, y));
    vornaEAxCache.search = vornaEAxCache.find = vornaEAxCache.overwrite = 9;
}

// ---------------------------------------------------------------------------
// At load
// ---------------------------------------------------------------------------

constexpr const char kLoadProbe[] = "VORNA_TEST_LOAD_PROBE";

// Run in a freshly executed copy of this program, before anything has
// started the library.
void expectLoadedState() {
    EXPECT_EQ(vornaBlockSize, 50021);
    EXPECT_EQ(vornaIteCacheSize, 500057);
    EXPECT_EQ(vornaEAxCacheSize, 100043);
    EXPECT_TRUE(allZero(&vornaNodeTable, sizeof vornaNodeTable));
    EXPECT_TRUE(allZero(&vornaVariableTable, sizeof vornaVariableTable));
    EXPECT_TRUE(allZero(&vornaIteCache, sizeof vornaIteCache));
    EXPECT_TRUE(allZero(&vornaEAxCache, sizeof vornaEAxCache));
    EXPECT_EQ(vornaCacheList, nullptr);
    EXPECT_EQ(vornaCount, 0);
    EXPECT_EQ(vornaFreeNodes, nullptr);
    EXPECT_EQ(vornaFirstNewNode, nullptr);
    EXPECT_EQ(vornaFreshNodes, nullptr);
    EXPECT_EQ(vornaNewNodes, nullptr);
    EXPECT_TRUE(allZero(&vorna_termTrue, sizeof vorna_termTrue));
    EXPECT_TRUE(allZero(&vorna_termFalse, sizeof vorna_termFalse));
    EXPECT_TRUE(allZero(&vorna_termNull, sizeof vorna_termNull));

    // The statistics read zero records without touching a slot.
    EXPECT_EQ(Vorna_NodeTableSize(), 0);
    EXPECT_EQ(Vorna_NodeTableNum(), 0);
    EXPECT_EQ(Vorna_NodeTableGenerated(), 0);
    EXPECT_EQ(Vorna_IteCacheFind(), 0);
    EXPECT_EQ(Vorna_ListUsed(), 0);
    EXPECT_EQ(Vorna_ListMaxLength(), 0);
    EXPECT_TRUE(std::isnan(Vorna_ListAvgLength()));

    // The version text needs no started library.
    char *about = Vorna_About();
    ASSERT_NE(about, nullptr);
    EXPECT_STREQ(about, "1.0");
    std::free(about);
}

TEST(CoreLifecycle, LoadedLibraryHoldsItsInitialValues) {
    if (std::getenv(kLoadProbe) != nullptr) {
        expectLoadedState();
        return;
    }
    // gtest's main and earlier tests of this process may have started the
    // library, and a forked child would inherit that; a new image of this
    // program, running only this test, sees the library as loaded.
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    self[length] = '\0';
    const std::string program(self);
    const vorna_test::ChildResult r = vorna_test::runChild([&program] {
        setenv(kLoadProbe, "1", 1);
        // A sharded run (GTEST_TOTAL_SHARDS) would give the one test to
        // another shard and the new image would run none.
        unsetenv("GTEST_TOTAL_SHARDS");
        unsetenv("GTEST_SHARD_INDEX");
        unsetenv("GTEST_SHARD_STATUS_FILE");
        execl(program.c_str(), program.c_str(),
              "--gtest_filter=CoreLifecycle.LoadedLibraryHoldsItsInitialValues", static_cast<char *>(nullptr));
        _exit(98);
    });
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
}

// ---------------------------------------------------------------------------
// After Vorna_Init, and after Vorna_Exit plus Vorna_Init
// ---------------------------------------------------------------------------

class CoreLifecycleSizes : public testing::TestWithParam<Sizes> {
    const vorna_test::KeepSizes keepSizes_;
};

TEST_P(CoreLifecycleSizes, StartUpBuildsTheInitialState) {
    vorna_test::start(GetParam());
    expectStartedState(GetParam());
    Vorna_Exit();
}

TEST_P(CoreLifecycleSizes, RestartAfterExitGivesTheSameState) {
    const Sizes s = GetParam();
    vorna_test::start(s);
    const std::vector<void (*)()> first = cleaners();
    exerciseLibrary();
    Vorna_Exit();

    vorna_test::start(s);
    {
        SCOPED_TRACE("second start-up");
        expectStartedState(s);
    }
    EXPECT_EQ(cleaners(), first) << "the same two library cleaners, in the same order";
    Vorna_Exit();
}

// The smallest sizes the library accepts, small primes, the defaults, and
// tables of several 2 MiB pages (written a page at a time: the free list
// must run through every record and every slot and entry start empty, also
// in a second start-up over memory the first one wrote all over).
INSTANTIATE_TEST_SUITE_P(Sizes, CoreLifecycleSizes,
                         testing::Values(Sizes{2, 1, 1}, Sizes{7, 11, 13}, Sizes{}, Sizes{300007, 100003, 50021}),
                         [](const testing::TestParamInfo<Sizes> &run) {
                             const Sizes &s = run.param;
                             return std::string("Block") + std::to_string(s.block) + "Ite" + std::to_string(s.iteCache) +
                                    "EAx" + std::to_string(s.eaxCache);
                         });

// Every byte of both large caches starts zero, also when the memory of an
// earlier state that was written all over is handed out again.
TEST(CoreLifecycle, LargeCachesStartZeroAfterAStateThatFilledThem) {
    const vorna_test::KeepSizes keepSizes;
    const Sizes s{300007, 100003, 50021};  // 2.4, 4.8 and 2.8 MB
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(testing::Message() << "cycle " << cycle);
        vorna_test::start(s);
        const std::size_t ite = sizeof(Vorna_IteCacheEntry) * static_cast<std::size_t>(s.iteCache);
        const std::size_t eax = sizeof(Vorna_EAxCacheEntry) * static_cast<std::size_t>(s.eaxCache);
        EXPECT_TRUE(allZero(vornaIteCache.table, ite));
        EXPECT_TRUE(allZero(vornaEAxCache.table, eax));
        std::memset(static_cast<void *>(vornaIteCache.table), 0xA5, ite);
        std::memset(static_cast<void *>(vornaEAxCache.table), 0x5A, eax);
        Vorna_Exit();
    }
}

// Under the sanitizer build a leak in any cycle fails this test at exit.
TEST(CoreLifecycle, RepeatedStartStopCyclesStayClean) {
    const vorna_test::KeepSizes keepSizes;
    const Sizes s{5, 17, 19};
    for (int cycle = 0; cycle < 25; ++cycle) {
        SCOPED_TRACE(testing::Message() << "cycle " << cycle);
        vorna_test::start(s);
        expectStartedState(s);
        exerciseLibrary();
        Vorna_Exit();
    }
}

// ---------------------------------------------------------------------------
// The cache list
// ---------------------------------------------------------------------------

std::vector<char> gCalls;
void cleanerA() { gCalls.push_back('A'); }
void cleanerB() { gCalls.push_back('B'); }

class CoreLifecycleCaches : public vorna_test::Library {
protected:
    vorna_test::Sizes sizes() const override { return {5, 7, 11}; }
    void SetUp() override {
        vorna_test::Library::SetUp();
        gCalls.clear();
    }
};

// The two library cleaners, told apart by what they clean: the first entry
// clears stale entries of the ITE cache only, the second those of the EAx
// cache only.
TEST_F(CoreLifecycleCaches, ListHoldsTheIteCleanerThenTheEAxCleaner) {
    const Vorna_Edge n = Vorna_FoaNode(3, vorna_termFalse, vorna_termTrue);
    Vorna_IncCounter();  // n is stale now
    Vorna_IteCacheEntry &ite = vornaIteCache.table[0];
    ite = Vorna_IteCacheEntry{n.node, vorna_termTrue.node, vorna_termTrue.node, vorna_termTrue, 0, 1};
    Vorna_EAxCacheEntry &eax = vornaEAxCache.table[0];
    eax.f = n.node;
    eax.result = vorna_termTrue;
    eax.ok = 1;

    const std::vector<void (*)()> list = cleaners();
    ASSERT_EQ(list.size(), 2u);
    list[0]();
    EXPECT_EQ(ite.ok, 0);
    EXPECT_EQ(eax.ok, 1) << "the first cleaner is the ITE cache's alone";
    ite.ok = 1;
    list[1]();
    EXPECT_EQ(eax.ok, 0);
    EXPECT_EQ(ite.ok, 1) << "the second cleaner is the EAx cache's alone";
}

// Client cleaners follow the library's in registration order; one that is
// registered twice runs twice per collection, at both places.
TEST_F(CoreLifecycleCaches, ClientCleanersRunInRegistrationOrderEveryCollection) {
    Vorna_AddCache(cleanerA);
    Vorna_AddCache(cleanerB);
    Vorna_AddCache(cleanerA);
    const std::vector<void (*)()> list = cleaners();
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[2], &cleanerA);
    EXPECT_EQ(list[3], &cleanerB);
    EXPECT_EQ(list[4], &cleanerA);

    for (int round = 1; round <= 2; ++round) {
        Vorna_FoaNode(10 + round, vorna_termFalse, vorna_termTrue);
        Vorna_IncCounter();
        Vorna_Garbage();
        EXPECT_EQ(vornaNodeTable.garbage, round);
    }
    EXPECT_EQ(std::string(gCalls.begin(), gCalls.end()), "ABAABA");
}

// A cleaner registered before Vorna_Init is dropped from the list (and not
// freed by the library: the test frees that entry itself).
TEST(CoreLifecycle, CleanerRegisteredBeforeInitIsDropped) {
    const vorna_test::KeepSizes keepSizes;
    gCalls.clear();
    // Before any start-up the list is null; after an earlier Vorna_Exit in
    // this process it still names released storage, so begin afresh.
    vornaCacheList = nullptr;
    Vorna_AddCache(cleanerA);
    Vorna_CacheList *const early = vornaCacheList;
    ASSERT_NE(early, nullptr);

    vorna_test::start({5, 7, 11});
    const std::vector<void (*)()> list = cleaners();
    EXPECT_EQ(list.size(), 2u);
    for (const Vorna_CacheList *c = vornaCacheList; c != nullptr; c = c->next) EXPECT_NE(c, early);
    Vorna_FoaNode(3, vorna_termFalse, vorna_termTrue);
    Vorna_IncCounter();
    Vorna_Garbage();
    EXPECT_EQ(vornaNodeTable.garbage, 1);
    EXPECT_TRUE(gCalls.empty());
    Vorna_Exit();
    std::free(early);
}

// ---------------------------------------------------------------------------
// Vorna_About
// ---------------------------------------------------------------------------

TEST(CoreLifecycle, AboutReturnsANewVersionTextEachCall) {
    char *a = Vorna_About();
    char *b = Vorna_About();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b) << "each call is a distinct allocation";
    EXPECT_EQ(std::memcmp(a, "1.0", 4), 0);
    EXPECT_EQ(std::memcmp(b, "1.0", 4), 0);
    a[0] = '9';  // the caller owns it
    EXPECT_STREQ(b, "1.0");
    std::free(a);
    std::free(b);
}

}  // namespace
