// library_vorna.hpp - the benchmarks' view of vorna: connectives as
// if-then-else, generations the way a client keeps its results, and the
// counts and checks computed by walking the node records.
#ifndef VORNA_BENCH_LIBRARY_VORNA_HPP
#define VORNA_BENCH_LIBRARY_VORNA_HPP

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common.hpp"
#include "vorna.h"
#include "vorna_walks.hpp"

namespace bench {

class Library : public VornaWalks {
public:
    using Value = Vorna_Edge;
    static const char *name() { return "vorna"; }

    // Sizes: the library's defaults; or, tuned from the expected node count
    // E, node blocks of the smallest prime >= 2E records (which also makes
    // the unique table 2E slots: chains of one node, and storage that a
    // collection leaves half free) and an ITE cache of the smallest prime
    // >= E/2 entries; or the sizes given.  The library keeps the order its
    // variables are made in, so a run that asks for reordering stops.
    Library(const Sizes &sizes, long expectedNodes, int /*variables*/, Reorder reorder = Reorder::None) {
        if (reorder != Reorder::None) {
            std::fprintf(stderr, "vorna: the C client does not reorder; --reorder is for the C++ client and BuDDy\n");
            std::exit(2);
        }
        if (sizes.mode == Sizes::Mode::Tuned) {
            vornaBlockSize = static_cast<int>(primeAtLeast(std::max(2 * expectedNodes, 10000L)));
            vornaIteCacheSize = static_cast<int>(primeAtLeast(std::max(expectedNodes / 2, 10000L)));
        } else if (sizes.mode == Sizes::Mode::Explicit) {
            if (sizes.block > 0) vornaBlockSize = static_cast<int>(sizes.block);
            if (sizes.cache > 0) vornaIteCacheSize = static_cast<int>(sizes.cache);
        }
        block_ = vornaBlockSize;
        cache_ = vornaIteCacheSize;
        Vorna_Init();
    }
    ~Library() { Vorna_Exit(); }
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;

    // Variables are made in position order, so a variable's order is its
    // position.  Names must be unique and must not be "1", the constant's.
    Value variable(int /*position*/, const std::string &name) {
        return Vorna_FoaTerminal(name.c_str());
    }
    Value constant(bool value) const { return value ? vorna_termTrue : vorna_termFalse; }
    Value negate(const Value &a) const { return Vorna_NOT(a); }
    Value conj(const Value &a, const Value &b) const { return Vorna_ITE(a, b, vorna_termFalse); }
    Value disj(const Value &a, const Value &b) const { return Vorna_ITE(a, vorna_termTrue, b); }
    Value exclusive(const Value &a, const Value &b) const { return Vorna_ITE(a, Vorna_NOT(b), b); }
    Value implies(const Value &a, const Value &b) const { return Vorna_ITE(a, b, vorna_termTrue); }
    Value ite(const Value &f, const Value &g, const Value &h) const { return Vorna_ITE(f, g, h); }
    void release(Value &v) const { v = vorna_termNull; }
    void reorderNow() {}

    // Node records with complement edges, the terminal included.
    long complementNodes(const std::vector<Value> &roots) const { return ownNodes(roots); }

    // A new generation: everything still needed is refreshed into it, the
    // rest becomes garbage for the next collection.
    template <class ForEachLive>
    void generation(const ForEachLive &forEachLive) {
        Vorna_IncCounter();
        forEachLive([](Value &v) { Vorna_Fresh(v); });
        ++generations_;
    }

    void report(const std::vector<Value> &results) const {
        const long added = Vorna_NodeTableAdd();
        const unsigned searches = static_cast<unsigned>(vornaIteCache.search);
        field("nodes_made", added);
        field("peak_nodes", static_cast<long>(Vorna_NodeTableMax()));
        field("vorna_nodes", ownNodes(results));
        field("vorna_block_size", block_);
        field("vorna_ite_cache_size", cache_);
        field("nodes_max", static_cast<long>(Vorna_NodeTableMax()));
        field("nodes_added", added);
        field("blocks", static_cast<long>(Vorna_NodeTableBlockNumber()));
        field("generations", generations_);
        field("collections", static_cast<long>(Vorna_NodeTableGarbage()));
        field("ite_search", static_cast<long>(searches));
        field("ite_find", static_cast<long>(static_cast<unsigned>(Vorna_IteCacheFind())));
        field("chain_links_read", static_cast<long>(static_cast<unsigned>(Vorna_NodeTableCompare())));
        // The thrash indicator: a healthy build makes a few look-ups for each
        // node it creates; hundreds mean that the cache keeps losing entries.
        field("ite_lookups_per_node",
              added > 0 ? static_cast<double>(searches) / static_cast<double>(added) : 0.0,
              "%.2f");
    }

private:
    long block_ = 0, cache_ = 0, generations_ = 0;
};

}  // namespace bench

#endif  // VORNA_BENCH_LIBRARY_VORNA_HPP
