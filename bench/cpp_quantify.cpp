// cpp_quantify: what memoisation buys in quantification, and what the C++
// layer costs.
//
// The diagram: f = parity(x0 .. x(n-1)) & y, with y last in the order.
// Every level has two nodes (f restricted so far to odd or even parity),
// each reached from both nodes above, so f has 2n + 1 nodes but 2^n paths
// into y:
//
//     x0
//     | \_      every node of a level has one edge to each node of the
//     x1  x1    next level
//     | X |
//     ..  ..
//        y
//
// Vorna_E(f, y) walks every path (2^n visits); vorna::Bdd::exists(Cube{y})
// visits each node once.  BuDDy's bdd_exist, which also memoises, is the
// peer.  Every call starts cold: before it, untimed, the operation caches
// are emptied (for vorna, a new generation that keeps f and a collection,
// whose cleaner drops every if-then-else entry of the results; for BuDDy,
// bdd_gbc), so no call is answered by the previous one.
//
// The second group builds the 8-queens function through vorna::Bdd and
// through the C calls directly: the price of the value type and its checks.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "vorna.hpp"

#ifdef CPP_QUANTIFY_WITH_BUDDY
#include <bdd.h>
#endif

namespace {

// Small caches, so that emptying them between calls is cheap.
const vorna::Options kSmallCaches{100003, 10007, 7};

vorna::Bdd sharedChain(vorna::Session &s, int n, vorna::Bdd &y) {
    vorna::Bdd parity = s.zero();
    for (int i = 0; i < n; ++i) parity ^= s.var(std::to_string(i).insert(0, "x"));
    y = s.var("y");
    return parity & y;
}

// Keeps f (a handle keeps its function) and makes everything else, and
// every cache entry that refers to it, garbage.
void coldStart(benchmark::State &state, vorna::Session &s, const vorna::Bdd & /*f*/) {
    state.PauseTiming();
    s.collect();
    s.collect();
    state.ResumeTiming();
}

void VornaE(benchmark::State &state) {
    vorna::Session s(kSmallCaches);
    vorna::Bdd y;
    const vorna::Bdd f = sharedChain(s, static_cast<int>(state.range(0)), y);
    const int v = Vorna_GetVariable(vorna::raw::edge(y));
    for (auto _ : state) {
        coldStart(state, s, f);
        benchmark::DoNotOptimize(Vorna_E(vorna::raw::edge(f), v));
    }
    state.counters["nodes"] = f.node_count();
}

void MemoisedExists(benchmark::State &state) {
    vorna::Session s(kSmallCaches);
    vorna::Bdd y;
    const vorna::Bdd f = sharedChain(s, static_cast<int>(state.range(0)), y);
    const vorna::Cube cube{y};
    for (auto _ : state) {
        coldStart(state, s, f);
        benchmark::DoNotOptimize(f.exists(cube));
    }
    state.counters["nodes"] = f.node_count();
}

#ifdef CPP_QUANTIFY_WITH_BUDDY
void BuddyExist(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    bdd_init(1009, 10007);
    bdd_gbc_hook(nullptr);  // quiet collections
    bdd_setvarnum(n + 1);
    bdd parity = bddfalse;
    for (int i = 0; i < n; ++i) parity ^= bdd_ithvar(i);
    const bdd f = parity & bdd_ithvar(n);
    const bdd y = bdd_ithvar(n);
    for (auto _ : state) {
        state.PauseTiming();
        bdd_gbc();
        state.ResumeTiming();
        benchmark::DoNotOptimize(bdd_exist(f, y).id());
    }
    state.counters["nodes"] = bdd_nodecount(f);
    bdd_done();
}
#endif

constexpr int kQueens = 8;

void QueensThroughBdd(benchmark::State &state) {
    for (auto _ : state) {
        vorna::Session s;
        std::vector<vorna::Bdd> x;
        for (int k = 0; k < kQueens * kQueens; ++k) x.push_back(s.var(std::to_string(k).insert(0, "q")));
        auto q = [&](int i, int j) { return x[i * kQueens + j]; };
        vorna::Bdd board = s.one();
        for (int i = kQueens - 1; i >= 0; --i) {
            vorna::Bdd row = s.zero();
            for (int j = 0; j < kQueens; ++j) row |= q(i, j);
            for (int j = 0; j < kQueens; ++j) {
                vorna::Bdd free = s.one();
                for (int l = j + 1; l < kQueens; ++l) free &= ~q(i, l);
                for (int k = i + 1; k < kQueens; ++k) {
                    const int d = k - i;
                    free &= ~q(k, j);
                    if (j + d < kQueens) free &= ~q(k, j + d);
                    if (j - d >= 0) free &= ~q(k, j - d);
                }
                row &= vorna::implies(q(i, j), free);
            }
            board &= row;
        }
        benchmark::DoNotOptimize(vorna::raw::edge(board));
    }
}

void QueensThroughC(benchmark::State &state) {
    for (auto _ : state) {
        vornaBlockSize = 100003;  // the sizes vorna::Session uses
        vornaIteCacheSize = 1000003;
        vornaEAxCacheSize = 1009;
        Vorna_Init();
        std::vector<Vorna_Edge> x;
        for (int k = 0; k < kQueens * kQueens; ++k) x.push_back(Vorna_FoaTerminal((std::to_string(k).insert(0, "q")).c_str()));
        auto q = [&](int i, int j) { return x[i * kQueens + j]; };
        auto conj = [](Vorna_Edge f, Vorna_Edge g) { return Vorna_ITE(f, g, vorna_termFalse); };
        Vorna_Edge board = vorna_termTrue;
        for (int i = kQueens - 1; i >= 0; --i) {
            Vorna_Edge row = vorna_termFalse;
            for (int j = 0; j < kQueens; ++j) row = Vorna_ITE(row, vorna_termTrue, q(i, j));
            for (int j = 0; j < kQueens; ++j) {
                Vorna_Edge free = vorna_termTrue;
                for (int l = j + 1; l < kQueens; ++l) free = conj(free, Vorna_NOT(q(i, l)));
                for (int k = i + 1; k < kQueens; ++k) {
                    const int d = k - i;
                    free = conj(free, Vorna_NOT(q(k, j)));
                    if (j + d < kQueens) free = conj(free, Vorna_NOT(q(k, j + d)));
                    if (j - d >= 0) free = conj(free, Vorna_NOT(q(k, j - d)));
                }
                row = conj(row, Vorna_ITE(q(i, j), free, vorna_termTrue));
            }
            board = conj(board, row);
        }
        benchmark::DoNotOptimize(board);
        Vorna_Exit();
    }
}

}  // namespace

BENCHMARK(VornaE)->DenseRange(8, 20, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(MemoisedExists)->DenseRange(8, 20, 4)->Unit(benchmark::kMicrosecond);
#ifdef CPP_QUANTIFY_WITH_BUDDY
BENCHMARK(BuddyExist)->DenseRange(8, 20, 4)->Unit(benchmark::kMicrosecond);
#endif
BENCHMARK(QueensThroughBdd)->Unit(benchmark::kMillisecond);
BENCHMARK(QueensThroughC)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
