// library_vorna_cpp.hpp - the benchmarks' view of vorna through its C++
// layer, written as a newcomer writes it: a default vorna::Session, values
// in variables and containers, no sizes and no generation calls.  The
// counts and checks walk the node records of the handles' edges.
#ifndef VORNA_BENCH_LIBRARY_VORNA_CPP_HPP
#define VORNA_BENCH_LIBRARY_VORNA_CPP_HPP

#include <string>
#include <vector>

#include "common.hpp"
#include "vorna.hpp"
#include "vorna_walks.hpp"

namespace bench {

class Library : public VornaWalks {
public:
    using Value = vorna::Bdd;
    static const char *name() { return "vorna-cpp"; }

    // The sizes are the session's own business: every mode is the default.
    Library(const Sizes & /*sizes*/, long /*expectedNodes*/, int /*variables*/) {}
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

    // Handles keep what is still needed: nothing to do.
    template <class ForEachLive>
    void generation(const ForEachLive &) {}

    Count satCount(const Value &root, int variables) { return VornaWalks::satCount(vorna::raw::edge(root), variables); }
    double fraction(const Value &root) { return VornaWalks::fraction(vorna::raw::edge(root)); }
    long functionNodes(const std::vector<Value> &roots) const { return VornaWalks::functionNodes(edges(roots)); }

    void report(const std::vector<Value> &results) const {
        const vorna::SessionStatistics st = s_.statistics();
        const long added = Vorna_NodeTableAdd();
        field("vorna_nodes", ownNodes(edges(results)));
        field("vorna_block_size", static_cast<long>(st.block_size));
        field("vorna_ite_cache_size", static_cast<long>(st.ite_cache_size));
        field("nodes_max", static_cast<long>(Vorna_NodeTableMax()));
        field("generations", st.generations);
        field("moves", st.moves);
        field("generation_s", st.generation_seconds, "%.6f");
        field("move_s", st.move_seconds, "%.6f");
        field("op_cache_hits", st.cache_hits);
        field("op_cache_lookups", st.cache_lookups);
        field("op_cache_size", static_cast<long>(st.op_cache_size));
        field("restarts", st.restarts);
        field("foa_calls", static_cast<long>(static_cast<unsigned>(vornaNodeTable.foa)));
        field("chain_compares", static_cast<long>(static_cast<unsigned>(vornaNodeTable.compare)));
        field("chain_max", static_cast<long>(Vorna_ListMaxLength()));
        field("storage_bytes", static_cast<long>(st.storage_bytes));
        // Since the last move only: the library's counters restart with it.
        field("ite_lookups_per_node",
              added > 0 ? static_cast<double>(static_cast<unsigned>(vornaIteCache.search)) / static_cast<double>(added) : 0.0, "%.2f");
    }

private:
    static std::vector<Vorna_Edge> edges(const std::vector<Value> &values) {
        std::vector<Vorna_Edge> out;
        for (const Value &v : values) out.push_back(vorna::raw::edge(v));
        return out;
    }

    vorna::Session s_;
};

}  // namespace bench

#endif  // VORNA_BENCH_LIBRARY_VORNA_CPP_HPP
