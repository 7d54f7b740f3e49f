// hamilton ROWS [COLS] - the Hamiltonian cycles of the ROWS x COLS grid
// graph (COLS = ROWS when not given), as one conjunction of constraints.
// One source for every library: the build picks the library header.
//
// Encoding.  Every vertex v has a one-hot choice of its successor among its
// neighbours (a variable s(v,u) per neighbour u) and a position p(v), an
// unsigned number of B bits (2^B >= ROWS*COLS, least significant bit first).
// Constraints: v has exactly one successor; v has exactly one predecessor;
// p(0) = 0 for the first vertex (the top left corner); and s(u,v) implies
// p(v) = p(u) + 1 for every v but vertex 0.  The successors then form a
// permutation whose cycle through vertex 0 numbers its vertices 0, 1, 2, ...
// and no other cycle can exist (its positions would rise all the way round),
// so every solution is one directed Hamiltonian cycle with its positions,
// and each directed cycle has exactly one solution: the count is twice the
// number of (undirected) Hamiltonian cycles, for grids of more than two
// vertices.  The 4x4 grid has 6 cycles, so 12 solutions; 6x6 has 1072.
//
// Variables: vertex by vertex in row-major order, rows along the shorter
// side of the grid (a 3x6 grid is built as 6 rows of 3), its position bits, then
// its successor variables (neighbours in row-major order).  The constraints
// are conjoined into one accumulator vertex by vertex: at vertex t, every
// constraint whose variables belong to vertices up to t (t's successor
// choice, the position steps along the edges between t and the vertices
// before it, and the predecessor constraint of every vertex whose
// neighbours are all done).  Most of what the conjunctions build exists
// already: the accumulator grows by one vertex's frontier at a time.
// Prints the count of solutions, exact, and the node count.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common.hpp"
#include BENCH_LIBRARY

namespace {

long expectedNodes(int rows, int cols) { return 20000L * rows * cols; }

}  // namespace

int main(int argc, char **argv) {
    const char *what = "ROWS [COLS]";
    const bench::Options options = bench::parse(argc, argv, what);
    const std::pair<int, int> size = bench::grid(argv[0], options, what);
    const int rows = size.first, cols = size.second;
    if (rows < 2 || cols < 2) bench::usage(argv[0], "ROWS [COLS] (2 or more each)");
    // The accumulator remembers a row of vertices at a time: rows along the
    // shorter side (the count is that of the same grid turned).
    const int width = std::min(rows, cols), height = std::max(rows, cols);
    const int n = width * height;
    int bits = 1;
    while ((1 << bits) < n) ++bits;
    auto neighbours = [&](int v) {
        std::vector<int> out;
        const int i = v / width, j = v % width;
        if (i > 0) out.push_back(v - width);
        if (j > 0) out.push_back(v - 1);
        if (j + 1 < width) out.push_back(v + 1);
        if (i + 1 < height) out.push_back(v + width);
        return out;
    };
    int variables = 0;
    for (int v = 0; v < n; ++v) variables += bits + static_cast<int>(neighbours(v).size());
    if (variables >= 64 * bench::Count::kWords) bench::usage(argv[0], "ROWS [COLS] (a smaller grid)");
    const long expected = options.sizes.expected > 0 ? options.sizes.expected : expectedNodes(rows, cols);
    // A new generation after every vertex unless asked otherwise.
    const int every = options.every > 0 ? options.every : 1;

    using Library = bench::Library;
    using Value = Library::Value;
    bench::Stopwatch clock;
    Library lib(options.sizes, expected, variables);

    // position[v][k]: bit k of p(v); succ[v][m]: v's successor is its m-th neighbour.
    std::vector<std::vector<Value>> position(static_cast<std::size_t>(n)), succ(static_cast<std::size_t>(n));
    int made = 0;
    for (int v = 0; v < n; ++v) {
        const std::string vertex = std::to_string(v / width) + "_" + std::to_string(v % width);
        for (int k = 0; k < bits; ++k)
            position[static_cast<std::size_t>(v)].push_back(lib.variable(made++, "p" + vertex + "_" + std::to_string(k)));
        for (int u : neighbours(v))
            succ[static_cast<std::size_t>(v)].push_back(
                lib.variable(made++, "s" + vertex + "_" + std::to_string(u / width) + "_" + std::to_string(u % width)));
    }
    auto edge = [&](int from, int to) -> const Value & {
        const std::vector<int> ns = neighbours(from);
        const auto at = std::find(ns.begin(), ns.end(), to) - ns.begin();
        return succ[static_cast<std::size_t>(from)][static_cast<std::size_t>(at)];
    };
    // Exactly one of xs, a variable at a time: "one" and "none so far".
    auto exactlyOne = [&](const std::vector<Value> &xs) {
        Value none = lib.constant(true), one = lib.constant(false);
        for (const Value &x : xs) {
            one = lib.ite(x, none, one);
            none = lib.conj(none, lib.negate(x));
        }
        return one;
    };
    // p(to) = p(from) + 1, without overflow: a ripple incrementer.
    auto step = [&](int from, int to) {
        Value equal = lib.constant(true), carry = lib.constant(true);
        for (int k = 0; k < bits; ++k) {
            const Value &a = position[static_cast<std::size_t>(from)][static_cast<std::size_t>(k)];
            const Value sum = lib.exclusive(a, carry);
            equal = lib.conj(equal, lib.negate(lib.exclusive(position[static_cast<std::size_t>(to)][static_cast<std::size_t>(k)], sum)));
            carry = lib.conj(a, carry);
        }
        return lib.conj(equal, lib.negate(carry));
    };
    auto lastOf = [&](int v) {
        const std::vector<int> ns = neighbours(v);
        return std::max(v, *std::max_element(ns.begin(), ns.end()));
    };

    Value acc = lib.constant(true);
    for (int k = 0; k < bits; ++k) acc = lib.conj(acc, lib.negate(position[0][static_cast<std::size_t>(k)]));
    for (int t = 0; t < n; ++t) {
        acc = lib.conj(acc, exactlyOne(succ[static_cast<std::size_t>(t)]));
        for (int u : neighbours(t)) {
            if (u > t) continue;
            if (t != 0) acc = lib.conj(acc, lib.implies(edge(u, t), step(u, t)));
            if (u != 0) acc = lib.conj(acc, lib.implies(edge(t, u), step(t, u)));
        }
        for (int v = 0; v <= t; ++v)
            if (lastOf(v) == t) {
                std::vector<Value> into;
                for (int u : neighbours(v)) into.push_back(edge(u, v));
                acc = lib.conj(acc, exactlyOne(into));
            }
        if ((t + 1) % every == 0) lib.generation([&](auto &&keep) { keep(acc); });
    }
    const double seconds = clock.seconds();
    const long peak = bench::peakKiB();  // before the checks add their own memory

    bench::field("library", Library::name());
    bench::field("workload", "hamilton " + std::to_string(rows) + "x" + std::to_string(cols));
    bench::field("sizes", options.sizes.name());
    bench::field("variables", static_cast<long>(variables));
    bench::field("solutions", lib.satCount(acc, variables).decimal());
    bench::field("nodes", lib.functionNodes({acc}));
    bench::finish(lib, std::vector<Value>{acc}, seconds, peak);
    return 0;
}
