// The fatal paths of the diagram core, each in a child process: the exact
// bytes on the right stream (the other one empty), exit status 1, and the
// five-second pause for argument errors only.

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "child.h"
#include "fixture.h"
#include "sanitizers.h"
#include "under_valgrind.h"

namespace {

using vorna_test::Ending;
using vorna_test::ExpectedChild;
using vorna_test::Sizes;
using vorna_test::Stream;

// Returning references means the library's global is read when a case uses it, not copied while
// the test program initialises.
const Vorna_Edge &T() { return vorna_termTrue; }
const Vorna_Edge &F() { return vorna_termFalse; }

// Runs all cases at once, every one ending the same way.
void expectFatal(std::vector<ExpectedChild> cases, Ending ending) {
    // The tables below leave the ending out of their rows; it is filled in here, on this
    // function's own copy of the vector.
    for (ExpectedChild &c : cases) c.ending = ending;
    vorna_test::expectChildren(cases);
}

// ---------------------------------------------------------------------------
// Argument errors of Vorna_FoaNode
// ---------------------------------------------------------------------------

// A stale node: made in the first generation, then left behind.
Vorna_Edge staleNode() {
    // Must run inside the child after start, since it needs a working node table. The edge still
    // points at its node, but the counter has moved on since that node was made.
    const Vorna_Edge n = Vorna_FoaNode(20, F(), T());
    Vorna_IncCounter();
    return n;
}

// The rows fix the order of the checks as well as the checks: with both successors bad the message
// names pf, and equal bad successors are still reported instead of being merged into one edge.
TEST(CoreFailures, FoaNodeReportsTheFirstBadSuccessorAndPauses) {
    const std::string badPf = "ERROR (Vorna_FoaNode): Bad pf\n";
    const std::string badPt = "ERROR (Vorna_FoaNode): Bad pt\n";
    // Wraps a call so that the library is started in the child just before it. The sizes are, in
    // order, the node block, the ITE cache and the EAx cache.
    auto run = [](std::function<void()> call) {
        return [call] {
            vorna_test::start({11, 101, 101});
            call();
        };
    };
    // Copied before any case calls start, then captured by value in the closures below.
    const Vorna_Edge null = vorna_termNull;
    expectFatal(
        {
            {"stale pf", run([] { Vorna_FoaNode(21, staleNode(), T()); }), Stream::Out, badPf},
            {"null pf", run([null] { Vorna_FoaNode(21, null, T()); }), Stream::Out, badPf},
            {"complemented null pf", run([null] { Vorna_FoaNode(21, Vorna_NOT(null), T()); }), Stream::Out,
             badPf},
            {"selected pf (a fortified variable)",
             run([] {
                 const Vorna_Edge x = Vorna_FoaTerminal("x");
                 Vorna_SelectNode(x);
                 Vorna_FoaNode(21, x, T());
             }),
             Stream::Out, badPf},
            {"both bad: stale pf, null pt", run([null] { Vorna_FoaNode(21, staleNode(), null); }), Stream::Out,
             badPf},
            {"both null, equal edges", run([null] { Vorna_FoaNode(21, null, null); }), Stream::Out, badPf},
            {"both stale, equal edges",
             run([] {
                 // One call used for both successors gives truly equal edges; two calls would
                 // advance the counter twice and make the second node in a later generation.
                 const Vorna_Edge s = staleNode();
                 Vorna_FoaNode(21, s, s);
             }),
             Stream::Out, badPf},
            {"stale pt", run([] { Vorna_FoaNode(21, F(), staleNode()); }), Stream::Out, badPt},
            {"null pt", run([null] { Vorna_FoaNode(21, F(), null); }), Stream::Out, badPt},
            {"stale complemented pt", run([] { Vorna_FoaNode(21, T(), Vorna_NOT(staleNode())); }),
             Stream::Out, badPt},
        },
        Ending::Pauses);
}

// ---------------------------------------------------------------------------
// Start-up: the stack limit and the sizes
// ---------------------------------------------------------------------------

// Lowers the hard stack limit and gives up the capability to raise it
// again, so that Vorna_Init's request for an unlimited stack fails.
void forbidUnlimitedStack() {
    // Soft and hard limit both become 8 MiB. The set-up helpers leave with statuses from 93 to 97,
    // so a failed preparation cannot pass for the library's exit status 1.
    struct rlimit low = {8u << 20, 8u << 20};
    if (setrlimit(RLIMIT_STACK, &low) != 0) std::_Exit(97);
    // Version 3 of the capability interface spreads the sets over two 32-bit words, hence the
    // array; pid 0 means the calling thread.
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    // The present sets are read first so that writing them back changes a single capability.
    if (syscall(SYS_capget, &header, data) != 0) std::_Exit(96);
    const unsigned bit = 1u << (CAP_SYS_RESOURCE % 32);
    // CAP_SYS_RESOURCE is 24, so this picks word 24 / 32 = 0 and the mask above is bit 24 % 32 =
    // 24.
    __user_cap_data_struct &word = data[CAP_SYS_RESOURCE / 32];
    word.effective &= ~bit;
    // Clearing the effective bit alone would let the process raise it again from the permitted
    // set.
    word.permitted &= ~bit;
    word.inheritable &= ~bit;
    if (syscall(SYS_capset, &header, data) != 0) std::_Exit(95);
}

// Starts with block size 2, makes two nodes (the whole first block), then
// sets the block size for the next block and asks for a third node.
void growWithBlockSize(int records) {
    vorna_test::start({2, 101, 101});
    Vorna_FoaNode(20, F(), T());
    Vorna_FoaNode(21, F(), T());
    // Set after start, so the start-up check has already accepted 2. The three nodes differ in
    // their index, so the third cannot be found among the first two and needs a new block.
    vornaBlockSize = records;
    Vorna_FoaNode(22, F(), T());
}

// The lower bounds differ: the first block needs at least 2 records, a later block and both caches
// at least 1. Rows sit just below each bound and further down.
TEST(CoreFailures, StartUpAndBlockSizeFailuresEndAtOnce) {
    // Rebuilds perror's line from strerror, so the expected text follows the C library's wording
    // for EPERM.
    const std::string perrorLine = std::string("setrlimit: ") + std::strerror(EPERM) + "\n";
    const std::string blockBelow2 = "Vorna_Init (Node table): vornaBlockSize below 2!\n";
    const std::string iteBelow1 = "Vorna_Init (ITE CACHE): vornaIteCacheSize below 1!\n";
    const std::string eaxBelow1 = "Vorna_Init (EAx CACHE): vornaEAxCacheSize below 1!\n";
    const std::string laterBelow1 = "\nVORNA (Vorna_FoaNode): vornaBlockSize below 1!\n";
    auto startWith = [](Sizes s) { return [s] { vorna_test::start(s); }; };
    expectFatal(
        {
            {"stack limit cannot be lifted",
             [] {
                 // Has to come first, because the stack request is made during start.
                 forbidUnlimitedStack();
                 vorna_test::start({11, 101, 101});
             },
             Stream::Err, "ERROR: setrlimit\n" + perrorLine},
            {"block size 1", startWith({1, 101, 101}), Stream::Err, blockBelow2},
            {"block size 0", startWith({0, 101, 101}), Stream::Err, blockBelow2},
            {"negative block size", startWith({-7, 101, 101}), Stream::Err, blockBelow2},
            {"ITE cache size 0", startWith({11, 0, 101}), Stream::Err, iteBelow1},
            {"negative ITE cache size", startWith({11, -1, 101}), Stream::Err, iteBelow1},
            {"EAx cache size 0", startWith({11, 101, 0}), Stream::Err, eaxBelow1},
            {"negative EAx cache size", startWith({11, 101, INT_MIN}), Stream::Err, eaxBelow1},
            {"later block size 0", [] { growWithBlockSize(0); }, Stream::Err, laterBelow1},
            {"later negative block size", [] { growWithBlockSize(-3); }, Stream::Err, laterBelow1},
        },
        Ending::Exits);
}

// ---------------------------------------------------------------------------
// Exhausted memory
// ---------------------------------------------------------------------------

// Caps the address space a little above what the child uses now.
void limitAddressSpace(std::size_t headroom) {
    // The first field of statm is the total virtual size in pages, the quantity RLIMIT_AS
    // restricts.
    std::FILE *statm = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (statm == nullptr || std::fscanf(statm, "%lu", &pages) != 1) std::_Exit(94);
    std::fclose(statm);
    // With 5000 pages of 4096 bytes this is 20480000; a headroom of 8 MiB then gives a cap of
    // 28868608 bytes.
    const rlim_t now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    struct rlimit cap = {now + headroom, now + headroom};
    if (setrlimit(RLIMIT_AS, &cap) != 0) std::_Exit(93);
}

// Where the allocations of exhaustHeap go, so that none is optimised away.
void *volatile gHeapSink;

// Blocks are kept on purpose: freeing one would give the allocator memory to hand out again.
bool takeBlock(std::size_t size) {
    void *p = std::malloc(size);
    if (p == nullptr) return false;
    gHeapSink = p;
    return true;
}

// Takes every byte the allocator can still hand out, in every size class,
// so that the next small allocation fails.
void exhaustHeap() {
    // The cap comes first, since it is what makes the loops below end soon.
    limitAddressSpace(8u << 20);
    // Halving from 16 MiB down to 8192 uses up the large areas in few calls.
    for (std::size_t size = std::size_t(1) << 24; size > 4096; size /= 2)
        while (takeBlock(size)) {
        }
    // Then each size from 4096 down to 1 byte picks up the leftovers; the loop stops at 0, before
    // the unsigned size could wrap.
    for (std::size_t size = 4096; size > 0; --size)
        while (takeBlock(size)) {
        }
}

TEST(CoreFailures, OutOfMemoryEndsAtOnceWithItsMessage) {
    if (VORNA_TEST_SANITIZED) GTEST_SKIP() << "the sanitizer's allocator reserves address space and does not return null";
    // Valgrind's own memory (the program's debug information, read into
    // it) counts against these small address-space limits.
    if (RUNNING_ON_VALGRIND) GTEST_SKIP() << "valgrind's memory counts against the address-space limit";
    const std::string foaNode = "\nVORNA (Vorna_FoaNode): Out of memory error!\n";
    const std::string foaTerminal = "\nVORNA (Vorna_FoaTerminal): Out of memory error!\n";
    expectFatal(
        {
            {"slot array",
             [] {
                 limitAddressSpace(64u << 20);
                 vorna_test::start({INT_MAX, 101, 101});
             },
             Stream::Err, "Vorna_Init (Node table): Out of memoy!\n"},
            {"first node block (the slot array fits)",
             [] {
                 limitAddressSpace(128u << 20);
                 vorna_test::start({1 << 22, 101, 101});
             },
             Stream::Err, "Vorna_Init (Nodes): Out of memoy!\n"},
            {"ITE cache",
             [] {
                 limitAddressSpace(64u << 20);
                 vorna_test::start({11, INT_MAX, 101});
             },
             Stream::Err, "Vorna_Init (ITE CACHE): Out of memoy!\n"},
            {"EAx cache",
             [] {
                 limitAddressSpace(64u << 20);
                 vorna_test::start({11, 101, INT_MAX});
             },
             Stream::Err, "Vorna_Init (EAx CACHE): Out of memoy!\n"},
            {"a later node block: the count includes the node being added",
             [] {
                 limitAddressSpace(64u << 20);
                 growWithBlockSize(1 << 26);
             },
             Stream::Err, foaNode + "Currently, there exist 4 nodes.\n"},
            {"the variable table",
             [] {
                 vorna_test::start({11, 101, 101});
                 Vorna_FoaTerminal("x");
                 Vorna_FoaTerminal("y");
                 exhaustHeap();
                 Vorna_FoaTerminal("z");
             },
             Stream::Err, foaTerminal + "Currently, there exist 3 nodes.\n"},
            {"a cache list entry, on standard output",
             [] {
                 vorna_test::start({11, 101, 101});
                 exhaustHeap();
                 Vorna_AddCache([] {});
             },
             Stream::Out, "Vorna_AddCache: Out of memoy!\n"},
        },
        Ending::Exits);
}

}  // namespace
