// The memory limit under an address-space or data limit (setrlimit): the
// automatic limit leaves the library and the layer the headroom they need,
// so that the session throws vorna::memory_limit_error before the library
// could run out of memory and end the process: between operations (many
// results kept, the session growing by moves), inside one operation that
// passes the limit (its safe points), and while loading a file.  Each case
// runs in a child whose limit cannot be raised again; the child must end
// normally with nothing on its standard error (the library's out-of-memory
// message goes there), and its functions must survive the error.
//
// Not under the sanitizers, which reserve address space of their own, nor
// under valgrind, whose own memory counts against the limit.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "child.h"
#include "cube_files.h"
#include "sanitizers.h"
#include "under_valgrind.h"
#include "vorna.hpp"

namespace {

// What the child reports on its standard output, and its exit codes.
constexpr int kLimitReached = 0;  // memory_limit_error, and everything intact
constexpr int kNoLimitReached = 10;
constexpr int kBroken = 11;       // a function changed, or the session is not usable

// Skips the test that uses it (a macro: GTEST_SKIP returns from the
// function it stands in).
#define VORNA_SKIP_UNLESS_PLAIN()                                                                  \
    do {                                                                                          \
        if (VORNA_TEST_SANITIZED) GTEST_SKIP() << "the sanitizers reserve address space of their own"; \
        if (RUNNING_ON_VALGRIND) GTEST_SKIP() << "valgrind's memory counts against the limit";    \
    } while (false)

// The process's address space now, in bytes.
std::size_t addressSpace() {
    std::ifstream in("/proc/self/statm");
    std::size_t pages = 0;
    in >> pages;
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Caps the child at what it holds now and `more` bytes beside.
void limitTo(int resource, std::size_t more) {
    const rlim_t cap = static_cast<rlim_t>(addressSpace() + more);
    const struct rlimit rl = {cap, cap};
    if (setrlimit(resource, &rl) != 0) std::_Exit(3);
}

[[noreturn]] void report(int code, const std::string &what) {
    std::fputs(what.c_str(), stdout);
    std::fflush(stdout);
    std::_Exit(code);
}

// A diagram of about `width` nodes a level over x[from] .. x[to - 1]: each
// node's else child is a node of the level below, its then child one of a
// sample of all below; a cone of halving levels on top leads to one root
// that reaches them all.
vorna::Bdd layered(vorna::Session &s, const std::vector<vorna::Bdd> &x, int from, int to, long width, unsigned seed) {
    std::mt19937_64 rng(seed);
    int cone = 0;
    while ((1L << cone) < width) ++cone;
    std::vector<vorna::Bdd> below{s.one(), s.zero()}, sample{s.one(), s.zero()}, level;
    int v = to - 1;
    for (; v >= from + cone; --v) {
        level.clear();
        for (long i = 0; i < width; ++i) {
            const vorna::Bdd &lo = below[static_cast<std::size_t>(i) % below.size()];
            vorna::Bdd hi = sample[rng() % sample.size()];
            if (hi == lo) hi = ~lo;
            level.push_back(vorna::make_node(x[static_cast<std::size_t>(v)], lo, hi));
        }
        for (const vorna::Bdd &n : level) {
            if (sample.size() < 4096) {
                sample.push_back(n);
            } else if (rng() % 8 == 0) {
                sample[rng() % sample.size()] = n;
            }
        }
        below.swap(level);
    }
    for (; v >= from; --v) {
        level.clear();
        for (std::size_t i = 0; i < below.size(); i += 2)
            level.push_back(vorna::make_node(x[static_cast<std::size_t>(v)], below[i],
                                             i + 1 < below.size() ? below[i + 1] : ~below[i]));
        below.swap(level);
    }
    return below[0];
}

// What a function answers at some assignments, to see it unchanged later.
std::vector<bool> fingerprint(const vorna::Bdd &f, int vars) {
    std::mt19937 rng(5);
    std::vector<bool> answers;
    for (int k = 0; k < 64; ++k) {
        std::vector<bool> values(static_cast<std::size_t>(vars));
        for (std::size_t p = 0; p < values.size(); ++p) values[p] = (rng() & 1u) != 0;
        answers.push_back(f.eval(values));
    }
    return answers;
}

// After the error, with the handles dropped that the caller chose to drop:
// the session still works (x0 ^ x1 by its truth table, position by
// position).
void expectUsable(const std::vector<vorna::Bdd> &x) {
    const vorna::Bdd f = (x[0] & ~x[1]) | (~x[0] & x[1]);
    std::vector<bool> values(x.size(), false);
    for (int row = 0; row < 4; ++row) {
        values[0] = (row & 1) != 0;
        values[1] = (row & 2) != 0;
        if (f.eval(values) != (values[0] != values[1])) report(kBroken, "x0 ^ x1 is wrong after the error");
    }
    if (f != (x[0] ^ x[1])) report(kBroken, "two forms of x0 ^ x1 differ after the error");
}

void expectEnded(const vorna_test::ChildResult &r, const char *stdoutWanted) {
    ASSERT_TRUE(r.exited) << "the child ended by signal " << r.signal << "; stderr: " << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitCode, kLimitReached) << r.out;
    EXPECT_NE(r.out.find(stdoutWanted), std::string::npos) << r.out;
}
void expectChild(const std::function<void()> &body, const char *stdoutWanted) {
    expectEnded(vorna_test::runChild(body), stdoutWanted);
}

// Many operations, every result kept, until the limit: the session grows
// by moves between operations up to it.
TEST(CppLimits, ResultsKeptUntilTheLimitUnderAnAddressSpaceLimit) {
    VORNA_SKIP_UNLESS_PLAIN();
    expectChild(
        [] {
            limitTo(RLIMIT_AS, std::size_t(192) << 20);
            vorna::Session s;
            const std::vector<vorna::Bdd> x = vorna_test::cubeVariables(s, 64);
            std::vector<vorna::Bdd> kept;
            std::vector<vorna_test::CubeLiterals> cubes;
            try {
                for (unsigned seed = 0;; ++seed) {
                    const std::vector<vorna_test::CubeLiterals> more = vorna_test::randomCubes(seed, 1000, 64, 24);
                    for (const vorna_test::CubeLiterals &c : more) {
                        kept.push_back(vorna_test::cubeOf(c, x));
                        cubes.push_back(c);
                    }
                    if (seed > 100000) report(kNoLimitReached, "no limit reached");
                }
            } catch (const vorna::memory_limit_error &e) {
                const vorna_test::CubeChecker check(s, 64);
                for (std::size_t i = 0; i < kept.size(); i += 101)
                    if (!check.holds(kept[i], cubes[i], static_cast<unsigned>(i))) report(kBroken, "a cube changed");
                kept.resize(kept.size() / 2);
                expectUsable(x);
                report(kLimitReached, e.what());
            }
        },
        "the memory limit");
}

// One operation that passes the limit on its own: the exclusive or of two
// unrelated diagrams over the same variables is far larger than both, and
// the session grows inside it on the way.  Under address-space
// limits of two sizes and under a data limit, side by side.
TEST(CppLimits, OneOperationPastTheLimitStopsAtASafePoint) {
    VORNA_SKIP_UNLESS_PLAIN();
    const struct {
        int resource;
        std::size_t more;  // bytes beside what the child holds
        long width;        // nodes a level of each operand
    } cases[] = {{RLIMIT_AS, std::size_t(96) << 20, 3000},
                 {RLIMIT_AS, std::size_t(160) << 20, 4000},
                 {RLIMIT_DATA, std::size_t(96) << 20, 3000}};
    std::vector<std::function<void()>> bodies;
    for (const auto &c : cases) {
        bodies.emplace_back([c] {
            limitTo(c.resource, c.more);
            vorna::Session s;
            std::vector<vorna::Bdd> x;
            for (int i = 0; i < 40; ++i) x.push_back(s.var("x" + std::to_string(i)));
            const vorna::Bdd f = layered(s, x, 0, 40, c.width, 1), g = layered(s, x, 0, 40, c.width, 2);
            const int fNodes = f.node_count(), gNodes = g.node_count();
            const std::vector<bool> fAnswers = fingerprint(f, 40), gAnswers = fingerprint(g, 40);
            try {
                const vorna::Bdd h = f ^ g;
                report(kNoLimitReached, "no limit reached: " + std::to_string(h.node_count()) + " nodes");
            } catch (const vorna::memory_limit_error &e) {
                if (f.node_count() != fNodes || g.node_count() != gNodes || fingerprint(f, 40) != fAnswers ||
                    fingerprint(g, 40) != gAnswers)
                    report(kBroken, "f or g changed");
                expectUsable(x);
                report(kLimitReached, e.what());
            }
        });
    }
    const std::vector<vorna_test::ChildResult> results = vorna_test::runChildren(bodies);
    for (std::size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        expectEnded(results[i], "vorna: operator^: the memory limit");
    }
}

// A file too large for what the address space leaves is refused before
// anything is made; one that fits loads.
TEST(CppLimits, LoadingUnderAnAddressSpaceLimit) {
    VORNA_SKIP_UNLESS_PLAIN();
    constexpr int kVars = 64;
    const std::vector<vorna_test::CubeLiterals> cubes = vorna_test::randomCubes(3, 60000, kVars, 20);
    std::string bytes;
    {
        vorna::Session s;
        const std::vector<vorna::Bdd> x = vorna_test::cubeVariables(s, kVars);
        std::vector<std::pair<std::string, vorna::Bdd>> roots;
        for (const vorna_test::CubeLiterals &c : cubes) roots.emplace_back("", vorna_test::cubeOf(c, x));
        ASSERT_GT(s.nodes(), 900000);
        std::ostringstream out;
        vorna::save(out, roots);
        bytes = out.str();
    }
    expectChild(
        [&] {
            limitTo(RLIMIT_AS, std::size_t(96) << 20);
            vorna::Session s;
            const vorna::Bdd a = s.var("a"), b = s.var("b");
            std::istringstream in(bytes);
            try {
                (void)vorna::load(s, in);
                report(kNoLimitReached, "loaded");
            } catch (const vorna::memory_limit_error &e) {
                if (s.var_count() != 2 || !(a & ~b).eval({true, false})) report(kBroken, "the session changed");
                report(kLimitReached, e.what());
            }
        },
        "vorna: load: ");
    expectChild(
        [&] {
            limitTo(RLIMIT_AS, std::size_t(1) << 30);
            vorna::Session s;
            std::istringstream in(bytes);
            const auto roots = vorna::load(s, in);
            const vorna_test::CubeChecker check(s, kVars);
            for (std::size_t i = 0; i < roots.size(); i += 13)
                if (!check.holds(roots[i].second, cubes[i], static_cast<unsigned>(i))) report(kBroken, "a cube changed");
            report(kLimitReached, "loaded " + std::to_string(roots.size()));
        },
        "loaded 60000");
}

}  // namespace
