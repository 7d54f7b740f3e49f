// library_vorna_cpp.hpp - the benchmarks' view of vorna through its C++
// layer, written as a newcomer writes it: a default vorna::Session, values
// in variables and containers, no sizes and no generation calls.  Only the
// layer's public interface: the counts and checks walk the functions with
// Bdd::then_branch and Bdd::else_branch, the figures are the session's
// statistics.
//
// Reordering (--reorder=auto|once) uses vorna::Options::reordering,
// Session::reorder() and the reordering figures of SessionStatistics.
#ifndef VORNA_BENCH_LIBRARY_VORNA_CPP_HPP
#define VORNA_BENCH_LIBRARY_VORNA_CPP_HPP

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "common.hpp"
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

    Value variable(int /*position*/, const std::string &name) { return changed(s_.var(name)); }
    Value constant(bool value) const { return value ? s_.one() : s_.zero(); }
    Value negate(const Value &a) const { return changed(~a); }
    Value conj(const Value &a, const Value &b) const { return changed(a & b); }
    Value disj(const Value &a, const Value &b) const { return changed(a | b); }
    Value exclusive(const Value &a, const Value &b) const { return changed(a ^ b); }
    Value implies(const Value &a, const Value &b) const { return changed(vorna::implies(a, b)); }
    Value ite(const Value &f, const Value &g, const Value &h) const { return changed(vorna::ite(f, g, h)); }
    void release(Value &v) const { v = Value(); }

    // One sifting pass over the live diagrams (--reorder=once).
    void reorderNow() {
        graph_.clear();
        s_.reorder();
    }

    // Handles keep what is still needed: nothing to do.
    template <class ForEachLive>
    void generation(const ForEachLive &) {}

    Count satCount(const Value &root, int variables) {
        const int top = graph_.of(root);
        std::vector<Count> memo(graph_.size());
        std::vector<char> known(graph_.size(), 0);
        return countNode(top, 0, variables, memo, known);
    }

    double fraction(const Value &root) {
        const int top = graph_.of(root);
        std::vector<double> memo(graph_.size(), -1.0);
        return fractionNode(top, memo);
    }

    // Distinct non-constant subfunctions reachable from the roots: the node
    // count of the diagrams without complement edges.
    long functionNodes(const std::vector<Value> &roots) const {
        std::vector<int> stack;
        for (const Value &r : roots) stack.push_back(graph_.of(r));
        const unsigned stamp = graph_.newStamp();
        long count = 0;
        while (!stack.empty()) {
            const int n = stack.back();
            stack.pop_back();
            if (n < 0 || !graph_.mark(n, stamp)) continue;
            ++count;
            stack.push_back(graph_.hi[static_cast<std::size_t>(n)]);
            stack.push_back(graph_.lo[static_cast<std::size_t>(n)]);
        }
        return count;
    }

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

    // The functions the checks have met, each with an index, its variable's
    // position and its cofactors' indices (kFalse, kTrue for the constants),
    // so that every count after the first is a walk over integers.  The
    // graph holds a handle of every function in it, so it is dropped as soon
    // as anything changes: it must keep nothing alive while diagrams are
    // built.
    class Graph {
    public:
        static constexpr int kFalse = -1, kTrue = -2;
        std::vector<int> hi, lo, level;

        std::size_t size() const { return hi.size(); }
        void clear() {
            if (!ids_.empty()) *this = Graph();
        }
        int of(const Value &f) {
            if (f.is_zero()) return kFalse;
            if (f.is_one()) return kTrue;
            if (auto it = ids_.find(f); it != ids_.end()) return it->second;
            // Depth-first: one frame per level at most.
            const int id = static_cast<int>(hi.size());
            ids_.emplace(f, id);
            hi.push_back(kFalse);
            lo.push_back(kFalse);
            level.push_back(f.level());
            stamps_.push_back(0);
            const int h = of(f.then_branch());
            const int l = of(f.else_branch());
            hi[static_cast<std::size_t>(id)] = h;
            lo[static_cast<std::size_t>(id)] = l;
            return id;
        }
        unsigned newStamp() { return ++stamp_; }
        // Marks node n with the stamp; false when it was marked already.
        bool mark(int n, unsigned stamp) {
            unsigned &s = stamps_[static_cast<std::size_t>(n)];
            if (s == stamp) return false;
            s = stamp;
            return true;
        }

    private:
        struct Hash {
            std::size_t operator()(const Value &f) const { return f.hash(); }
        };
        std::unordered_map<Value, int, Hash> ids_;
        std::vector<unsigned> stamps_;
        unsigned stamp_ = 0;
    };

    Value changed(Value v) const {
        graph_.clear();
        return v;
    }

    Count countNode(int n, int level, int variables, std::vector<Count> &memo, std::vector<char> &known) {
        if (n == Graph::kFalse) return Count();
        const std::size_t i = static_cast<std::size_t>(n);
        const int below = n == Graph::kTrue ? variables : graph_.level[i];
        Count c;
        if (n == Graph::kTrue) {
            c = Count::one();
        } else if (known[i]) {
            c = memo[i];
        } else {
            c = countNode(graph_.hi[i], below + 1, variables, memo, known) +
                countNode(graph_.lo[i], below + 1, variables, memo, known);
            memo[i] = c;
            known[i] = 1;
        }
        return c.shifted(below - level);
    }

    double fractionNode(int n, std::vector<double> &memo) {
        if (n == Graph::kFalse) return 0.0;
        if (n == Graph::kTrue) return 1.0;
        double &m = memo[static_cast<std::size_t>(n)];
        if (m < 0) m = (fractionNode(graph_.hi[static_cast<std::size_t>(n)], memo) +
                        fractionNode(graph_.lo[static_cast<std::size_t>(n)], memo)) / 2;
        return m;
    }

    vorna::Session s_;
    mutable Graph graph_;
};

}  // namespace bench

#endif  // VORNA_BENCH_LIBRARY_VORNA_CPP_HPP
