// library_vorna_cpp.hpp - the benchmarks' view of vorna through its C++
// layer, written as a newcomer writes it: a default vorna::Session, values
// in variables and containers, no sizes and no generation calls.  Only the
// layer's public interface: the counts and checks walk the functions with
// Bdd::then_branch and Bdd::else_branch (function_graph.hpp) or are the
// layer's own (Bdd::satcount_exact, vorna::node_count), the figures are the
// session's statistics.
//
// Reordering (--reorder=auto|once) uses vorna::Options::reordering,
// Session::reorder() and the reordering figures of SessionStatistics.
#ifndef VORNA_BENCH_LIBRARY_VORNA_CPP_HPP
#define VORNA_BENCH_LIBRARY_VORNA_CPP_HPP

#include <string>
#include <vector>

#include "common.hpp"
#include "function_graph.hpp"
#include "vorna.hpp"

namespace bench {

class Library {
public:
    using Value = vorna::Bdd;
    static const char *name() { return "vorna-cpp"; }

    // The sizes are the session's own business: every mode is the default.
    Library(const Sizes & /*sizes*/, long /*expectedNodes*/, int /*variables*/, Reorder reorder = Reorder::None)
        : s_(sessionOptions(reorder)) {}
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;

    Value variable(int /*position*/, const std::string &name) { return s_.var(name); }
    Value constant(bool value) const { return value ? s_.one() : s_.zero(); }
    Value negate(const Value &a) const { return ~a; }
    Value conj(const Value &a, const Value &b) const { return a & b; }
    Value disj(const Value &a, const Value &b) const { return a | b; }
    Value exclusive(const Value &a, const Value &b) const { return a ^ b; }
    Value implies(const Value &a, const Value &b) const { return vorna::implies(a, b); }
    Value ite(const Value &f, const Value &g, const Value &h) const { return vorna::ite(f, g, h); }
    void release(Value &v) const { v = Value(); }

    // One sifting pass over the live diagrams (--reorder=once).
    void reorderNow() { s_.reorder(); }

    // Handles keep what is still needed: nothing to do.
    template <class ForEachLive>
    void generation(const ForEachLive &) {}

    // The session's own exact count.
    Count satCount(const Value &root, int variables) { return Count::fromDecimal(root.satcount_exact(variables)); }
    double fraction(const Value &root) { return graph_.fraction(root); }
    long functionNodes(const std::vector<Value> &roots) const { return graph_.functionNodes(roots); }

    // The session's own count: nodes with complement edges, the terminal
    // included.
    long complementNodes(const std::vector<Value> &roots) const { return vorna::node_count(roots); }

    void report(const std::vector<Value> & /*results*/) const { statistics(s_.statistics()); }

private:
    // Only the figures the session's statistics have: the layer may add
    // some and drop others (a template, so that a missing field is not an
    // error).
    template <class Statistics>
    static void statistics(const Statistics &st) {
        if constexpr (requires { st.nodes_made; }) field("nodes_made", static_cast<long>(st.nodes_made));
        if constexpr (requires { st.nodes_rebuilt; }) field("nodes_rebuilt", static_cast<long>(st.nodes_rebuilt));
        if constexpr (requires { st.peak_nodes; }) field("peak_nodes", static_cast<long>(st.peak_nodes));
        field("reorderings", static_cast<long>(st.reorderings));
        field("reorder_s", static_cast<double>(st.reorder_seconds), "%.6f");
        if constexpr (requires { st.block_size; }) field("vorna_block_size", static_cast<long>(st.block_size));
        if constexpr (requires { st.ite_cache_size; })
            field("vorna_ite_cache_size", static_cast<long>(st.ite_cache_size));
        if constexpr (requires { st.generations; }) field("generations", static_cast<long>(st.generations));
        if constexpr (requires { st.moves; }) field("moves", static_cast<long>(st.moves));
        if constexpr (requires { st.generation_seconds; })
            field("generation_s", static_cast<double>(st.generation_seconds), "%.6f");
        if constexpr (requires { st.move_seconds; }) field("move_s", static_cast<double>(st.move_seconds), "%.6f");
        if constexpr (requires { st.collections; }) field("collections", static_cast<long>(st.collections));
        if constexpr (requires { st.cache_hits; }) field("op_cache_hits", static_cast<long>(st.cache_hits));
        if constexpr (requires { st.cache_lookups; }) field("op_cache_lookups", static_cast<long>(st.cache_lookups));
        if constexpr (requires { st.op_cache_size; }) field("op_cache_size", static_cast<long>(st.op_cache_size));
        if constexpr (requires { st.restarts; }) field("restarts", static_cast<long>(st.restarts));
        if constexpr (requires { st.storage_bytes; }) field("storage_bytes", static_cast<long>(st.storage_bytes));
    }

    static vorna::Options sessionOptions(Reorder reorder) {
        vorna::Options o;
        o.reordering = reorder == Reorder::Automatic;
        return o;
    }

    vorna::Session s_;
    FunctionGraph graph_;
};

}  // namespace bench

#endif  // VORNA_BENCH_LIBRARY_VORNA_CPP_HPP
