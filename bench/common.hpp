// common.hpp - what both builds of every benchmark program share: command
// line, clock, peak memory, exact counts wider than 64 bits, primes, and the
// report format ("key: value" lines that bench/run reads back).
#ifndef VORNA_BENCH_COMMON_HPP
#define VORNA_BENCH_COMMON_HPP

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// ---- sizes ----------------------------------------------------------------

// How a program sizes the library: the library's own defaults, sizes chosen
// from the node count the workload is expected to reach, or sizes given.
struct Sizes {
    enum class Mode { Default, Tuned, Explicit } mode = Mode::Default;
    long block = 0;      // Explicit: node records per block (vorna), nodes (BuDDy)
    long cache = 0;      // Explicit: cache entries
    long expected = 0;   // --expect: overrides the built-in expectation
    const char *name() const {
        return mode == Mode::Default ? "default" : mode == Mode::Tuned ? "tuned" : "explicit";
    }
};

// Dynamic variable reordering: none, automatic while the diagrams are
// built, or one sifting pass after they are built.
enum class Reorder { None, Automatic, Once };

inline const char *reorderName(Reorder r) {
    return r == Reorder::None ? "none" : r == Reorder::Automatic ? "auto" : "once";
}

// The flags only some programs take: parse() accepts them when asked to.
enum Extra : unsigned { kTwice = 1, kReorder = 2, kGateOrder = 4 };

struct Options {
    Sizes sizes;
    int every = 0;  // steps between generations (vorna); 0: the program's choice
    bool twice = false;  // --twice: build, drop the results, build again
    Reorder reorder = Reorder::None;  // --reorder=auto|once
    bool depthFirst = false;  // --gate-order=depth-first (circuit): the netlist's gates sorted depth-first
    std::vector<std::string> positional;
};

[[noreturn]] inline void usage(const char *program, const char *what, unsigned extras = 0) {
    std::fprintf(stderr,
                 "usage: %s [--sizes=default|tuned] [--block=N --cache=N] [--expect=NODES]\n"
                 "       [--every=K]%s%s%s %s\n",
                 program, (extras & kTwice) ? " [--twice]" : "",
                 (extras & kReorder) ? " [--reorder=auto|once]" : "",
                 (extras & kGateOrder) ? " [--gate-order=file|depth-first]" : "", what);
    std::exit(2);
}

inline long number(const char *program, const char *what, const char *text) {
    char *end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0) usage(program, what);
    return value;
}

inline Options parse(int argc, char **argv, const char *what, unsigned extras = 0) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](const char *prefix) -> const char * {
            const std::size_t n = std::strlen(prefix);
            return a.compare(0, n, prefix) == 0 ? argv[i] + n : nullptr;
        };
        if (const char *mode = value("--sizes=")) {
            if (std::strcmp(mode, "default") == 0) o.sizes.mode = Sizes::Mode::Default;
            else if (std::strcmp(mode, "tuned") == 0) o.sizes.mode = Sizes::Mode::Tuned;
            else usage(argv[0], what, extras);
        } else if (const char *block = value("--block=")) {
            o.sizes.mode = Sizes::Mode::Explicit;
            o.sizes.block = number(argv[0], what, block);
        } else if (const char *cache = value("--cache=")) {
            o.sizes.mode = Sizes::Mode::Explicit;
            o.sizes.cache = number(argv[0], what, cache);
        } else if (const char *expect = value("--expect=")) {
            o.sizes.expected = number(argv[0], what, expect);
        } else if (const char *every = value("--every=")) {
            o.every = static_cast<int>(number(argv[0], what, every));
        } else if ((extras & kTwice) && a == "--twice") {
            o.twice = true;
        } else if (const char *reorder = (extras & kReorder) ? value("--reorder=") : nullptr) {
            if (std::strcmp(reorder, "auto") == 0) o.reorder = Reorder::Automatic;
            else if (std::strcmp(reorder, "once") == 0) o.reorder = Reorder::Once;
            else if (std::strcmp(reorder, "none") == 0) o.reorder = Reorder::None;
            else usage(argv[0], what, extras);
        } else if (const char *gates = (extras & kGateOrder) ? value("--gate-order=") : nullptr) {
            if (std::strcmp(gates, "file") == 0) o.depthFirst = false;
            else if (std::strcmp(gates, "depth-first") == 0) o.depthFirst = true;
            else usage(argv[0], what, extras);
        } else if (a == "-h" || a == "--help" || (a.size() > 1 && a[0] == '-')) {
            usage(argv[0], what, extras);
        } else {
            o.positional.push_back(a);
        }
    }
    return o;
}

// ROWS [COLS] of a grid from the positional arguments (COLS: ROWS when
// left out); usage otherwise.
inline std::pair<int, int> grid(const char *program, const Options &o, const char *what) {
    if (o.positional.empty() || o.positional.size() > 2) usage(program, what);
    const int rows = static_cast<int>(number(program, what, o.positional[0].c_str()));
    const int cols = o.positional.size() > 1 ? static_cast<int>(number(program, what, o.positional[1].c_str())) : rows;
    return {rows, cols};
}

// ---- primes ---------------------------------------------------------------

inline bool isPrime(long n) {
    if (n < 2) return false;
    for (long d = 2; d * d <= n; ++d)
        if (n % d == 0) return false;
    return true;
}

// The smallest prime at or above n.
inline long primeAtLeast(long n) {
    while (!isPrime(n)) ++n;
    return n;
}

// ---- clock and memory -----------------------------------------------------

class Stopwatch {
public:
    Stopwatch() : start_(std::chrono::steady_clock::now()) {}
    double seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    std::chrono::steady_clock::time_point start_;
};

// Started as the program starts: finish() reports the time the checks
// after the build took (checks_s), which the whole process's time includes.
inline const Stopwatch processClock;

// The process's peak resident set, in KiB.
inline long peakKiB() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// ---- exact counts ---------------------------------------------------------

// An unsigned integer of 768 bits: satisfying-assignment counts of up to 767
// variables, exact (a double would lose the low bits of 2^n - c).
class Count {
public:
    static constexpr int kWords = 12;
    Count() { w_.fill(0); }
    static Count one() {
        Count c;
        c.w_[0] = 1;
        return c;
    }
    // The value of a string of decimal digits (which must fit).
    static Count fromDecimal(const std::string &digits) {
        Count c;
        for (const char d : digits) {
            Count digit;
            digit.w_[0] = static_cast<std::uint64_t>(d - '0');
            c = c.shifted(3) + c.shifted(1) + digit;
        }
        return c;
    }
    static Count power(int n) {  // 2^n, n < 768
        Count c;
        c.w_[n / 64] = std::uint64_t{1} << (n % 64);
        return c;
    }
    Count operator+(const Count &o) const {
        Count r;
        unsigned carry = 0;
        for (int i = 0; i < kWords; ++i) {
            const std::uint64_t s = w_[i] + o.w_[i];
            const std::uint64_t t = s + carry;
            carry = (s < w_[i]) || (t < s);
            r.w_[i] = t;
        }
        return r;
    }
    Count operator-(const Count &o) const {  // requires *this >= o
        Count r;
        unsigned borrow = 0;
        for (int i = 0; i < kWords; ++i) {
            const std::uint64_t d = w_[i] - o.w_[i];
            const std::uint64_t e = d - borrow;
            borrow = (w_[i] < o.w_[i]) || (d < borrow);
            r.w_[i] = e;
        }
        return r;
    }
    Count shifted(int n) const {  // times 2^n
        Count r;
        for (int i = kWords - 1; i >= 0; --i) {
            const int from = i - n / 64;
            if (from < 0) continue;
            std::uint64_t v = w_[from] << (n % 64);
            if (n % 64 != 0 && from > 0) v |= w_[from - 1] >> (64 - n % 64);
            r.w_[i] = v;
        }
        return r;
    }
    // Long division by ten, 32 bits at a time, so that every partial
    // dividend (a remainder below ten, then 32 bits) fits in 64.
    std::string decimal() const {
        Count c = *this;
        std::string digits;
        for (;;) {
            std::uint64_t rest = 0;
            bool zero = true;
            for (int i = kWords - 1; i >= 0; --i) {
                std::uint64_t word = 0;
                for (const int shift : {32, 0}) {
                    const std::uint64_t cur = (rest << 32) | ((c.w_[i] >> shift) & 0xffffffffu);
                    word |= (cur / 10) << shift;
                    rest = cur % 10;
                }
                c.w_[i] = word;
                zero = zero && word == 0;
            }
            digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(rest)));
            if (zero) return digits;
        }
    }

private:
    std::array<std::uint64_t, kWords> w_;
};

// ---- report ---------------------------------------------------------------

inline void field(const char *key, const std::string &value) {
    std::printf("%s: %s\n", key, value.c_str());
}
inline void field(const char *key, long value) { std::printf("%s: %ld\n", key, value); }
inline void field(const char *key, double value, const char *format = "%.3f") {
    std::printf("%s: ", key);
    std::printf(format, value);
    std::printf("\n");
}

// The checksum of a list of results: the sum over positions i = 1, 2, ... of
// i times the satisfying fraction of result i.
template <class Library, class Value>
double checksum(Library &lib, const std::vector<Value> &results) {
    double sum = 0;
    for (std::size_t i = 0; i < results.size(); ++i) sum += static_cast<double>(i + 1) * lib.fraction(results[i]);
    return sum;
}

// Each result's node count with complement edges, where the library has
// them (complement_output_nodes).
template <class Library, class Value>
void perOutputComplementNodes(const Library &lib, const std::vector<Value> &results) {
    if constexpr (requires { lib.complementNodes(results); }) {
        std::string counts;
        for (std::size_t i = 0; i < results.size(); ++i) {
            if (i > 0) counts += ' ';
            counts += std::to_string(lib.complementNodes({results[i]}));
        }
        field("complement_output_nodes", counts);
    }
}

// The lines every program ends with: the build's time and peak memory, the
// shared node count with complement edges (terminal included) where the
// library has them, then the library's own figures.
template <class Library, class Value>
void finish(const Library &lib, const std::vector<Value> &results, double seconds, long peakKiB) {
    field("time_s", seconds, "%.6f");
    field("checks_s", std::max(0.0, processClock.seconds() - seconds), "%.6f");
    field("peak_kib", peakKiB);
    if constexpr (requires { lib.complementNodes(results); }) field("complement_nodes", lib.complementNodes(results));
    lib.report(results);
}

}  // namespace bench

#endif  // VORNA_BENCH_COMMON_HPP
