// randite V STEPS [SEED] - random if-then-else over V variables.  One source
// for both libraries: the build picks the library header.
//
// A pool of 32 functions starts as the first 32 literals (variables, every
// other one negated, cycling through the V variables).  Each step picks three
// pool members by a fixed pseudo-random sequence, negates each with
// probability 1/2, and replaces a fourth pick with ITE of the three.  The
// sequence depends on SEED only, so both libraries make the same calls.
// Printed: a checksum of the final pool's satisfying fractions and its
// shared node count (without complement edges, as in the circuit program).
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common.hpp"
#include BENCH_LIBRARY

namespace {

// splitmix64: small, fast and the same everywhere.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

private:
    std::uint64_t state_;
};

constexpr int kPool = 32;

}  // namespace

int main(int argc, char **argv) {
    const char *what = "V STEPS [SEED]";
    const bench::Options options = bench::parse(argc, argv, what);
    if (options.positional.size() < 2 || options.positional.size() > 3) bench::usage(argv[0], what);
    const int vars = static_cast<int>(bench::number(argv[0], what, options.positional[0].c_str()));
    const long steps = bench::number(argv[0], what, options.positional[1].c_str());
    const long seed =
        options.positional.size() == 3 ? bench::number(argv[0], what, options.positional[2].c_str()) : 1;
    if (vars < 1) bench::usage(argv[0], what);
    // The pool's functions stay far below the 2^V / V nodes of a random
    // function; measured, 2^V nodes leave room for a few generations.
    const long expected = options.sizes.expected > 0
                              ? options.sizes.expected
                              : std::clamp(1L << std::min(vars, 30), 50021L, 4000000L);
    // A new generation every 16 steps unless asked otherwise.
    const int every = options.every > 0 ? options.every : 16;

    using Library = bench::Library;
    using Value = Library::Value;
    bench::Stopwatch clock;
    Library lib(options.sizes, expected, vars);
    std::vector<Value> x;
    for (int i = 0; i < vars; ++i) x.push_back(lib.variable(i, std::string("v").append(std::to_string(i))));
    std::vector<Value> pool;
    for (int i = 0; i < kPool; ++i) pool.push_back(i % 2 ? lib.negate(x[i % vars]) : x[i % vars]);

    Random random(static_cast<std::uint64_t>(seed));
    auto pick = [&]() {
        const std::uint64_t r = random.next();
        const Value &v = pool[r % kPool];
        return (r >> 32) & 1 ? lib.negate(v) : v;
    };
    for (long s = 1; s <= steps; ++s) {
        const Value f = pick();
        const Value g = pick();
        const Value h = pick();
        pool[random.below(kPool)] = lib.ite(f, g, h);
        if (s % every == 0)
            lib.generation([&](auto &&keep) {
                for (Value &v : pool) keep(v);
            });
    }
    const double seconds = clock.seconds();
    const long peak = bench::peakKiB();  // before the checks add their own memory

    bench::field("library", Library::name());
    bench::field("workload", "randite " + std::to_string(vars) + " " + std::to_string(steps) + " " +
                                 std::to_string(seed));
    bench::field("sizes", options.sizes.name());
    bench::field("nodes", lib.functionNodes(pool));
    bench::field("checksum", bench::checksum(lib, pool), "%.10f");
    bench::finish(lib, pool, seconds, peak);
    return 0;
}
