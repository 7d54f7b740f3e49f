// life ROWS [COLS] - the transition relation of Conway's game of life on a
// ROWS x COLS grid (COLS = ROWS when not given), cells outside the grid dead.
// One source for every library: the build picks the library header.
//
// Two variables per cell, in row-major order and interleaved: the cell's
// current value, then its next value.  Per cell, in row-major order, the
// relation "next <-> the rule applied to the current values of the cell and
// its neighbours" (born with exactly three live neighbours, kept with two or
// three) is built and conjoined into the accumulator: one large conjunction
// per cell, the shape of merging a partitioned transition relation.  The
// neighbours' counts are the functions "exactly k of them live" for k = 0 to
// 3, built one neighbour at a time with if-then-else.
//
// Every current state has exactly one successor, so the relation has
// exactly 2^(ROWS*COLS) satisfying assignments over the 2*ROWS*COLS
// variables: the program checks that count (solutions, exact).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common.hpp"
#include BENCH_LIBRARY

namespace {

// The peak node count of a vorna build whose storage grows in small blocks
// (100003 records; 1000003 for 5x6), with a new generation after every row
// of cells; the tuned sizes are chosen from it.  Others: a guess that grows
// with the grid.
long expectedNodes(int rows, int cols) {
    static const struct {
        int rows, cols;
        long nodes;
    } measured[] = {{3, 3, 3553}, {4, 4, 85031}, {4, 5, 501220}, {5, 5, 889928}, {5, 6, 7843540}};
    for (const auto &m : measured)
        if (m.rows == rows && m.cols == cols) return m.nodes;
    return 300000L * rows * cols;
}

}  // namespace

int main(int argc, char **argv) {
    const char *what = "ROWS [COLS]";
    const bench::Options options = bench::parse(argc, argv, what);
    const std::pair<int, int> size = bench::grid(argv[0], options, what);
    const int rows = size.first, cols = size.second;
    const int cells = rows * cols;
    // The exact count needs 2 * cells + 1 bits.
    if (rows < 1 || cols < 1 || 2 * cells >= 64 * bench::Count::kWords) bench::usage(argv[0], "ROWS [COLS] (at most 383 cells)");
    const long expected = options.sizes.expected > 0 ? options.sizes.expected : expectedNodes(rows, cols);
    // A new generation after every row of cells unless asked otherwise.
    const int every = options.every > 0 ? options.every : cols;

    using Library = bench::Library;
    using Value = Library::Value;
    bench::Stopwatch clock;
    Library lib(options.sizes, expected, 2 * cells);

    std::vector<Value> now, next;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            const std::string cell = std::to_string(i) + "_" + std::to_string(j);
            const int k = i * cols + j;
            now.push_back(lib.variable(2 * k, "c" + cell));
            next.push_back(lib.variable(2 * k + 1, "n" + cell));
        }

    Value relation = lib.constant(true);
    int steps = 0;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            // exactly[k]: exactly k of the neighbours seen so far are live.
            Value exactly[4] = {lib.constant(true), lib.constant(false), lib.constant(false), lib.constant(false)};
            for (int di = -1; di <= 1; ++di)
                for (int dj = -1; dj <= 1; ++dj) {
                    const int y = i + di, x = j + dj;
                    if ((di == 0 && dj == 0) || y < 0 || y >= rows || x < 0 || x >= cols) continue;
                    const Value &v = now[static_cast<std::size_t>(y * cols + x)];
                    for (int k = 3; k >= 1; --k) exactly[k] = lib.ite(v, exactly[k - 1], exactly[k]);
                    exactly[0] = lib.conj(exactly[0], lib.negate(v));
                }
            const std::size_t here = static_cast<std::size_t>(i * cols + j);
            const Value alive = lib.disj(exactly[3], lib.conj(now[here], exactly[2]));
            const Value rule = lib.negate(lib.exclusive(next[here], alive));
            relation = lib.conj(relation, rule);
            if (++steps % every == 0) lib.generation([&](auto &&keep) { keep(relation); });
        }
    const double seconds = clock.seconds();
    const long peak = bench::peakKiB();  // before the checks add their own memory

    const bench::Count solutions = lib.satCount(relation, 2 * cells);
    const bool functional = solutions.decimal() == bench::Count::power(cells).decimal();
    bench::field("library", Library::name());
    bench::field("workload", "life " + std::to_string(rows) + "x" + std::to_string(cols));
    bench::field("sizes", options.sizes.name());
    bench::field("solutions", solutions.decimal());
    bench::field("functional", functional ? "yes" : "no");
    bench::field("nodes", lib.functionNodes({relation}));
    bench::finish(lib, std::vector<Value>{relation}, seconds, peak);
    if (!functional) {
        std::fprintf(stderr, "%s: the relation does not give every state exactly one successor\n", argv[0]);
        return 1;
    }
    return 0;
}
