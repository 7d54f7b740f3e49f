// library_cudd.hpp - the benchmarks' view of CUDD, the second peer, as its
// C++ wrapper (cuddObj.hh) is written by a newcomer: a manager with CUDD's
// defaults, values in its reference-counted BDD class, and the same counts
// and checks computed by walking its nodes through its public interface.
// Built when CMake is given VORNA_CUDD_DIR (bench/CMakeLists.txt).
#ifndef VORNA_BENCH_LIBRARY_CUDD_HPP
#define VORNA_BENCH_LIBRARY_CUDD_HPP

// cudd.h is not self-contained.
#include <stddef.h>
#include <stdio.h>

#include <cudd.h>
#include <cuddObj.hh>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common.hpp"

namespace bench {

class Library {
public:
    using Value = BDD;
    static const char *name() { return "cudd"; }

    // Sizes: CUDD's defaults in every mode (subtables of CUDD_UNIQUE_SLOTS
    // that grow, a cache of CUDD_CACHE_SLOTS that grows with its hit rate,
    // no memory limit).  Reordering: CUDD's sifting, automatic
    // (Cudd_AutodynEnable) or once when asked (Cudd_ReduceHeap).
    Library(const Sizes & /*sizes*/, long /*expectedNodes*/, int /*variables*/, Reorder reorder = Reorder::None)
        : m_(0, 0, CUDD_UNIQUE_SLOTS, CUDD_CACHE_SLOTS, 0) {
        if (reorder == Reorder::Automatic) m_.AutodynEnable(CUDD_REORDER_SIFT);
    }
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;

    Value variable(int position, const std::string & /*name*/) { return m_.bddVar(position); }
    Value constant(bool value) const { return value ? m_.bddOne() : m_.bddZero(); }
    Value negate(const Value &a) const { return !a; }
    Value conj(const Value &a, const Value &b) const { return a & b; }
    Value disj(const Value &a, const Value &b) const { return a | b; }
    Value exclusive(const Value &a, const Value &b) const { return a ^ b; }
    Value implies(const Value &a, const Value &b) const { return (!a) | b; }
    Value ite(const Value &f, const Value &g, const Value &h) const { return f.Ite(g, h); }
    void release(Value &v) const { v = Value(); }

    // One sifting pass over the live diagrams (--reorder=once).
    void reorderNow() { Cudd_ReduceHeap(m_.getManager(), CUDD_REORDER_SIFT, 0); }

    // Reference counts keep what is still needed: nothing to do.
    template <class ForEachLive>
    void generation(const ForEachLive &) {}

    // The walks go over edges (a node and its complement bit), so that they
    // see the diagrams without complement edges, as BuDDy's walks do, and
    // compute the same numbers in the same order.
    Count satCount(const Value &root, int variables) {
        std::unordered_map<DdNode *, Count> memo;
        return countEdge(root.getNode(), 0, variables, memo);
    }

    double fraction(const Value &root) {
        std::unordered_map<DdNode *, double> memo;
        return fractionEdge(root.getNode(), memo);
    }

    // Distinct non-constant subfunctions reachable from the roots: the node
    // count without complement edges.
    long functionNodes(const std::vector<Value> &roots) const {
        std::unordered_set<DdNode *> seen;
        std::vector<DdNode *> stack;
        for (const Value &r : roots) stack.push_back(r.getNode());
        while (!stack.empty()) {
            DdNode *e = stack.back();
            stack.pop_back();
            if (Cudd_IsConstant(Cudd_Regular(e)) || !seen.insert(e).second) continue;
            stack.push_back(low(e));
            stack.push_back(high(e));
        }
        return static_cast<long>(seen.size());
    }

    // CUDD's own count: nodes with complement edges, the constant included.
    long complementNodes(const std::vector<Value> &roots) const {
        std::vector<DdNode *> nodes;
        for (const Value &r : roots) nodes.push_back(r.getNode());
        return Cudd_SharingSize(nodes.data(), static_cast<int>(nodes.size()));
    }

    void report(const std::vector<Value> & /*results*/) const {
        DdManager *dd = m_.getManager();
        field("peak_nodes", Cudd_ReadPeakNodeCount(dd));
        field("cudd_live_nodes", Cudd_ReadNodeCount(dd));
        field("collections", static_cast<long>(Cudd_ReadGarbageCollections(dd)));
        field("collection_s", static_cast<double>(Cudd_ReadGarbageCollectionTime(dd)) / 1000.0, "%.3f");
        field("reorderings", static_cast<long>(Cudd_ReadReorderings(dd)));
        field("reorder_s", static_cast<double>(Cudd_ReadReorderingTime(dd)) / 1000.0, "%.3f");
        field("cudd_cache_slots", static_cast<long>(Cudd_ReadCacheSlots(dd)));
        field("cudd_unique_slots", static_cast<long>(Cudd_ReadSlots(dd)));
        field("cudd_cache_lookups", static_cast<long>(Cudd_ReadCacheLookUps(dd)));
        field("cudd_cache_hits", static_cast<long>(Cudd_ReadCacheHits(dd)));
        field("cudd_memory_bytes", static_cast<long>(Cudd_ReadMemoryInUse(dd)));
    }

private:
    // The cofactors of an edge, its complement bit passed on.
    static DdNode *high(DdNode *e) {
        DdNode *t = Cudd_T(Cudd_Regular(e));
        return Cudd_IsComplement(e) ? Cudd_Not(t) : t;
    }
    static DdNode *low(DdNode *e) {
        DdNode *f = Cudd_E(Cudd_Regular(e));
        return Cudd_IsComplement(e) ? Cudd_Not(f) : f;
    }
    bool isOne(DdNode *e) const { return e == Cudd_ReadOne(m_.getManager()); }
    bool isZero(DdNode *e) const { return e == Cudd_ReadLogicZero(m_.getManager()); }

    Count countEdge(DdNode *e, int level, int variables, std::unordered_map<DdNode *, Count> &memo) {
        if (isZero(e)) return Count();
        const int below = isOne(e) ? variables
                                   : Cudd_ReadPerm(m_.getManager(), static_cast<int>(Cudd_NodeReadIndex(e)));
        Count c;
        if (isOne(e)) {
            c = Count::one();
        } else if (auto it = memo.find(e); it != memo.end()) {
            c = it->second;
        } else {
            c = countEdge(high(e), below + 1, variables, memo) + countEdge(low(e), below + 1, variables, memo);
            memo.emplace(e, c);
        }
        return c.shifted(below - level);
    }

    double fractionEdge(DdNode *e, std::unordered_map<DdNode *, double> &memo) {
        if (isZero(e)) return 0.0;
        if (isOne(e)) return 1.0;
        if (auto it = memo.find(e); it != memo.end()) return it->second;
        const double p = (fractionEdge(high(e), memo) + fractionEdge(low(e), memo)) / 2;
        memo.emplace(e, p);
        return p;
    }

    Cudd m_;
};

}  // namespace bench

#endif  // VORNA_BENCH_LIBRARY_CUDD_HPP
