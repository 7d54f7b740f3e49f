// The bounds of a sift, and what a sift leaves when it does not finish.
// reorder() refuses bounds that bound nothing (NaN, a growth below 1,
// negative swaps or seconds) with std::invalid_argument before it touches
// anything, and so does the checked setter of the automatic sifts' bounds;
// whatever leaves a sift by an exception (a safe-point hook, the memory
// limit, a failed allocation) leaves every function, hash and handle as it
// was, in a valid order.  Each case runs in a child: a session left broken
// ends the process at its next operation, and the child says so.  The
// oracles are truth tables read through the handles, and arithmetic for the
// adders.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unistd.h>
#include <utility>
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

using vorna_test::complain;
using vorna_test::tableOf;
using vorna_test::TruthTable;

constexpr int kVars = 10;

// Runs fn; an exception it lets out is a complaint.
template <class Fn>
void guarded(const std::string &what, Fn &&fn) {
    try {
        fn();
    } catch (const std::exception &e) {
        complain(what + ": " + e.what());
    }
}

// Functions held across a sift, with everything a sift must keep.
struct Held {
    std::vector<vorna::Bdd> x;
    std::vector<vorna::Bdd> fs;
    std::vector<TruthTable> tables;
    std::vector<std::size_t> hashes;
    std::vector<int> sizes;
    std::vector<std::string> order;
};

// Random functions over ten variables (a few hundred nodes each) and one
// that a sift shrinks, x_i == x_{9-i} for i < 5, so that a sift that runs
// changes the order.
Held hold(vorna::Session &s, unsigned seed) {
    Held h;
    for (int i = 0; i < kVars; ++i) h.x.push_back(s.var("x" + std::to_string(i)));
    std::mt19937 rng(seed);
    for (int i = 0; i < 4; ++i) {
        h.tables.push_back(vorna_test::randomTable(rng, kVars));
        h.fs.push_back(vorna_test::fromTable(h.tables.back(), h.x));
    }
    vorna::Bdd mirror = s.one();
    TruthTable t(kVars, true);
    for (int i = 0; i < kVars / 2; ++i) {
        const auto a = static_cast<std::size_t>(i), b = static_cast<std::size_t>(kVars - 1 - i);
        mirror &= vorna::biimp(h.x[a], h.x[b]);
        t = t & ~(TruthTable::variable(kVars, i) ^ TruthTable::variable(kVars, kVars - 1 - i));
    }
    h.fs.push_back(mirror);
    h.tables.push_back(t);
    for (const vorna::Bdd &f : h.fs) {
        h.hashes.push_back(f.hash());
        h.sizes.push_back(f.node_count());
    }
    h.order = s.var_names();
    return h;
}

// Complains about every way in which the session does not hold what h
// recorded: a function, a hash, a handle that no longer works, an order
// that is not a permutation of the variables or does not agree with the
// positions; with sameOrder, about a changed order or size too.  Then runs
// operations, which must give the functions the tables give.
void expectKept(vorna::Session &s, const Held &h, bool sameOrder) {
    guarded("the order", [&] {
        std::vector<std::string> names = s.var_names();
        if (sameOrder && names != h.order) complain("the order changed");
        if (static_cast<int>(names.size()) != s.var_count()) complain("var_names() does not name every variable");
        for (int p = 0; p < s.var_count() && p < static_cast<int>(names.size()); ++p) {
            const vorna::Bdd v = s.var_at(p);
            if (v.var_name() != names[static_cast<std::size_t>(p)] || s.position(v) != p || v.level() != p)
                complain("position " + std::to_string(p) + " disagrees with var_names() or var_at()");
        }
        std::sort(names.begin(), names.end());
        if (std::adjacent_find(names.begin(), names.end()) != names.end()) complain("a variable twice in the order");
        for (const vorna::Bdd &v : h.x)
            if (s.var_at(s.position(v)) != v) complain(v.var_name() + ": not at its position");
    });
    for (std::size_t i = 0; i < h.fs.size(); ++i) {
        guarded("function " + std::to_string(i), [&] {
            if (tableOf(h.fs[i], h.x) != h.tables[i]) complain("function " + std::to_string(i) + " changed");
            if (h.fs[i].hash() != h.hashes[i]) complain("function " + std::to_string(i) + ": its hash changed");
            const int size = h.fs[i].node_count();
            if (sameOrder && size != h.sizes[i])
                complain("function " + std::to_string(i) + ": " + std::to_string(h.sizes[i]) + " nodes before, " +
                         std::to_string(size) + " after");
        });
    }
    guarded("operations", [&] {
        if (tableOf(h.fs[0] & h.fs[1], h.x) != (h.tables[0] & h.tables[1])) complain("f0 & f1 is wrong");
        if (tableOf(h.fs[2] ^ ~h.fs[4], h.x) != (h.tables[2] ^ ~h.tables[4])) complain("f2 ^ ~f4 is wrong");
        if (tableOf(h.fs[3].exists(h.x[4]), h.x) != h.tables[3].exists(4)) complain("exists is wrong");
    });
}

struct BadBounds {
    const char *what;
    vorna::ReorderOptions options;
};

std::vector<BadBounds> badBounds() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto with = [](const std::function<void(vorna::ReorderOptions &)> &set) {
        vorna::ReorderOptions o;
        set(o);
        return o;
    };
    return {
        {"max_growth NaN", with([&](vorna::ReorderOptions &o) { o.max_growth = nan; })},
        {"max_growth 0.5", with([](vorna::ReorderOptions &o) { o.max_growth = 0.5; })},
        {"max_swaps -1", with([](vorna::ReorderOptions &o) { o.max_swaps = -1; })},
        {"max_seconds NaN", with([&](vorna::ReorderOptions &o) { o.max_seconds = nan; })},
        {"max_seconds -1", with([](vorna::ReorderOptions &o) { o.max_seconds = -1; })},
        {"max_growth NaN, max_seconds NaN", with([&](vorna::ReorderOptions &o) { o.max_growth = o.max_seconds = nan; })},
    };
}

bool sameBounds(const vorna::ReorderOptions &a, const vorna::ReorderOptions &b) {
    return a.max_growth == b.max_growth && a.max_swaps == b.max_swaps && a.max_seconds == b.max_seconds &&
           a.converge == b.converge;
}

using vorna_test::adder;

// What is wrong with out as the sum of a and b, on random operands; empty
// when nothing is.
std::string addsWrong(vorna::Session &s, const std::vector<vorna::Bdd> &a, const std::vector<vorna::Bdd> &b,
                      const std::vector<vorna::Bdd> &out) {
    std::mt19937 rng(11);
    const std::size_t n = a.size();
    for (int trial = 0; trial < 100; ++trial) {
        const std::uint64_t p = rng() & ((1u << n) - 1), q = rng() & ((1u << n) - 1), sum = p + q;
        const std::vector<bool> values = vorna_test::adderValues(s, a, b, p, q);
        for (std::size_t i = 0; i <= n; ++i)
            if (out[i].eval(values) != ((sum >> i & 1) != 0)) return "the adder is wrong at bit " + std::to_string(i);
    }
    return "";
}

// The bits of two operands, all of a's before all of b's: an adder in this
// order needs about 2^(bits+1) nodes, so that sifting has much to do.
struct Operands {
    std::vector<vorna::Bdd> a, b;

    Operands(vorna::Session &s, int bits) {
        for (int i = 0; i < bits; ++i) a.push_back(s.var("a" + std::to_string(i)));
        for (int i = 0; i < bits; ++i) b.push_back(s.var("b" + std::to_string(i)));
    }
    std::vector<vorna::Bdd> sum(vorna::Session &s) const { return adder(s, a, b); }
    std::string sumWrong(vorna::Session &s, const std::vector<vorna::Bdd> &out) const { return addsWrong(s, a, b, out); }
};

void expectSums(vorna::Session &s, const Operands &ops, const std::vector<vorna::Bdd> &out) {
    const std::string wrong = ops.sumWrong(s, out);
    if (!wrong.empty()) complain(wrong);
}

// What a hook throws to stop an operation.
struct Stop {};

// Bounds that bound nothing are refused before the sift starts: the
// functions, hashes, sizes and the order stay, and the session goes on
// (an operation, then a sift with good bounds).
TEST(CppReorderBounds, ReorderRefusesBoundsThatBoundNothing) {
    std::vector<vorna_test::SoundChild> cases;
    for (const BadBounds &bad : badBounds()) {
        cases.push_back({bad.what, [bad] {
                             vorna::Session s;
                             const Held h = hold(s, 21);
                             try {
                                 (void)s.reorder(bad.options);
                                 complain("reorder took the bounds");
                             } catch (const std::invalid_argument &) {
                             } catch (const std::exception &e) {
                                 complain(std::string("reorder threw another exception: ") + e.what());
                             }
                             expectKept(s, h, true);
                             guarded("reorder with good bounds", [&] { (void)s.reorder(); });
                             expectKept(s, h, false);
                         }});
    }
    vorna_test::expectSoundChildren(cases);
}

// The automatic sifts' bounds are set through a setter that checks them
// like reorder() does and changes nothing when it throws; the getter hands
// them out read-only.  Good bounds are taken and used.
TEST(CppReorderBounds, TheAutomaticBoundsHaveACheckedSetter) {
    EXPECT_TRUE((std::is_same_v<decltype(std::declval<vorna::Session &>().automatic_reorder_options()),
                                const vorna::ReorderOptions &>))
        << "automatic_reorder_options() hands out the bounds to be written unchecked";
    vorna::Options o;
    o.reordering = true;
    o.reorder_threshold = 256;
    vorna::Session s(o);
    vorna::ReorderOptions good;
    good.max_growth = 1.5;
    good.max_swaps = 100000;
    good.max_seconds = 60;
    good.converge = false;
    s.set_automatic_reorder_options(good);
    EXPECT_TRUE(sameBounds(s.automatic_reorder_options(), good));
    for (const BadBounds &bad : badBounds()) {
        SCOPED_TRACE(bad.what);
        EXPECT_THROW(s.set_automatic_reorder_options(bad.options), std::invalid_argument);
        EXPECT_TRUE(sameBounds(s.automatic_reorder_options(), good));
    }
    const Operands ops(s, 12);
    const std::vector<vorna::Bdd> out = ops.sum(s);
    EXPECT_GE(s.statistics().reorderings, 1);
    EXPECT_EQ(ops.sumWrong(s, out), "");
}

// The process's address space now, in bytes.
std::size_t addressSpace() {
    std::ifstream in("/proc/self/statm");
    std::size_t pages = 0;
    in >> pages;
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Sets the soft limit of the address space; the hard one stays, so that the
// soft one can be raised again.
void limitAddressSpace(rlim_t soft) {
    struct rlimit rl;
    if (getrlimit(RLIMIT_AS, &rl) != 0) std::_Exit(3);
    rl.rlim_cur = std::min(soft, rl.rlim_max);
    if (setrlimit(RLIMIT_AS, &rl) != 0) std::_Exit(3);
}

// An exception out of a sift, explicit or automatic, at any point: every
// held function, hash and handle stays, in a valid order, and the session
// goes on.  What may throw: a safe-point hook (at its first call, or later
// on), the memory limit, and (outside the sanitizers and valgrind, whose
// allocators reserve address space of their own) an allocation that fails
// under a cap on the address space.
TEST(CppReorderBounds, AnExceptionOutOfASiftKeepsEveryFunction) {
    std::vector<vorna_test::SoundChild> cases;
    for (const int stopAt : {1, 2, 5}) {
        cases.push_back({"reorder() with a hook that throws at its call " + std::to_string(stopAt), [stopAt] {
                             vorna::Options o;
                             o.safe_point_steps = 1;
                             vorna::Session s(o);
                             const Held h = hold(s, 22);
                             int calls = 0;
                             s.set_safe_point_hook([&] {
                                 if (++calls == stopAt) throw Stop{};
                             });
                             try {
                                 (void)s.reorder();
                             } catch (const Stop &) {
                             }
                             s.set_safe_point_hook({});
                             expectKept(s, h, false);
                             guarded("reorder after the hook", [&] { (void)s.reorder(); });
                             expectKept(s, h, false);
                         }});
    }
    for (const int stopAt : {1, 3, 10, 30}) {
        cases.push_back({"automatic sifts with a hook that throws at its call " + std::to_string(stopAt), [stopAt] {
                             vorna::Options o;
                             o.reordering = true;
                             o.reorder_threshold = 64;
                             o.safe_point_steps = 64;
                             vorna::Session s(o);
                             const Held h = hold(s, 23);
                             const Operands ops(s, 10);
                             int calls = 0;
                             s.set_safe_point_hook([&] {
                                 if (++calls == stopAt) throw Stop{};
                             });
                             try {
                                 (void)ops.sum(s);
                             } catch (const Stop &) {
                             }
                             s.set_safe_point_hook({});
                             expectKept(s, h, false);
                             guarded("the adder after the hook", [&] { expectSums(s, ops, ops.sum(s)); });
                             expectKept(s, h, false);
                         }});
    }
    for (const std::size_t mib : {3, 6, 12}) {
        cases.push_back({"sifts at a memory limit of " + std::to_string(mib) + " MiB", [mib] {
                             vorna::Options o;
                             o.memory_limit = mib << 20;
                             vorna::Session s(o);
                             const Held h = hold(s, 24);
                             // Grouped adders as wide as fit, then sifts, explicit and automatic.
                             const Operands ops(s, 18);
                             std::vector<vorna::Bdd> kept;
                             for (long bits = 8; bits <= 18; ++bits) {
                                 try {
                                     kept = adder(s, std::vector<vorna::Bdd>(ops.a.begin(), ops.a.begin() + bits),
                                                  std::vector<vorna::Bdd>(ops.b.begin(), ops.b.begin() + bits));
                                 } catch (const vorna::memory_limit_error &) {
                                     break;
                                 }
                             }
                             try {
                                 (void)s.reorder();
                             } catch (const vorna::memory_limit_error &) {
                             }
                             expectKept(s, h, false);
                             s.set_reordering(true);
                             try {
                                 (void)ops.sum(s);
                             } catch (const vorna::memory_limit_error &) {
                             }
                             expectKept(s, h, false);
                         }});
    }
    if (!VORNA_TEST_SANITIZED && !RUNNING_ON_VALGRIND) {
        for (const std::size_t room : {std::size_t(0), std::size_t(256) << 10, std::size_t(1) << 20, std::size_t(4) << 20}) {
            cases.push_back({"reorder() with " + std::to_string(room >> 10) + " KiB of address space left", [room] {
                                 vorna::Session s;
                                 const Held h = hold(s, 25);
                                 const Operands ops(s, 13);
                                 const std::vector<vorna::Bdd> out = ops.sum(s);
                                 struct rlimit was;
                                 if (getrlimit(RLIMIT_AS, &was) != 0) std::_Exit(3);
                                 limitAddressSpace(static_cast<rlim_t>(addressSpace() + room));
                                 try {
                                     (void)s.reorder();
                                 } catch (const std::bad_alloc &) {
                                 } catch (const vorna::memory_limit_error &) {
                                 }
                                 limitAddressSpace(was.rlim_cur);
                                 expectKept(s, h, false);
                                 guarded("the adder", [&] { expectSums(s, ops, out); });
                             }});
        }
    }
    vorna_test::expectSoundChildren(cases);
}

}  // namespace
