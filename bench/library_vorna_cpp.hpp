// library_vorna_cpp.hpp - the benchmarks' view of vorna through its C++
// layer, written as a newcomer writes it: a default vorna::Session, values
// in variables and containers, no sizes and no generation calls.  The
// counts and checks walk the node records of the handles' edges.
//
// Reordering (--reorder=auto|once) uses vorna::Options::reordering,
// Session::reorder() and the reordering figures of SessionStatistics.
#ifndef VORNA_BENCH_LIBRARY_VORNA_CPP_HPP
#define VORNA_BENCH_LIBRARY_VORNA_CPP_HPP

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
    Library(const Sizes & /*sizes*/, long /*expectedNodes*/, int /*variables*/, Reorder reorder = Reorder::None)
        : s_(sessionOptions(reorder)) {
        epochAdded_ = 0;
        peak_ = 0;
        Vorna_AddCache(&Library::noteCounters);
    }
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;

    Value variable(int /*position*/, const std::string &name) { return s_.var(name); }
    Value constant(bool value) const { return value ? s_.one() : s_.zero(); }
    Value negate(const Value &a) const { return ~a; }
    Value conj(const Value &a, const Value &b) const { return track(a & b); }
    Value disj(const Value &a, const Value &b) const { return track(a | b); }
    Value exclusive(const Value &a, const Value &b) const { return track(a ^ b); }
    Value implies(const Value &a, const Value &b) const { return track(vorna::implies(a, b)); }
    Value ite(const Value &f, const Value &g, const Value &h) const { return track(vorna::ite(f, g, h)); }
    void release(Value &v) const { v = Value(); }

    // One sifting pass over the live diagrams (--reorder=once).
    void reorderNow() {
        (void)s_.reorder();
        look();
    }

    // Handles keep what is still needed: nothing to do.
    template <class ForEachLive>
    void generation(const ForEachLive &) {}

    Count satCount(const Value &root, int variables) { return VornaWalks::satCount(vorna::raw::edge(root), variables); }
    double fraction(const Value &root) { return VornaWalks::fraction(vorna::raw::edge(root)); }
    long functionNodes(const std::vector<Value> &roots) const { return VornaWalks::functionNodes(edges(roots)); }

    void report(const std::vector<Value> &results) const {
        look();
        const vorna::SessionStatistics st = s_.statistics();
        const long added = Vorna_NodeTableAdd();
        field("nodes_made", madeBefore_ + epochAdded_);
        field("nodes_rebuilt", rebuilt_);
        field("peak_nodes", peak_);
        field("reorderings", st.reorderings);
        field("reorder_s", st.reorder_seconds, "%.6f");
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
    static vorna::Options sessionOptions(Reorder reorder) {
        vorna::Options o;
        o.reordering = reorder == Reorder::Automatic;
        return o;
    }

    // Nodes made and the peak of nodes in existence, over every start of
    // the library.  Its counters restart when the session moves house, and
    // a move follows a collection; so a cleaner (Vorna_AddCache, which only
    // reads the counters) notes them at every collection, and a look after
    // each operation adds up the starts left behind and registers the
    // cleaner again in the new one.  A move's rebuilt nodes count as made,
    // and apart as rebuilt: the session moves as an operation ends, so
    // what the new start holds at the next look is the rebuild.
    Value track(Value v) const {
        look();
        return v;
    }
    void look() const {
        const long moves = s_.statistics().moves;
        if (moves != movesSeen_) {
            madeBefore_ += epochAdded_;
            movesSeen_ = moves;
            rebuilt_ += Vorna_NodeTableAdd();
            Vorna_AddCache(&Library::noteCounters);
        }
        noteCounters();
    }
    static void noteCounters() {
        epochAdded_ = Vorna_NodeTableAdd();
        peak_ = std::max(peak_, static_cast<long>(Vorna_NodeTableMax()));
    }

    static std::vector<Vorna_Edge> edges(const std::vector<Value> &values) {
        std::vector<Vorna_Edge> out;
        for (const Value &v : values) out.push_back(vorna::raw::edge(v));
        return out;
    }

    vorna::Session s_;
    mutable long movesSeen_ = 0, madeBefore_ = 0, rebuilt_ = 0;
    static inline long epochAdded_ = 0, peak_ = 0;  // set by the cleaner too
};

}  // namespace bench

#endif  // VORNA_BENCH_LIBRARY_VORNA_CPP_HPP
