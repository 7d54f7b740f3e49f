// memlimit [--limit-mb=MB] [BIG [SMALL]] - what a session does at its memory
// limit.  Through the C++ layer's public interface only.
//
// A session with vorna::Options::memory_limit = MB million bytes (default
// 200) builds the adder of two BIG-bit numbers (default 20) with the inputs
// grouped (all bits of a, then all of b: diagrams exponential in BIG), which
// does not fit, so the build must stop with vorna::memory_limit_error.  Then
// the same session builds the SMALL-bit adder (default 16), which fits.
// The netlists are generated in the program (examples/circuits.hpp), built
// as the circuit benchmark builds them.
//
// Printed: whether and when the first build threw (threw, throw_s), the
// peak resident set at the throw (throw_peak_kib) and the storage the
// session held just after it, then whether the second build succeeded
// (second, second_s), its node count (without complement edges, as the
// other benchmarks count) and whether its outputs are the sums
// (their satisfying fractions: 1/2 for every sum bit, (2^N - 1) / 2^(N+1)
// for the carry out), and the peak resident set at the end.  Exit status 1
// only when the second build gives wrong functions.
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bdd_gates.hpp"
#include "circuits.hpp"
#include "common.hpp"
#include "netlist.hpp"
#include "function_graph.hpp"
#include "vorna.hpp"

namespace {

// netlist::build's adapter: handles only, as a newcomer writes it.
class Builder : public circuits::BddGates {
public:
    using BddGates::BddGates;
    Value input(int, const std::string &name) { return s_.var(name); }
};

netlist::Netlist adder(int bits) {
    std::istringstream text(circuits::bench(circuits::family("adder"), bits, circuits::InputOrder::Grouped));
    return netlist::detail::readBench(text, "adder" + std::to_string(bits));
}

// The session's moves and generations, while its statistics have them.
template <class Statistics>
void moveFigures(const Statistics &st) {
    if constexpr (requires { st.moves; }) bench::field("moves", static_cast<long>(st.moves));
    if constexpr (requires { st.generations; }) bench::field("generations", static_cast<long>(st.generations));
}

[[noreturn]] void usage(const char *program) {
    std::fprintf(stderr, "usage: %s [--limit-mb=MB] [BIG [SMALL]]\n", program);
    std::exit(2);
}

long positive(const char *program, const char *text) {
    char *end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < 1) usage(program);
    return v;
}

}  // namespace

int main(int argc, char **argv) {
    long limitMb = 200;
    std::vector<long> widths;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--limit-mb=", 11) == 0) limitMb = positive(argv[0], argv[i] + 11);
        else if (argv[i][0] == '-') usage(argv[0]);
        else widths.push_back(positive(argv[0], argv[i]));
    }
    if (widths.size() > 2) usage(argv[0]);
    const int big = widths.empty() ? 20 : static_cast<int>(widths[0]);
    const int small = widths.size() < 2 ? 16 : static_cast<int>(widths[1]);
    if (big > 64 || small > 64) usage(argv[0]);
    const netlist::Netlist bigNet = adder(big), smallNet = adder(small);

    vorna::Options options;
    options.memory_limit = static_cast<std::size_t>(limitMb) * 1000 * 1000;
    vorna::Session session(options);
    bench::field("limit_bytes", static_cast<long>(options.memory_limit));
    bench::field("big", "adder " + std::to_string(big) + " grouped");
    bench::field("small", "adder " + std::to_string(small) + " grouped");

    const bench::Stopwatch clock;
    try {
        Builder b(session);
        const std::vector<vorna::Bdd> outputs = netlist::build(bigNet, b);
        bench::field("threw", "no");
        bench::field("big_s", clock.seconds(), "%.6f");
        bench::field("big_vorna_nodes", static_cast<long>(vorna::node_count(outputs)));
        bench::field("big_peak_kib", bench::peakKiB());
    } catch (const vorna::memory_limit_error &e) {
        bench::field("threw", "yes");
        bench::field("throw_s", clock.seconds(), "%.6f");
        bench::field("throw_peak_kib", bench::peakKiB());
        bench::field("message", e.what());
    }
    const vorna::SessionStatistics after = session.statistics();
    bench::field("storage_bytes_after", static_cast<long>(after.storage_bytes));
    moveFigures(after);

    bool correct = true;
    const bench::Stopwatch again;
    try {
        Builder b(session);
        const std::vector<vorna::Bdd> outputs = netlist::build(smallNet, b);
        const double seconds = again.seconds();
        bench::FunctionGraph walks;
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            const double expected = i + 1 < outputs.size() ? 0.5 : std::ldexp(std::ldexp(1.0, small) - 1, -(small + 1));
            correct = correct && walks.fraction(outputs[i]) == expected;
        }
        bench::field("second", "built");
        bench::field("second_s", seconds, "%.6f");
        bench::field("second_nodes", walks.functionNodes(outputs));
        bench::field("second_vorna_nodes", static_cast<long>(vorna::node_count(outputs)));
        bench::field("second_correct", correct ? "yes" : "no");
    } catch (const std::exception &e) {
        bench::field("second", "failed");
        bench::field("second_s", again.seconds(), "%.6f");
        bench::field("second_message", e.what());
    }
    bench::field("peak_kib", bench::peakKiB());
    bench::field("time_s", clock.seconds(), "%.6f");
    return correct ? 0 : 1;
}
