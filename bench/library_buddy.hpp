// library_buddy.hpp - the benchmarks' view of BuDDy, the peer: the same
// connectives, reference counting by its C++ class, and the same counts and
// checks computed by walking its nodes through its public interface.
#ifndef VORNA_BENCH_LIBRARY_BUDDY_HPP
#define VORNA_BENCH_LIBRARY_BUDDY_HPP

#include <bdd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <unordered_map>
#include <vector>

#include "common.hpp"

namespace bench {

class Library {
public:
    using Value = bdd;
    static const char *name() { return "buddy"; }

    // Sizes.  BuDDy grows its node table itself, after a collection that
    // leaves less than a fifth of it free, by at most "max increase" nodes.
    //  - default: 1,000,000 nodes and 100,000 cache entries, the growth
    //    limit raised to 1,000,000 (with its own limit, 50,000, 12 queens
    //    made 113 collections instead of 13 and took 1.8 times as long), and
    //    the caches grown with the table (one cache entry per 10 nodes).
    //  - tuned, from the expected node count E of a vorna build: the same
    //    table and cache sizes as vorna's tuned ones, a node table of the
    //    smallest prime >= 2E (BuDDy, without complement edges, makes up to
    //    twice as many nodes) and a cache of E/2 entries (one per 4 nodes,
    //    kept when the table grows), growth by the table's own size.
    //
    // Reordering sifts every variable on its own (one block per variable,
    // since BuDDy moves only blocks): automatically, when BuDDy finds its
    // table too full after a collection (bdd_autoreorder), or once when
    // asked (reorderNow, bdd_reorder).
    Library(const Sizes &sizes, long expectedNodes, int variables, Reorder reorder = Reorder::None) {
        long nodes = 1000000, cache = 100000, increase = 1000000;
        int ratio = 10;
        if (sizes.mode == Sizes::Mode::Tuned) {
            nodes = primeAtLeast(std::max(2 * expectedNodes, 10000L));
            ratio = 4;
            cache = primeAtLeast(std::max(nodes / ratio, 10000L));
            increase = nodes;
        } else if (sizes.mode == Sizes::Mode::Explicit) {
            if (sizes.block > 0) nodes = sizes.block;
            if (sizes.cache > 0) cache = sizes.cache;
            ratio = static_cast<int>(std::max(1L, nodes / std::max(1L, cache)));
            increase = nodes;
        }
        nodes_ = nodes;
        cache_ = cache;
        bdd_init(static_cast<int>(nodes), static_cast<int>(cache));
        bdd_gbc_hook(nullptr);  // no report of every collection
        bdd_setmaxincrease(static_cast<int>(increase));
        bdd_setcacheratio(ratio);
        bdd_setvarnum(variables);
        reorderings_ = 0;
        reorderSeconds_ = 0;
        if (reorder != Reorder::None) {
            bdd_varblockall();
            bdd_reorder_hook(&Library::onReorder);
        }
        if (reorder == Reorder::Automatic) bdd_autoreorder(BDD_REORDER_SIFT);
    }
    ~Library() { bdd_done(); }
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;

    Value variable(int position, const std::string & /*name*/) { return bdd_ithvar(position); }
    Value constant(bool value) const { return value ? bddtrue : bddfalse; }
    Value negate(const Value &a) const { return !a; }
    Value conj(const Value &a, const Value &b) const { return track(a & b); }
    Value disj(const Value &a, const Value &b) const { return track(a | b); }
    Value exclusive(const Value &a, const Value &b) const { return track(a ^ b); }
    Value implies(const Value &a, const Value &b) const { return track(a >> b); }
    Value ite(const Value &f, const Value &g, const Value &h) const { return track(bdd_ite(f, g, h)); }
    void release(Value &v) const { v = bddfalse; }

    // One sifting pass over the live diagrams (--reorder=once).
    void reorderNow() {
        const auto t0 = std::chrono::steady_clock::now();
        const bddinthandler hook = bdd_reorder_hook(nullptr);  // counted here, not by the hook
        bdd_reorder(BDD_REORDER_SIFT);
        bdd_reorder_hook(hook);
        reorderSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++reorderings_;
    }

    // Reference counts keep what is still needed: nothing to do.
    template <class ForEachLive>
    void generation(const ForEachLive &) {}

    Count satCount(const Value &root, int variables) {
        std::unordered_map<int, Count> memo;
        return countNode(root.id(), 0, variables, memo);
    }

    double fraction(const Value &root) {
        std::unordered_map<int, double> memo;
        return fractionNode(root.id(), memo);
    }

    // A bit per node of the table, for this call.
    long functionNodes(const std::vector<Value> &roots) const {
        std::vector<bool> seen(static_cast<std::size_t>(bdd_getallocnum()));
        std::vector<int> stack;
        for (const Value &r : roots) stack.push_back(r.id());
        long count = 0;
        while (!stack.empty()) {
            const int n = stack.back();
            stack.pop_back();
            if (n < 2 || seen[static_cast<std::size_t>(n)]) continue;
            seen[static_cast<std::size_t>(n)] = true;
            ++count;
            stack.push_back(bdd_low(n));
            stack.push_back(bdd_high(n));
        }
        return count;
    }

    void report(const std::vector<Value> & /*results*/) const {
        bddStat s;
        bdd_stats(&s);
        field("buddy_initial_nodes", nodes_);
        field("buddy_initial_cache", cache_);
        field("buddy_table_nodes", static_cast<long>(s.nodenum));
        field("buddy_produced", s.produced);
        field("buddy_cache_size", static_cast<long>(s.cachesize));
        field("collections", static_cast<long>(s.gbcnum));
        field("nodes_made", s.produced);
        field("peak_nodes", peak_);
        field("reorderings", reorderings_);
        field("reorder_s", reorderSeconds_, "%.6f");
    }

private:
    // The peak of nodes in the table (live or not yet collected), looked at
    // after every operation.
    Value track(Value v) const {
        peak_ = std::max(peak_, static_cast<long>(bdd_getnodenum()));
        return v;
    }

    // BuDDy calls the hook before (1) and after (0) each automatic
    // reordering.
    static void onReorder(int before) {
        static std::chrono::steady_clock::time_point started;
        if (before) {
            started = std::chrono::steady_clock::now();
        } else {
            reorderSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            ++reorderings_;
        }
    }

    // BuDDy's terminals are the nodes 0 (false) and 1 (true).
    Count countNode(int n, int level, int variables, std::unordered_map<int, Count> &memo) {
        if (n == 0) return Count();
        const int below = n == 1 ? variables : bdd_var2level(bdd_var(n));
        Count c;
        if (n == 1) {
            c = Count::one();
        } else if (auto it = memo.find(n); it != memo.end()) {
            c = it->second;
        } else {
            c = countNode(bdd_high(n), below + 1, variables, memo) +
                countNode(bdd_low(n), below + 1, variables, memo);
            memo.emplace(n, c);
        }
        return c.shifted(below - level);
    }

    double fractionNode(int n, std::unordered_map<int, double> &memo) {
        if (n < 2) return n;
        if (auto it = memo.find(n); it != memo.end()) return it->second;
        const double p = (fractionNode(bdd_high(n), memo) + fractionNode(bdd_low(n), memo)) / 2;
        memo.emplace(n, p);
        return p;
    }

    long nodes_ = 0, cache_ = 0;
    mutable long peak_ = 0;
    static inline long reorderings_ = 0;
    static inline double reorderSeconds_ = 0;
};

}  // namespace bench

#endif  // VORNA_BENCH_LIBRARY_BUDDY_HPP
