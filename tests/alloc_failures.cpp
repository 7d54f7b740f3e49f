// Allocation failures that no address-space limit can single out: this
// program replaces the allocator with one that fails exactly the n-th
// request after it is armed, so every allocation of start-up, variable
// creation and block growth is failed once, in its own child process.
// Expected: its message on its stream, exit status 1, no pause.  Not built
// with the sanitizers, whose allocator cannot be replaced this way.

#include <malloc.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "child.h"
#include "fixture.h"

extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *p, std::size_t size);
void *__libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

long gCountdown = 0;  // 0: disarmed; n: the n-th request from now fails

bool failThisOne() {
    if (gCountdown == 0) return false;
    return --gCountdown == 0;
}

// Fails the n-th allocation request from now on (malloc, calloc, realloc
// and the aligned ones, in the program and in every library it uses).
void failAllocation(long n) { gCountdown = n; }

}  // namespace

extern "C" {
void *malloc(std::size_t size) { return failThisOne() ? nullptr : __libc_malloc(size); }
void *calloc(std::size_t count, std::size_t size) {
    return failThisOne() ? nullptr : __libc_calloc(count, size);
}
void *realloc(void *p, std::size_t size) { return failThisOne() ? nullptr : __libc_realloc(p, size); }
void *aligned_alloc(std::size_t alignment, std::size_t size) {
    return failThisOne() ? nullptr : __libc_memalign(alignment, size);
}
int posix_memalign(void **out, std::size_t alignment, std::size_t size) {
    if (failThisOne()) return ENOMEM;
    *out = __libc_memalign(alignment, size);
    return *out == nullptr ? ENOMEM : 0;
}
}

namespace {

using vorna_test::Ending;
using vorna_test::ExpectedChild;
using vorna_test::Stream;

// Small sizes: every table of start-up is one ordinary allocation.
const vorna_test::Sizes kSmall = {11, 101, 101};

TEST(AllocationFailures, EveryAllocationOfStartUp) {
    // Start-up allocates, in this order: the slot array, the variable
    // table, the copy of the name "1", the terminal node, the first block,
    // the block table, the ITE cache, its cleaner's list entry, the EAx
    // cache and its cleaner's list entry.
    const std::vector<std::pair<Stream, std::string>> expected = {
        {Stream::Err, "Vorna_Init (Node table): Out of memoy!\n"},
        {Stream::Err, "Vorna_Init (Variable table): Out of memoy!\n"},
        {Stream::Err, "Vorna_Init (Variable table): Out of memoy!\n"},
        {Stream::Err, "Vorna_Init (Terminal node): Out of memoy!\n"},
        {Stream::Err, "Vorna_Init (Nodes): Out of memoy!\n"},
        {Stream::Err, "Vorna_Init (Block table): Out of memoy!\n"},
        {Stream::Err, "Vorna_Init (ITE CACHE): Out of memoy!\n"},
        {Stream::Out, "Vorna_AddCache: Out of memoy!\n"},
        {Stream::Err, "Vorna_Init (EAx CACHE): Out of memoy!\n"},
        {Stream::Out, "Vorna_AddCache: Out of memoy!\n"},
        {Stream::Err, ""},  // an eleventh request is never made: Vorna_Init returns
    };
    std::vector<ExpectedChild> cases;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const long n = static_cast<long>(i) + 1;
        cases.push_back({"request " + std::to_string(n),
                         [n] {
                             vorna_test::setSizes(kSmall);
                             failAllocation(n);
                             Vorna_Init();
                         },
                         expected[i].first, expected[i].second,
                         expected[i].second.empty() ? Ending::Returns : Ending::Exits});
    }
    vorna_test::expectChildren(cases);
}

TEST(AllocationFailures, VariableCreationAndBlockGrowth) {
    const std::string foaTerminal = "\nVORNA (Vorna_FoaTerminal): Out of memory error!\n";
    const std::string foaNode = "\nVORNA (Vorna_FoaNode): Out of memory error!\n";
    // Two records per block: the third node needs a new block.
    auto growing = [](long n) {
        return [n] {
            vorna_test::start({2, 101, 101});
            Vorna_FoaNode(5, vorna_termFalse, vorna_termTrue);
            Vorna_FoaNode(6, vorna_termFalse, vorna_termTrue);
            failAllocation(n);
            Vorna_FoaNode(7, vorna_termFalse, vorna_termTrue);
        };
    };
    auto naming = [](long n) {
        return [n] {
            vorna_test::start(kSmall);
            Vorna_FoaTerminal("x");
            failAllocation(n);
            Vorna_FoaTerminal("y");
        };
    };
    vorna_test::expectChildren({
        {"the variable table grows", naming(1), Stream::Err,
         foaTerminal + "Currently, there exist 2 nodes.\n"},
        {"the copy of the name", naming(2), Stream::Err,
         foaTerminal + "Currently, there exist 2 nodes.\n"},
        {"a new variable needs nothing more", naming(3), Stream::Err, "", Ending::Returns},
        {"the block", growing(1), Stream::Err, foaNode + "Currently, there exist 4 nodes.\n"},
        {"the block table", growing(2), Stream::Err, foaNode + "Currently, there exist 4 nodes.\n"},
        {"growth needs nothing more", growing(3), Stream::Err, "", Ending::Returns},
    });
}

TEST(AllocationFailures, AboutReturnsNullWithoutAMessage) {
    failAllocation(1);
    char *none = Vorna_About();
    EXPECT_EQ(none, nullptr);
    char *text = Vorna_About();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "1.0");
    std::free(text);
}

}  // namespace
