// reach N [fused|split] - the states Milner's scheduler with N cyclers
// reaches (examples/milner.hpp: interleaved order, one monolithic
// relation), as the fixed point of R = R | image(R) from the initial
// state.  One source for both libraries: the build picks the library
// header and its image step (image_vorna_cpp.hpp: the C++ layer's
// rel_next, or with "split" its and_exists followed by rename;
// image_buddy.hpp: bdd_appex followed by bdd_replace).  Every build takes
// the same steps over the same diagrams.
#include <cmath>
#include <string>
#include <vector>

#include "common.hpp"
#include "milner.hpp"
#include BENCH_LIBRARY
#include BENCH_IMAGE

int main(int argc, char **argv) {
    const char *what = "N [fused|split]";
    const bench::Options options = bench::parse(argc, argv, what);
    if (options.positional.empty() || options.positional.size() > 2) bench::usage(argv[0], what);
    const int n = static_cast<int>(bench::number(argv[0], what, options.positional[0].c_str()));
    const std::string variant = options.positional.size() > 1 ? options.positional[1] : "fused";
    if (n < 1 || (variant != "fused" && variant != "split")) bench::usage(argv[0], what);

    bench::Stopwatch clock;
    using Library = bench::Library;
    using Value = Library::Value;
    // About 25 n^2 nodes live at the end (the relation and the states).
    Library lib(options.sizes, 25L * n * n + 10000, 6 * n);
    std::vector<Value> vars;
    const std::vector<std::string> names = vorna_examples::milnerNames(n);
    for (int k = 0; k < 6 * n; ++k) vars.push_back(lib.variable(k, names[static_cast<std::size_t>(k)]));
    const auto model =
        vorna_examples::milner(n, vars, lib.constant(true), [&](const Value &v) { return lib.negate(v); });
    const bench::Image image(model.current, model.next, variant == "split");

    Value reached = model.initial, before;
    int steps = 0;
    do {
        before = reached;
        reached = lib.disj(reached, image.next(reached, model.relation));
        ++steps;
    } while (!(reached == before));
    const double seconds = clock.seconds();
    const long peak = bench::peakKiB();

    // The states: assignments of the current-state variables, a double,
    // so compared with the closed form n * 2^(n + 1) to 1e-9.
    const double states = image.count(reached);
    const bool closed = std::fabs(states / std::ldexp(double(n), n + 1) - 1) < 1e-9;
    bench::field("library", Library::name());
    bench::field("workload", "reach " + std::to_string(n) + " " + variant);
    bench::field("sizes", options.sizes.name());
    bench::field("states", states, "%.9e");
    bench::field("closed_form", closed ? "yes" : "no");
    bench::field("steps", static_cast<long>(steps));
    bench::field("nodes", lib.functionNodes({reached}));
    bench::field("relation_nodes", lib.functionNodes({model.relation}));
    bench::finish(lib, std::vector<Value>{reached}, seconds, peak);
    return closed ? 0 : 1;
}
