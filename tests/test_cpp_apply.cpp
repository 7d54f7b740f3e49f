// The C++ layer's own Boolean recursions and the safe points inside them:
// results are canonical diagrams of the right functions, and convert into
// the library as the library's own if-then-else of the converted operands;
// an operation stopped at a safe point (the memory limit, a hook that
// throws) is undone or run again without disturbing a handle.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixture.h"
#include "random_tables.h"
#include "truth_table.h"
#include "vorna.hpp"

using vorna_test::TruthTable;

namespace {

std::vector<vorna::Bdd> variables(vorna::Session &s, int n, const char *prefix = "x") {
    std::vector<vorna::Bdd> x;
    for (int i = 0; i < n; ++i) x.push_back(s.var(prefix + std::to_string(i)));
    return x;
}

TruthTable tableOf(const vorna::Bdd &f, int nvars) { return vorna_test::truthTableOf(f, nvars); }

// The connectives against truth tables, read from the session's store, and
// against the library: the library's canonical form makes the conversion
// of a result (raw::edge) equal, node and mark, to the library's
// if-then-else of the converted operands, and the conversion back
// (raw::bdd) is the session's result itself.  The library is started for
// the test (the Library fixture) and ended after it.
class CppApplyRaw : public vorna_test::Library {};

TEST_F(CppApplyRaw, TheConnectivesConvertToTheLibrarysIfThenElse) {
    constexpr int kVars = 7;
    vorna::Session s;
    const std::vector<vorna::Bdd> x = variables(s, kVars);
    for (const vorna::Bdd &v : x) (void)vorna::raw::edge(v);  // the library's variables in the session's order
    std::mt19937 rng(21);
    struct F {
        vorna::Bdd f;
        TruthTable t;
    };
    std::vector<F> pool;
    for (int i = 0; i < 24; ++i) {
        const TruthTable t = vorna_test::randomTable(rng, kVars, vorna_test::randomDensity(rng));
        pool.push_back({vorna_test::fromTable(t, x), t});
    }
    pool.push_back({s.one(), ~TruthTable(kVars)});
    pool.push_back({s.zero(), TruthTable(kVars)});
    for (int i = 0; i < kVars; ++i) pool.push_back({x[static_cast<std::size_t>(i)], TruthTable::variable(kVars, i)});
    auto pick = [&]() -> const F & { return pool[rng() % pool.size()]; };
    const Vorna_Edge T = vorna_termTrue, Fl = vorna_termFalse;
    for (int round = 0; round < 3000; ++round) {
        const F &a = pick(), &b = pick(), &c = pick();
        const Vorna_Edge ea = vorna::raw::edge(a.f), eb = vorna::raw::edge(b.f), ec = vorna::raw::edge(c.f);
        struct Case {
            const char *name;
            vorna::Bdd got;
            Vorna_Edge library;
            TruthTable want;
        };
        const Case cases[] = {
            {"&", a.f & b.f, Vorna_ITE(ea, eb, Fl), a.t & b.t},
            {"|", a.f | b.f, Vorna_ITE(ea, T, eb), a.t | b.t},
            {"^", a.f ^ b.f, Vorna_ITE(ea, Vorna_NOT(eb), eb), a.t ^ b.t},
            {"-", a.f - b.f, Vorna_ITE(ea, Vorna_NOT(eb), Fl), a.t & ~b.t},
            {"implies", a.f.implies(b.f), Vorna_ITE(ea, eb, T), ~a.t | b.t},
            {"biimp", vorna::biimp(a.f, b.f), Vorna_ITE(ea, eb, Vorna_NOT(eb)), ~(a.t ^ b.t)},
            {"ite", vorna::ite(a.f, b.f, c.f), Vorna_ITE(ea, eb, ec), TruthTable::ite(a.t, b.t, c.t)},
            {"ite(f, g, ~g)", vorna::ite(a.f, b.f, ~b.f), Vorna_ITE(ea, eb, Vorna_NOT(eb)), ~(a.t ^ b.t)},
            {"ite(f, ~f, h)", vorna::ite(a.f, ~a.f, c.f), Vorna_ITE(ea, Vorna_NOT(ea), ec), ~a.t & c.t},
        };
        for (const Case &k : cases) {
            ASSERT_EQ(tableOf(k.got, kVars), k.want) << k.name << " round " << round;
            ASSERT_EQ(vorna_test::StoredDiagram(k.got).defect(), "") << k.name << " round " << round;
            const Vorna_Edge got = vorna::raw::edge(k.got);
            ASSERT_TRUE(got.node == k.library.node && got.mark == k.library.mark) << k.name << " round " << round;
            const vorna::Bdd back = vorna::raw::bdd(s, k.library);
            ASSERT_EQ(tableOf(back, kVars), k.want) << k.name << " round " << round;
            ASSERT_EQ(back, k.got) << k.name << " round " << round;
        }
        vorna::Bdd d = a.f;
        d -= b.f;
        ASSERT_EQ(d, a.f - b.f);
        if (round % 300 == 299) {
            s.collect();
            Vorna_IncCounter();  // no library edge is held across rounds
        }
    }
}

// A grouped sum (all of a before all of b) makes one operation that
// builds exponentially many nodes from a tiny start: the records grow in
// place inside the operation, which goes on without a restart, and the
// function is right.
TEST(CppApply, ABigOperationGrowsInsideItselfAndGivesTheRightFunction) {
    constexpr int kBits = 10;
    vorna::Options o;
    o.block_size = 101;
    o.safe_point_steps = 32;
    vorna::Session s(o);
    const std::vector<vorna::Bdd> a = variables(s, kBits, "a"), b = variables(s, kBits, "b");
    // a.b == 0 over 20 variables, the conjunction of ~(a_i & b_i), in one
    // operation: f & g with f and g each half of the pairs.
    vorna::Bdd f = s.one(), g = s.one();
    for (int i = 0; i < kBits; ++i) (i % 2 ? f : g) &= ~(a[static_cast<std::size_t>(i)] & b[static_cast<std::size_t>(i)]);
    const vorna::Bdd parityA = [&] {
        vorna::Bdd p = s.zero();
        for (const vorna::Bdd &v : a) p ^= v;
        return p;
    }();
    const long restartsBefore = s.statistics().restarts;
    const vorna::Bdd r = (f & g) ^ parityA;
    const vorna::SessionStatistics st = s.statistics();
    EXPECT_EQ(st.restarts, restartsBefore);
    EXPECT_GT(st.block_size, o.block_size);
    // The oracle: bit i of a row is a_i, bit kBits + i is b_i.
    TruthTable want(2 * kBits);
    for (std::size_t row = 0; row < want.rows(); ++row) {
        const std::size_t av = row & ((std::size_t(1) << kBits) - 1), bv = row >> kBits;
        bool parity = false;
        for (int i = 0; i < kBits; ++i) parity ^= ((av >> i) & 1) != 0;
        want.set(row, ((av & bv) == 0) != parity);
    }
    EXPECT_EQ(tableOf(r, 2 * kBits), want);
}

// A single operation that would pass the memory limit stops at a safe
// point before storage passes it by more than a few percent, undoes what
// it made and throws memory_limit_error; every handle keeps its function
// and the session goes on.
TEST(CppApply, TheMemoryLimitHoldsInsideOneOperation) {
    constexpr int kHalf = 9;
    vorna::Options o;
    o.memory_limit = 8u << 20;
    o.safe_point_steps = 256;
    vorna::Session s(o);
    const std::vector<vorna::Bdd> a = variables(s, 2 * kHalf, "a"), b = variables(s, 2 * kHalf, "b");
    // With every a above every b, f | g must tell apart all 2^18 sets of
    // a's: one operation of more than 2^18 nodes, from two of 2^10.
    vorna::Bdd f = s.zero(), g = s.zero();
    for (int i = 0; i < kHalf; ++i) {
        f |= a[static_cast<std::size_t>(i)] & b[static_cast<std::size_t>(i)];
        g |= a[static_cast<std::size_t>(kHalf + i)] & b[static_cast<std::size_t>(kHalf + i)];
    }
    const vorna::Bdd small = a[0] & ~b[1];
    const std::string fCount = f.satcount_exact(4 * kHalf);
    const std::string fromBefore = (f & small).satcount_exact(4 * kHalf);
    try {
        const vorna::Bdd r = f | g;
        FAIL() << "no memory_limit_error, " << r.node_count() << " nodes";
    } catch (const vorna::memory_limit_error &e) {
        const std::string m = e.what();
        // "... (N bytes in use) ..."
        const std::size_t open = m.rfind('(');
        ASSERT_NE(open, std::string::npos) << m;
        const double used = std::stod(m.substr(open + 1));
        EXPECT_LE(used, 1.03 * static_cast<double>(o.memory_limit)) << m;
    }
    EXPECT_LE(s.statistics().storage_bytes, o.memory_limit);
    EXPECT_EQ(f.satcount_exact(4 * kHalf), fCount);
    EXPECT_EQ((f & small).satcount_exact(4 * kHalf), fromBefore);
    // a & b over one pair: a quarter of the assignments of the others.
    EXPECT_EQ((a[0] & b[0]).satcount_exact(4 * kHalf), std::to_string(1L << (4 * kHalf - 2)));
}

// A hook that throws stops a long operation at a safe point: the
// exception reaches the caller, nothing the operation made is kept, every
// handle keeps its function; without the hook the same operation ends.
// An operation started from the hook is refused.
TEST(CppApply, ASafePointHookStopsALongOperation) {
    constexpr int kBits = 10;
    vorna::Options o;
    o.safe_point_steps = 16;
    vorna::Session s(o);
    const std::vector<vorna::Bdd> a = variables(s, kBits, "a"), b = variables(s, kBits, "b");
    vorna::Bdd f = s.zero(), g = s.one();
    for (int i = 0; i < kBits; ++i) {
        f |= a[static_cast<std::size_t>(i)] & b[static_cast<std::size_t>(i)];
        g &= a[static_cast<std::size_t>(i)] ^ b[static_cast<std::size_t>((i + 3) % kBits)];
    }
    const TruthTable tf = tableOf(f, 2 * kBits), tg = tableOf(g, 2 * kBits);
    struct Stop {};
    int calls = 0;
    s.set_safe_point_hook([&] {
        if (++calls == 3) throw Stop{};
    });
    EXPECT_THROW((void)(f ^ g), Stop);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(tableOf(f, 2 * kBits), tf);
    EXPECT_EQ(tableOf(g, 2 * kBits), tg);
    s.set_safe_point_hook([&] { (void)(a[0] & b[0]); });
    EXPECT_THROW((void)(f ^ g), std::logic_error);
    s.set_safe_point_hook({});
    EXPECT_EQ(tableOf(f ^ g, 2 * kBits), tf ^ tg);
}

// Growth carries the operation cache over: variables (a node each, and
// no look-up in the cache) until the records grow and the cache with them;
// a result computed before is then found in the cache, and the
// recomputation makes no node.  The cache is lossy: a few entries may
// collide in the larger table, so some recomputation is allowed, not most.
TEST(CppApply, GrowthKeepsTheOperationCache) {
    vorna::Options o;
    o.block_size = 101;
    vorna::Session s(o);
    const std::vector<vorna::Bdd> x = variables(s, 14);
    vorna::Bdd f = s.zero(), g = s.zero();
    for (int i = 0; i < 7; ++i) {
        f ^= x[static_cast<std::size_t>(i)] & x[static_cast<std::size_t>(13 - i)];
        g |= x[static_cast<std::size_t>(2 * i)] ^ x[static_cast<std::size_t>(2 * i + 1)];
    }
    const long coldBefore = s.statistics().cache_lookups;
    const vorna::Bdd r = f & g;
    const long cold = s.statistics().cache_lookups - coldBefore;
    ASSERT_GT(cold, 40);
    const vorna::SessionStatistics grownFrom = s.statistics();
    std::vector<vorna::Bdd> more;
    for (int i = 0; s.statistics().block_size == grownFrom.block_size; ++i) {
        ASSERT_LT(i, 1000000);
        more.push_back(s.var("y" + std::to_string(i)));
    }
    const vorna::SessionStatistics before = s.statistics();
    EXPECT_GT(before.op_cache_size, grownFrom.op_cache_size);
    EXPECT_EQ(before.cache_lookups, grownFrom.cache_lookups);
    EXPECT_EQ(f & g, r);
    const vorna::SessionStatistics after = s.statistics();
    EXPECT_EQ(after.nodes_made, before.nodes_made);
    EXPECT_LE(after.cache_lookups - before.cache_lookups, cold / 8);
    EXPECT_GE(after.cache_hits - before.cache_hits, 1);
}

// make_node: the node, normalised, or an error for a variable that does
// not lie above both children.  A complemented then child moves its mark
// to the edge into the node:
//
//   make_node(x1, lo, ~h)  =  ~(x1 ? h : ~lo)      stored: x1 --then--> h
//                                                          x1 --else--> ~lo
TEST(CppApply, MakeNode) {
    vorna::Session s;
    const std::vector<vorna::Bdd> x = variables(s, 4);
    const vorna::Bdd lo = x[2] & x[3], hi = x[2] ^ x[3];
    EXPECT_EQ(vorna::make_node(x[1], lo, hi), vorna::ite(x[1], hi, lo));
    EXPECT_EQ(vorna::make_node(x[1], lo, ~hi), vorna::ite(x[1], ~hi, lo));  // a complemented then child
    EXPECT_EQ(vorna::make_node(x[0], ~lo, ~lo), ~lo);
    EXPECT_EQ(vorna::make_node(x[3], s.zero(), s.one()), x[3]);
    EXPECT_EQ(vorna::make_node(x[0], s.one(), s.zero()), ~x[0]);
    const vorna::Bdd h = x[2] | x[3];  // a regular edge: x2 ? 1 : x3
    ASSERT_FALSE(h.negated());
    const vorna::Bdd n = vorna::make_node(x[1], lo, ~h);
    EXPECT_TRUE(n.negated());
    EXPECT_EQ(n.high(), h);
    EXPECT_EQ(n.low(), ~lo);
    EXPECT_EQ(n.then_branch(), ~h);
    EXPECT_EQ(n.else_branch(), lo);
    for (const auto &bad : {std::make_pair(x[2], lo), std::make_pair(x[3], hi), std::make_pair(x[2] & x[3], s.one())})
        EXPECT_THROW(vorna::make_node(bad.first, bad.second, s.one()), std::invalid_argument);
    EXPECT_THROW(vorna::make_node(x[2], s.zero(), x[1]), std::invalid_argument);
}

// pick_cube: one path's literals, root first, whose conjunction implies
// the function.
TEST(CppApply, PickCube) {
    constexpr int kVars = 6;
    vorna::Session s;
    const std::vector<vorna::Bdd> x = variables(s, kVars);
    std::mt19937 rng(3);
    EXPECT_EQ(s.zero().pick_cube(), std::nullopt);
    EXPECT_EQ(s.one().pick_cube(), std::vector<vorna::Literal>{});
    for (int round = 0; round < 200; ++round) {
        const TruthTable t = vorna_test::randomTable(rng, kVars, vorna_test::randomDensity(rng));
        const vorna::Bdd f = vorna_test::fromTable(t, x);
        const auto cube = f.pick_cube();
        ASSERT_EQ(cube.has_value(), t.ones() != 0);
        if (!cube) continue;
        TruthTable c = ~TruthTable(kVars);
        int last = -1;
        for (const vorna::Literal &l : *cube) {
            const int p = l.var.level();
            ASSERT_GT(p, last);
            last = p;
            c = c & (l.value ? TruthTable::variable(kVars, p) : ~TruthTable::variable(kVars, p));
        }
        ASSERT_EQ(c & ~t, TruthTable(kVars)) << round;
    }
}

}  // namespace
