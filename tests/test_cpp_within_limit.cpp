// Operations that could take a session far past its memory limit
// (Options::memory_limit) stay within it or throw vorna::memory_limit_error
// and leave the session as it was: a new variable order whose diagrams do
// not fit, and the exact count of a function of 10^5 variables, whose
// per-node numbers of 10^5 bits would take gigabytes.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "child.h"
#include "handle_tables.h"
#include "random_tables.h"
#include "sanitizers.h"
#include "truth_table.h"
#include "under_valgrind.h"
#include "adders.h"
#include "vorna.hpp"

namespace {

using vorna_test::tableOf;
using vorna_test::TruthTable;

constexpr std::size_t kLimit = std::size_t(64) << 20;

// A 20-bit adder with its operands interleaved (a0 b0 a1 b1 ...: 650
// nodes), and beside it a random function of six more variables.  All of
// a's bits before all of b's would take more than five million nodes, far
// past 64 MiB at any size of node; the bits interleaved from the most
// significant down take about a hundred.
TEST(CppWithinLimit, ANewOrderThatDoesNotFitIsRefused) {
    constexpr int kBits = 20;
    vorna::Options o;
    o.memory_limit = kLimit;
    vorna::Session s(o);
    std::vector<vorna::Bdd> a, b, e;
    for (int i = 0; i < kBits; ++i) {
        a.push_back(s.var("a" + std::to_string(i)));
        b.push_back(s.var("b" + std::to_string(i)));
    }
    for (int i = 0; i < 6; ++i) e.push_back(s.var("e" + std::to_string(i)));
    const std::vector<vorna::Bdd> out = vorna_test::adder(s, a, b);
    std::mt19937 rng(5);
    const TruthTable te = vorna_test::randomTable(rng, 6);
    const vorna::Bdd f = vorna_test::fromTable(te, e);

    // The sums on random operands, and the function of e, in whatever order.
    const auto expectFunctions = [&] {
        std::mt19937 draw(6);
        for (int trial = 0; trial < 100; ++trial) {
            const std::uint64_t p = draw() & ((1u << kBits) - 1), q = draw() & ((1u << kBits) - 1), sum = p + q;
            std::vector<bool> values(static_cast<std::size_t>(s.var_count()), false);
            for (std::size_t i = 0; i < a.size(); ++i) {
                values[static_cast<std::size_t>(s.position(a[i]))] = (p >> i & 1) != 0;
                values[static_cast<std::size_t>(s.position(b[i]))] = (q >> i & 1) != 0;
            }
            for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i].eval(values), (sum >> i & 1) != 0) << p << " + " << q;
        }
        EXPECT_EQ(tableOf(f, e), te);
        EXPECT_EQ(tableOf(f & ~e[2], e), te & ~TruthTable::variable(6, 2));
    };

    const std::vector<std::string> names = s.var_names();
    const int nodes = vorna::node_count(out);
    std::vector<vorna::Bdd> grouped(a);
    grouped.insert(grouped.end(), b.begin(), b.end());
    grouped.insert(grouped.end(), e.begin(), e.end());
    EXPECT_THROW(s.set_order(grouped), vorna::memory_limit_error);
    EXPECT_EQ(s.var_names(), names);
    EXPECT_LE(s.statistics().storage_bytes, kLimit);
    EXPECT_TRUE(s.zero().is_zero());
    EXPECT_EQ(vorna::node_count(out), nodes);
    expectFunctions();

    std::vector<vorna::Bdd> fromTheTop;
    for (std::size_t i = a.size(); i-- > 0;) {
        fromTheTop.push_back(b[i]);
        fromTheTop.push_back(a[i]);
    }
    fromTheTop.insert(fromTheTop.end(), e.begin(), e.end());
    s.set_order(fromTheTop);
    EXPECT_EQ(s.position(b[kBits - 1]), 0);
    EXPECT_EQ(s.position(e[0]), 2 * kBits);
    EXPECT_LT(vorna::node_count(out), nodes);
    expectFunctions();
}

// The process's address space now, in bytes.
std::size_t addressSpace() {
    std::ifstream in("/proc/self/statm");
    std::size_t pages = 0;
    in >> pages;
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// The most memory the process has held, in bytes.
std::size_t peakResident() {
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return static_cast<std::size_t>(u.ru_maxrss) * 1024;
}

// 2^k in decimal digits: doublings 29 bits at a time, in base 10^9.
std::string powerOfTwo(int k) {
    std::vector<std::uint64_t> limbs = {1};  // least significant first
    for (int left = k; left > 0; left -= 29) {
        const int step = std::min(left, 29);
        std::uint64_t carry = 0;
        for (std::uint64_t &limb : limbs) {
            const std::uint64_t v = (limb << step) + carry;
            limb = v % 1000000000u;
            carry = v / 1000000000u;
        }
        if (carry != 0) limbs.push_back(carry);
    }
    std::string digits = std::to_string(limbs.back());
    for (std::size_t i = limbs.size() - 1; i-- > 0;) {
        const std::string part = std::to_string(limbs[i]);
        digits += std::string(9 - part.size(), '0') + part;
    }
    return digits;
}

// The parity of 10^5 variables has one node a level, and 2^99999
// satisfying assignments: a number of 10^5 bits for each of 10^5 nodes is
// more than a gigabyte.  Under a limit of 64 MiB the count either comes
// out right or throws memory_limit_error, and the process's peak grows by
// a few times the limit at most.  In a child, whose address space is also
// capped at a gigabyte more than it holds, so that a count without bounds
// fails there (std::bad_alloc) rather than take the machine.  Not under
// the sanitizers or valgrind, whose own memory is most of what the
// process holds.
TEST(CppWithinLimit, AnExactCountOfManyVariablesStaysNearTheLimit) {
    if (VORNA_TEST_SANITIZED || RUNNING_ON_VALGRIND) GTEST_SKIP() << "the peak memory is the tools' own";
    constexpr int kVars = 100000;
    const std::string expected = powerOfTwo(kVars - 1);
    ASSERT_EQ(expected.size(), 30103u);  // 99999 log10(2), rounded up
    vorna_test::expectSoundChildren({{"satcount_exact of a parity of 10^5 variables", [&expected] {
        vorna::Options o;
        o.memory_limit = kLimit;
        vorna::Session s(o);
        std::vector<vorna::Bdd> x;
        for (int i = 0; i < kVars; ++i) x.push_back(s.var("x" + std::to_string(i)));
        vorna::Bdd parity = s.zero();
        for (std::size_t i = x.size(); i-- > 0;) parity = x[i] ^ parity;
        if (parity.node_count() != kVars + 1) vorna_test::complain("the parity has " + std::to_string(parity.node_count()) + " nodes");

        const rlim_t cap = static_cast<rlim_t>(addressSpace() + (std::size_t(1) << 30));
        const struct rlimit rl = {cap, cap};
        if (setrlimit(RLIMIT_AS, &rl) != 0) std::_Exit(3);
        const std::size_t before = peakResident();
        try {
            if (parity.satcount_exact(kVars) != expected) vorna_test::complain("the count is wrong");
        } catch (const vorna::memory_limit_error &) {
        } catch (const std::bad_alloc &) {
            vorna_test::complain("std::bad_alloc: the count went on past a gigabyte");
        }
        const std::size_t grown = peakResident() - before;
        if (grown > 4 * kLimit)
            vorna_test::complain("the peak grew by " + std::to_string(grown >> 20) + " MiB under a limit of " +
                                 std::to_string(kLimit >> 20) + " MiB");
        if (tableOf(x[0] ^ ~x[1], {x[0], x[1]}) != (TruthTable::variable(2, 0) ^ ~TruthTable::variable(2, 1)))
            vorna_test::complain("x0 ^ ~x1 is wrong after the count");
    }}});
}

}  // namespace
