// circuit FILE - the functions of a combinational netlist (.bench or the
// BLIF subset of examples/netlist.hpp).  One source for both libraries: the
// build picks the library header (library_vorna.hpp or library_buddy.hpp).
//
// FILE is a path, or a circuit's name ("c880", "arbiter"), looked up in
// ../shared/circuits/{iscas85,epfl}/ from the repository root.  The reader
// fixes the sequence of operations: one variable per primary input in
// declaration order, gates in file order, multi-input gates folded left to
// right.  Printed: per-output node counts (without complement edges, so that
// both libraries give the same numbers), their shared count, and a checksum
// of the outputs' satisfying fractions, weighted by position.
//
// --twice builds every output, drops them all and builds them again in the
// same session, and prints both build times (build1_s, build2_s; time_s is
// their sum): the second build shows what the library's caches kept.  The
// results of both builds must agree.
// --gate-order=depth-first reads the netlist in the order of a reader that
// sorts its gates (examples/netlist.hpp, GateOrder::DepthFirst): gates
// depth-first from the signals in the order the file first names them, the
// inputs in the order that walk reaches them.  The default is the file's
// order.
// --reorder=auto builds with automatic reordering by sifting; --reorder=once
// sifts once after the build (time_s is build and sifting, reorder_s the
// sifting alone).  The node counts are then those of the order each library
// found; the C client does not reorder.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "common.hpp"
#include "netlist.hpp"
#include BENCH_LIBRARY

namespace {

// The node count a vorna build of the circuit reaches when its storage grows
// in small blocks (measured with a new generation after every 100 gates); the
// tuned sizes are chosen from it.  Others: a guess from the netlist's size.
long expectedNodes(const std::string &model, std::size_t signals) {
    static const std::pair<const char *, long> measured[] = {
        {"c17", 14},        {"c432", 11262},    {"c499", 61878},   {"c880", 1364703},
        {"c1355", 171606},  {"c1908", 158472},  {"c3540", 2283771}, {"arbiter", 1400042},
        {"cavlc", 3133},    {"ctrl", 300},      {"dec", 557},      {"i2c", 7684},
        {"int2float", 1706}, {"priority", 2312}, {"router", 2972},
        // Generated (examples/gencircuit, inputs grouped): half the peak of
        // BuDDy's build with its default sizes, so that BuDDy's tuned table
        // (2E) is near the peak it reaches.
        {"adder20-grouped", 3932166}, {"multiplier12-grouped", 998844},
    };
    for (const auto &[name, nodes] : measured)
        if (model == name) return nodes;
    return 64L * static_cast<long>(signals);
}

std::string baseName(const std::string &path) {
    const std::size_t slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = base.find_last_of('.');
    return dot == std::string::npos ? base : base.substr(0, dot);
}

bool readable(const std::string &path) { return std::ifstream(path).good(); }

// A path as given, or a name looked up among the shared circuits.
std::string locate(const std::string &given) {
    if (readable(given)) return given;
    const std::vector<std::string> roots = {
#ifdef BENCH_CIRCUITS_DIR
        BENCH_CIRCUITS_DIR,
#endif
        "../shared/circuits"};
    for (const std::string &root : roots)
        for (const char *suite : {"iscas85/", "epfl/"})
            for (const char *ending : {"", ".bench", ".blif"}) {
                const std::string path = root + "/" + suite + given + ending;
                if (readable(path)) return path;
            }
    return given;  // netlist::read reports it
}

// netlist::build's adapter around a library.
template <class Library>
class Adapter {
public:
    using Value = typename Library::Value;

    Adapter(Library &lib, const netlist::Netlist &net, int every) : lib_(lib), every_(every) {
        for (int id : net.inputs) inputNames_.insert(net.signals[id].name);
    }

    // "1" names the constant in vorna's variable table; an input of that
    // name gets primes appended until the name is free.
    Value input(int position, const std::string &name) {
        std::string own = name;
        if (own == "1")
            do own += "'";
            while (inputNames_.count(own) != 0);
        return lib_.variable(position, own);
    }
    Value constant(bool value) { return lib_.constant(value); }
    Value negate(const Value &a) { return lib_.negate(a); }
    Value conj(const Value &a, const Value &b) { return lib_.conj(a, b); }
    Value disj(const Value &a, const Value &b) { return lib_.disj(a, b); }
    Value exclusive(const Value &a, const Value &b) { return lib_.exclusive(a, b); }
    void release(Value &v) { lib_.release(v); }

    template <class Live>
    void gateDone(const Live &forEachLive) {
        if (++gates_ % every_ == 0) lib_.generation(forEachLive);
    }

private:
    Library &lib_;
    int every_;
    long gates_ = 0;
    std::set<std::string> inputNames_;
};

}  // namespace

int main(int argc, char **argv) {
    const unsigned extras = bench::kTwice | bench::kReorder | bench::kGateOrder;
    const bench::Options options = bench::parse(argc, argv, "FILE", extras);
    if (options.positional.size() != 1) bench::usage(argv[0], "FILE", extras);
    if (options.twice && options.reorder != bench::Reorder::None) {
        std::fprintf(stderr, "%s: --twice and --reorder do not go together\n", argv[0]);
        return 2;
    }
    const std::string path = locate(options.positional[0]);
    netlist::Netlist net;
    try {
        net = netlist::read(path, options.depthFirst ? netlist::GateOrder::DepthFirst : netlist::GateOrder::File);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    const std::string name = baseName(path);
    const long expected = options.sizes.expected > 0 ? options.sizes.expected
                                                     : expectedNodes(name, net.signals.size());
    // A new generation after every 100 gates unless asked otherwise.
    const int every = options.every > 0 ? options.every : 100;

    using Library = bench::Library;
    using Value = Library::Value;
    bench::Stopwatch clock;
    Library lib(options.sizes, expected, static_cast<int>(net.inputs.size()), options.reorder);
    auto buildAll = [&] {
        Adapter<Library> adapter(lib, net, every);
        return netlist::build(net, adapter);
    };
    std::vector<Value> outputs = buildAll();
    const double first = clock.seconds();
    double second = 0, sifting = 0;
    long firstNodes = 0;
    double firstChecksum = 0;
    if (options.twice) {
        // The first build's results, off the clock, then nothing kept.
        firstNodes = lib.functionNodes(outputs);
        firstChecksum = bench::checksum(lib, outputs);
        outputs.clear();
        const bench::Stopwatch again;
        outputs = buildAll();
        second = again.seconds();
    } else if (options.reorder == bench::Reorder::Once) {
        const bench::Stopwatch sift;
        lib.reorderNow();
        sifting = sift.seconds();
    }
    const double seconds = first + second + sifting;
    const long peak = bench::peakKiB();  // before the checks add their own memory

    std::string counts;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (i > 0) counts += ' ';
        counts += std::to_string(lib.functionNodes({outputs[i]}));
    }

    bench::field("library", Library::name());
    bench::field("workload", "circuit " + name);
    bench::field("sizes", options.sizes.name());
    bench::field("inputs", static_cast<long>(net.inputs.size()));
    bench::field("outputs", static_cast<long>(net.outputs.size()));
    bench::field("gates", static_cast<long>(net.gates.size()));
    bench::field("output_nodes", counts);
    bench::perOutputComplementNodes(lib, outputs);
    const long nodes = lib.functionNodes(outputs);
    const double sum = bench::checksum(lib, outputs);
    bench::field("nodes", nodes);
    bench::field("checksum", sum, "%.10f");
    bench::field("reorder", bench::reorderName(options.reorder));
    bench::field("gate_order", options.depthFirst ? "depth-first" : "file");
    if (options.twice) {
        bench::field("build1_s", first, "%.6f");
        bench::field("build2_s", second, "%.6f");
    }
    bench::finish(lib, outputs, seconds, peak);
    if (options.twice && (nodes != firstNodes || sum != firstChecksum)) {
        std::fprintf(stderr, "%s: the second build differs from the first (%ld nodes, checksum %.10f)\n", argv[0],
                     firstNodes, firstChecksum);
        return 1;
    }
    return 0;
}
