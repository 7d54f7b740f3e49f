// vorna_walks.hpp - the counts and checks of the vorna benchmark clients,
// computed by walking the node records, shared by the C client
// (library_vorna.hpp) and the C++ client (library_vorna_cpp.hpp).
#ifndef VORNA_BENCH_VORNA_WALKS_HPP
#define VORNA_BENCH_VORNA_WALKS_HPP

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common.hpp"
#include "vorna.h"

namespace bench {

class VornaWalks {
public:
    using Edge = Vorna_Edge;

    // Satisfying assignments over the variables of orders 0 .. variables-1.
    Count satCount(const Edge &root, int variables) {
        std::unordered_map<const Vorna_Node *, Count> memo;
        return countEdge(root, 0, variables, memo);
    }

    // The fraction of all assignments that satisfy the function.
    double fraction(const Edge &root) {
        std::unordered_map<const Vorna_Node *, double> memo;
        return fractionEdge(root, memo);
    }

    // Distinct non-constant subfunctions reachable from the roots: the node
    // count of the same diagrams without complement edges, which is what a
    // library without them reports.  With complement edges a subfunction is
    // a node together with the parity of the marks on the way to it.
    long functionNodes(const std::vector<Edge> &roots) const {
        std::unordered_set<std::uintptr_t> seen;
        std::vector<Edge> stack(roots.begin(), roots.end());
        while (!stack.empty()) {
            const Edge e = stack.back();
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
    long ownNodes(const std::vector<Edge> &roots) const {
        std::unordered_set<const Vorna_Node *> seen;
        std::vector<Vorna_Node *> stack;
        for (const Edge &e : roots)
            if (e.node != nullptr) stack.push_back(e.node);
        while (!stack.empty()) {
            Vorna_Node *n = stack.back();
            stack.pop_back();
            if (!seen.insert(n).second || n == vorna_termTrue.node) continue;
            stack.push_back(Vorna_GetElse(Edge{n, 0}).node);
            stack.push_back(Vorna_GetThen(Edge{n, 0}).node);
        }
        return static_cast<long>(seen.size());
    }

protected:
    static bool terminal(const Vorna_Node *n) { return n == vorna_termTrue.node; }

    // Count of the regular function of node n over the orders level(n) ..
    // variables-1; an edge above its node's level doubles it per skipped
    // variable, and a mark counts the complement.
    Count countEdge(const Edge &e, int level, int variables,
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
                const Edge regular{e.node, 0};
                c = countEdge(Vorna_GetThen(regular), below + 1, variables, memo) +
                    countEdge(Vorna_GetElse(regular), below + 1, variables, memo);
                memo.emplace(e.node, c);
            }
        }
        if (e.mark) c = Count::power(variables - below) - c;
        return c.shifted(below - level);
    }

    double fractionEdge(const Edge &e, std::unordered_map<const Vorna_Node *, double> &memo) {
        double p;
        if (terminal(e.node)) {
            p = 1.0;
        } else {
            auto it = memo.find(e.node);
            if (it != memo.end()) {
                p = it->second;
            } else {
                const Edge regular{e.node, 0};
                p = (fractionEdge(Vorna_GetThen(regular), memo) +
                     fractionEdge(Vorna_GetElse(regular), memo)) / 2;
                memo.emplace(e.node, p);
            }
        }
        return e.mark ? 1.0 - p : p;
    }

};

}  // namespace bench

#endif  // VORNA_BENCH_VORNA_WALKS_HPP
