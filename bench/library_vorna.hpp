// library_vorna.hpp - the benchmarks' view of vorna: connectives as
// if-then-else, generations the way a client keeps its results, and the
// counts and checks computed by walking the node records.
#ifndef VORNA_BENCH_LIBRARY_VORNA_HPP
#define VORNA_BENCH_LIBRARY_VORNA_HPP

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common.hpp"
#include "vorna.h"

namespace bench {

class Library {
public:
    using Value = Vorna_Edge;
    static const char *name() { return "vorna"; }

    // Sizes: the library's defaults; or, tuned from the expected node count
    // E, node blocks of the smallest prime >= 2E records (which also makes
    // the unique table 2E slots: chains of one node, and storage that a
    // collection leaves half free) and an ITE cache of the smallest prime
    // >= E/2 entries; or the sizes given.
    Library(const Sizes &sizes, long expectedNodes, int /*variables*/) {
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

    // A new generation: everything still needed is refreshed into it, the
    // rest becomes garbage for the next collection.
    template <class ForEachLive>
    void generation(const ForEachLive &forEachLive) {
        Vorna_IncCounter();
        forEachLive([](Value &v) { Vorna_Fresh(v); });
        ++generations_;
    }

    // Satisfying assignments over the variables of orders 0 .. variables-1.
    Count satCount(const Value &root, int variables) {
        std::unordered_map<const Vorna_Node *, Count> memo;
        return countEdge(root, 0, variables, memo);
    }

    // The fraction of all assignments that satisfy the function.
    double fraction(const Value &root) {
        std::unordered_map<const Vorna_Node *, double> memo;
        return fractionEdge(root, memo);
    }

    // Distinct non-constant subfunctions reachable from the roots: the node
    // count of the same diagrams without complement edges, which is what a
    // library without them reports.  With complement edges a subfunction is
    // a node together with the parity of the marks on the way to it.
    long functionNodes(const std::vector<Value> &roots) const {
        std::unordered_set<std::uintptr_t> seen;
        std::vector<Value> stack(roots.begin(), roots.end());
        while (!stack.empty()) {
            const Value e = stack.back();
            stack.pop_back();
            if (e.node == nullptr || e.node == vorna_termTrue.node) continue;
            // Node addresses are aligned, so bit 0 is free for the parity.
            if (!seen.insert(reinterpret_cast<std::uintptr_t>(e.node) | e.mark).second) continue;
            stack.push_back(Vorna_TransferMark(Vorna_GetElse(e), e.mark));
            stack.push_back(Vorna_TransferMark(Vorna_GetThen(e), e.mark));
        }
        return static_cast<long>(seen.size());
    }

    // Distinct node records reachable from the roots, the terminal included.
    long ownNodes(const std::vector<Value> &roots) const {
        std::unordered_set<const Vorna_Node *> seen;
        std::vector<Vorna_Node *> stack;
        for (const Value &e : roots)
            if (e.node != nullptr) stack.push_back(e.node);
        while (!stack.empty()) {
            Vorna_Node *n = stack.back();
            stack.pop_back();
            if (!seen.insert(n).second || n == vorna_termTrue.node) continue;
            stack.push_back(Vorna_GetElse(Value{n, 0}).node);
            stack.push_back(Vorna_GetThen(Value{n, 0}).node);
        }
        return static_cast<long>(seen.size());
    }

    void report(const std::vector<Value> &results) const {
        const long added = Vorna_NodeTableAdd();
        const unsigned searches = static_cast<unsigned>(vornaIteCache.search);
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
    static bool terminal(const Vorna_Node *n) { return n == vorna_termTrue.node; }

    // Count of the regular function of node n over the orders level(n) ..
    // variables-1; an edge above its node's level doubles it per skipped
    // variable, and a mark counts the complement.
    Count countEdge(const Value &e, int level, int variables,
                    std::unordered_map<const Vorna_Node *, Count> &memo) {
        const int below = terminal(e.node) ? variables : Vorna_GetVariableOrder(e);
        Count c;
        if (terminal(e.node)) {
            c = Count::one();
        } else {
            auto it = memo.find(e.node);
            if (it != memo.end()) {
                c = it->second;
            } else {
                const Value regular{e.node, 0};
                c = countEdge(Vorna_GetThen(regular), below + 1, variables, memo) +
                    countEdge(Vorna_GetElse(regular), below + 1, variables, memo);
                memo.emplace(e.node, c);
            }
        }
        if (e.mark) c = Count::power(variables - below) - c;
        return c.shifted(below - level);
    }

    double fractionEdge(const Value &e, std::unordered_map<const Vorna_Node *, double> &memo) {
        double p;
        if (terminal(e.node)) {
            p = 1.0;
        } else {
            auto it = memo.find(e.node);
            if (it != memo.end()) {
                p = it->second;
            } else {
                const Value regular{e.node, 0};
                p = (fractionEdge(Vorna_GetThen(regular), memo) +
                     fractionEdge(Vorna_GetElse(regular), memo)) / 2;
                memo.emplace(e.node, p);
            }
        }
        return e.mark ? 1.0 - p : p;
    }

    long block_ = 0, cache_ = 0, generations_ = 0;
};

}  // namespace bench

#endif  // VORNA_BENCH_LIBRARY_VORNA_HPP
