// queens N - the placements of N queens on an N x N board that attack
// each other nowhere.  One source for both libraries: the build picks the
// library header (library_vorna.hpp or library_buddy.hpp).
//
// One variable per square in row-major order.  First the disjunction of
// every row, conjoined into the accumulator row by row; then, for every
// square in row-major order, "a queen here implies no queen elsewhere in its
// row, its column and its two diagonals" conjoined into the accumulator.
// The count of solutions is the number of satisfying assignments over the
// N*N variables.
#include <string>
#include <vector>

#include "common.hpp"
#include BENCH_LIBRARY

namespace {

// The node count a vorna build of N queens reaches when its storage grows in
// small blocks (measured with a new generation after every step); the tuned
// sizes are chosen from it.
long expectedNodes(int n) {
    static const long measured[] = {1000,   1000,   1000,   1000,    1000,    2000,   6000,
                                    20000,  56000,  100000, 300000,  1200000, 7000000};
    if (n < static_cast<int>(sizeof measured / sizeof measured[0])) return measured[n];
    return measured[12] * 6;
}

std::string squareName(int i, int j) {
    std::string name = "x";
    name.append(std::to_string(i)).append("_").append(std::to_string(j));
    return name;
}

}  // namespace

int main(int argc, char **argv) {
    const bench::Options options = bench::parse(argc, argv, "N");
    if (options.positional.size() != 1) bench::usage(argv[0], "N");
    const int n = static_cast<int>(bench::number(argv[0], "N", options.positional[0].c_str()));
    if (n < 1 || n * n >= 64 * bench::Count::kWords) bench::usage(argv[0], "N (1 to 27)");
    const long expected = options.sizes.expected > 0 ? options.sizes.expected : expectedNodes(n);
    // A new generation after every N accumulator steps (a row's worth)
    // unless asked otherwise: each one refreshes the whole accumulator.
    const int every = options.every > 0 ? options.every : n;

    bench::Stopwatch clock;
    using Library = bench::Library;
    using Value = Library::Value;
    Library lib(options.sizes, expected, n * n);

    std::vector<Value> x;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            x.push_back(lib.variable(i * n + j, squareName(i, j)));
    auto at = [&](int i, int j) -> const Value & { return x[i * n + j]; };

    Value acc = lib.constant(true);
    int steps = 0;
    auto step = [&] {
        if (++steps % every == 0) lib.generation([&](auto &&keep) { keep(acc); });
    };

    for (int i = 0; i < n; ++i) {
        Value row = at(i, 0);
        for (int j = 1; j < n; ++j) row = lib.disj(row, at(i, j));
        acc = lib.conj(acc, row);
        step();
    }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            Value none = lib.constant(true);
            for (int l = 0; l < n; ++l)
                if (l != j) none = lib.conj(none, lib.negate(at(i, l)));
            for (int k = 0; k < n; ++k)
                if (k != i) none = lib.conj(none, lib.negate(at(k, j)));
            for (int k = 0; k < n; ++k) {
                const int l = j + (k - i);
                if (k != i && l >= 0 && l < n) none = lib.conj(none, lib.negate(at(k, l)));
            }
            for (int k = 0; k < n; ++k) {
                const int l = j - (k - i);
                if (k != i && l >= 0 && l < n) none = lib.conj(none, lib.negate(at(k, l)));
            }
            acc = lib.conj(acc, lib.implies(at(i, j), none));
            step();
        }
    const double seconds = clock.seconds();
    const long peak = bench::peakKiB();  // before the checks add their own memory

    bench::field("library", Library::name());
    bench::field("workload", "queens " + std::to_string(n));
    bench::field("sizes", options.sizes.name());
    bench::field("solutions", lib.satCount(acc, n * n).decimal());
    bench::field("nodes", lib.functionNodes({acc}));
    bench::finish(lib, std::vector<Value>{acc}, seconds, peak);
    return 0;
}
