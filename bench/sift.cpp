// sift FILE - one sifting pass over a circuit's outputs, built in the order
// of the file's inputs.  One source, two programs: sift-vorna builds the
// outputs with a default vorna::Session, writes the live diagrams down as a
// sifting Problem (vorna/sift.hpp), sifts once and rebuilds the result in a
// fresh library in the order found; sift-buddy builds them with BuDDy and
// calls bdd_reorder(BDD_REORDER_SIFT) once.
//
// FILE is a path or a circuit's name (c880, arbiter), looked up in
// ../shared/circuits/{iscas85,epfl}/; examples/gencircuit writes the
// generated families.  Options (sift-vorna): --growth=G (the largest growth
// while a variable moves, 1.2 by default), --converge, --seconds=S.
//
// Printed, as "key: value" lines: the node counts before and after without
// complement edges and without the terminals (plain_before, plain_after;
// BuDDy's own count, bdd_anodecount), for vorna also with complement edges
// and the terminal (shared_before, shared_after, as vorna::node_count
// counts); the reordering's time (reorder_s: the engine's call, or
// bdd_reorder), the peak resident set before and after it, and for vorna
// the engine's peak bytes and swaps, the time to write the diagrams down
// and to rebuild them, and checksums of the outputs' satisfying fractions
// before and after, which must agree.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "common.hpp"
#include "netlist.hpp"

#ifdef SIFT_WITH_BUDDY
#include <bdd.h>
#else
#include "bdd_gates.hpp"
#include "vorna.hpp"
#include "vorna/sift.hpp"
#endif

namespace {

bool readable(const std::string &path) { return std::ifstream(path).good(); }

// A path as given, or a name looked up among the shared circuits.
std::string locate(const std::string &given) {
    if (readable(given)) return given;
    for (const char *root : {BENCH_CIRCUITS_DIR, "../shared/circuits"})
        for (const char *suite : {"/iscas85/", "/epfl/"})
            for (const char *ending : {"", ".bench", ".blif"}) {
                const std::string path = std::string(root) + suite + given + ending;
                if (readable(path)) return path;
            }
    return given;  // netlist::read reports it
}

std::string baseName(const std::string &path) {
    const std::size_t slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = base.find_last_of('.');
    return dot == std::string::npos ? base : base.substr(0, dot);
}

struct Options {
    std::string file;
    double growth = 1.2, seconds = 0;
    bool converge = false;
};

[[noreturn]] void usage(const char *program) {
    std::fprintf(stderr, "usage: %s [--growth=G] [--converge] [--seconds=S] FILE\n", program);
    std::exit(2);
}

Options parse(int argc, char **argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--growth=", 0) == 0) o.growth = std::atof(a.c_str() + 9);
        else if (a.rfind("--seconds=", 0) == 0) o.seconds = std::atof(a.c_str() + 10);
        else if (a == "--converge") o.converge = true;
        else if (a[0] == '-' || !o.file.empty()) usage(argv[0]);
        else o.file = a;
    }
    if (o.file.empty()) usage(argv[0]);
    return o;
}

}  // namespace

#ifndef SIFT_WITH_BUDDY
// ===========================================================================
// vorna
// ===========================================================================
namespace {

namespace sift = vorna::detail::sift;

class Builder : public circuits::BddGates {
public:
    Builder(vorna::Session &s, std::set<std::string> names) : BddGates(s), names_(std::move(names)) {}
    Value input(int, const std::string &name) { return s_.var(circuits::inputName(name, names_)); }

private:
    std::set<std::string> names_;
};

// The outputs' diagrams as a Problem: children before parents, from the
// raw edges (valid here: no operation runs while they are read).
sift::Problem writeDown(const std::vector<vorna::Bdd> &outputs) {
    sift::Problem p;
    p.levels = vornaVariableTable.size - 1;
    p.nodes.push_back(sift::Node{0, 0, 0});
    std::unordered_map<const Vorna_Node *, std::uint32_t> index;
    index.emplace(vorna_termTrue.node, 0);
    std::vector<std::pair<const Vorna_Node *, int>> stack;
    for (const vorna::Bdd &f : outputs) {
        const Vorna_Edge e = vorna::raw::edge(f);
        stack.emplace_back(e.node, 0);
        while (!stack.empty()) {
            auto &[n, step] = stack.back();
            if (index.count(n) != 0) {
                stack.pop_back();
                continue;
            }
            if (step < 2) {
                const Vorna_Node *child = step++ == 0 ? n->f.node : n->t.node;
                if (index.count(child) == 0) stack.emplace_back(child, 0);
                continue;
            }
            const Vorna_Edge lo = n->f;
            const auto level = static_cast<std::uint32_t>(vornaVariableTable.table[n->v].order);
            p.nodes.push_back(sift::Node{level, index.at(lo.node) << 1 | lo.mark, index.at(n->t.node)});
            index.emplace(n, static_cast<std::uint32_t>(p.nodes.size() - 1));
            stack.pop_back();
        }
        p.roots.push_back(index.at(e.node) << 1 | e.mark);
    }
    return p;
}

// Nodes without complement edges, the terminals excluded: each (node,
// mark) pair a root reaches is a node of its own.
std::size_t plainNodes(const std::vector<sift::Node> &nodes, const std::vector<std::uint32_t> &roots) {
    std::vector<unsigned char> reach(nodes.size(), 0);
    for (std::uint32_t r : roots) reach[r >> 1] |= static_cast<unsigned char>(1u << (r & 1u));
    std::size_t count = 0;
    for (std::size_t i = nodes.size(); i-- > 1;)
        for (unsigned m = 0; m < 2; ++m)
            if (reach[i] & (1u << m)) {
                ++count;
                reach[nodes[i].lo >> 1] |= static_cast<unsigned char>(1u << ((nodes[i].lo & 1u) ^ m));
                reach[nodes[i].hi] |= static_cast<unsigned char>(1u << m);
            }
    return count;
}

double checksum(const std::vector<sift::Node> &nodes, const std::vector<std::uint32_t> &roots) {
    std::vector<double> share(nodes.size(), 1.0);  // of the assignments that make the node true
    auto of = [&](std::uint32_t e) { return (e & 1u) ? 1 - share[e >> 1] : share[e >> 1]; };
    for (std::size_t i = 1; i < nodes.size(); ++i) share[i] = (of(nodes[i].lo) + of(nodes[i].hi << 1)) / 2;
    double sum = 0;
    for (std::size_t k = 0; k < roots.size(); ++k) sum += static_cast<double>(k + 1) * of(roots[k]);
    return sum;
}

// The result made in a fresh library, the variables created in the new
// order, every node directly with Vorna_FoaNode; returns its node count.
long rebuild(const sift::Result &r, double &seconds) {
    bench::Stopwatch clock;
    vornaBlockSize = static_cast<int>(bench::primeAtLeast(std::max<long>(static_cast<long>(r.nodes.size()), 1009)));
    vornaIteCacheSize = 1009;
    Vorna_Init();
    for (std::size_t q = 0; q < r.order.size(); ++q) (void)Vorna_FoaTerminal(("x" + std::to_string(r.order[q])).c_str());
    std::vector<Vorna_Edge> made(r.nodes.size());
    made[0] = vorna_termTrue;
    for (std::size_t i = 1; i < r.nodes.size(); ++i) {
        const sift::Node &n = r.nodes[i];
        Vorna_Edge lo = made[n.lo >> 1];
        lo.mark = static_cast<unsigned char>(lo.mark ^ (n.lo & 1u));
        made[i] = Vorna_FoaNode(static_cast<int>(n.level) + 1, lo, made[n.hi]);
    }
    seconds = clock.seconds();
    const long nodes = Vorna_NodeTableNum();
    Vorna_Exit();
    return nodes;
}

int run(const Options &o, const netlist::Netlist &net) {
    std::set<std::string> names;
    for (int in : net.inputs) names.insert(net.signals[in].name);
    sift::Problem p;
    bench::Stopwatch clock;
    double buildSeconds = 0, writeSeconds = 0;
    {
        vorna::Session s;
        Builder builder(s, names);
        const std::vector<vorna::Bdd> outputs = netlist::build(net, builder);
        buildSeconds = clock.seconds();
        bench::Stopwatch write;
        p = writeDown(outputs);
        writeSeconds = write.seconds();
    }
    const long peakBefore = bench::peakKiB();
    sift::Limits limits;
    limits.max_growth = o.growth;
    limits.converge = o.converge;
    limits.max_seconds = o.seconds;
    const sift::Result r = sift::sift(p, limits);
    const long peakAfter = bench::peakKiB();
    double rebuildSeconds = 0;
    const long rebuilt = rebuild(r, rebuildSeconds);

    bench::field("build_s", buildSeconds, "%.3f");
    bench::field("plain_before", static_cast<long>(plainNodes(p.nodes, p.roots)));
    bench::field("plain_after", static_cast<long>(plainNodes(r.nodes, r.roots)));
    bench::field("shared_before", static_cast<long>(r.nodes_before));
    bench::field("shared_after", static_cast<long>(r.nodes_after));
    bench::field("rebuilt_nodes", rebuilt);
    bench::field("swaps", r.swaps);
    bench::field("stopped", r.stopped ? "yes" : "no");
    bench::field("reorder_s", r.seconds, "%.6f");
    bench::field("write_s", writeSeconds, "%.6f");
    bench::field("rebuild_s", rebuildSeconds, "%.6f");
    bench::field("engine_peak_bytes", static_cast<long>(r.peak_bytes));
    bench::field("engine_bytes_per_node", static_cast<double>(r.peak_bytes) / static_cast<double>(r.nodes_before),
                 "%.1f");
    bench::field("peak_kib_before", peakBefore);
    bench::field("peak_kib", peakAfter);
    bench::field("checksum_before", checksum(p.nodes, p.roots), "%.10f");
    bench::field("checksum_after", checksum(r.nodes, r.roots), "%.10f");
    return 0;
}

}  // namespace

#else
// ===========================================================================
// BuDDy
// ===========================================================================
namespace {

struct Builder {
    using Value = bdd;
    Value input(int position, const std::string &) { return bdd_ithvar(position); }
    Value constant(bool value) { return value ? bddtrue : bddfalse; }
    Value negate(const Value &a) { return !a; }
    Value conj(const Value &a, const Value &b) { return a & b; }
    Value disj(const Value &a, const Value &b) { return a | b; }
    Value exclusive(const Value &a, const Value &b) { return a ^ b; }
    void release(Value &v) { v = bddfalse; }
    template <class Live>
    void gateDone(const Live &) {}
};

int run(const Options &, const netlist::Netlist &net) {
    // The node table starts small and grows as the build needs (by up to a
    // million nodes at a time, as in bench/library_buddy.hpp): a
    // reordering's time grows with the table, and one of the benchmarks'
    // million nodes, mostly free, made the small circuits' reordering up to
    // 15 times as slow.  The cache keeps its 100,000 entries.
    bdd_init(10007, 100000);
    bdd_gbc_hook(nullptr);
    bdd_setmaxincrease(1000000);
    bdd_setvarnum(static_cast<int>(net.inputs.size()));
    bdd_varblockall();  // every variable a block of its own, free to move
    bench::Stopwatch clock;
    Builder builder;
    std::vector<bdd> outputs = netlist::build(net, builder);
    const double buildSeconds = clock.seconds();
    const int before = bdd_anodecount(outputs.data(), static_cast<int>(outputs.size()));
    const long peakBefore = bench::peakKiB();
    bench::Stopwatch reorder;
    bdd_reorder(BDD_REORDER_SIFT);
    const double reorderSeconds = reorder.seconds();
    const long peakAfter = bench::peakKiB();
    bench::field("build_s", buildSeconds, "%.3f");
    bench::field("plain_before", static_cast<long>(before));
    bench::field("plain_after", static_cast<long>(bdd_anodecount(outputs.data(), static_cast<int>(outputs.size()))));
    bench::field("reorder_s", reorderSeconds, "%.6f");
    bench::field("peak_kib_before", peakBefore);
    bench::field("peak_kib", peakAfter);
    outputs.clear();
    bdd_done();
    return 0;
}

}  // namespace
#endif

int main(int argc, char **argv) {
    const Options o = parse(argc, argv);
    const std::string path = locate(o.file);
    netlist::Netlist net;
    try {
        net = netlist::read(path);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
#ifdef SIFT_WITH_BUDDY
    bench::field("library", "buddy");
#else
    bench::field("library", "vorna");
#endif
    bench::field("workload", "sift " + baseName(path));
    bench::field("inputs", static_cast<long>(net.inputs.size()));
    bench::field("outputs", static_cast<long>(net.outputs.size()));
    return run(o, net);
}
