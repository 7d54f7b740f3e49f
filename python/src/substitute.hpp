// substitute.hpp - every variable of a map replaced at once, for let.
#ifndef VORNA_PYTHON_SUBSTITUTE_HPP
#define VORNA_PYTHON_SUBSTITUTE_HPP

#include <algorithm>
#include <utility>
#include <vector>

#include "vorna.hpp"

namespace vorna_python {

// f with each variable of the map replaced by its function, all at once:
// a node of variable x becomes ite(g_x, H, L) of its rebuilt cofactors,
// each node rebuilt once per call.  Correct for any map (renamings onto
// variables f depends on, swaps, constants), since every step is an ite.
class Substitution {
public:
    explicit Substitution(const std::vector<std::pair<vorna::Bdd, vorna::Bdd>> &map) {
        using namespace vorna::detail;
        by_.assign(static_cast<std::size_t>(vornaVariableTable.size), vorna_termNull);
        for (const auto &entry : map) {
            const int v = variableIndex(entry.first, "let");
            by_[static_cast<std::size_t>(v)] = entry.second.checked("let");
            last_ = std::max(last_, orderOfIndex(v));
        }
    }

    vorna::Bdd apply(const vorna::Bdd &f) { return vorna::detail::wrap(edge(f.checked("let")), "let"); }

private:
    Vorna_Edge edge(Vorna_Edge e) {
        using namespace vorna::detail;
        if (isConstant(e) || orderOf(e.node) > last_) return e;
        Vorna_Edge r;
        if (const std::uintptr_t *hit = memo_.find(nodeKey(e.node))) {
            r = edgeOfKey(*hit);
        } else {
            const Vorna_Edge hi = edge(e.node->t), lo = edge(e.node->f);
            const Vorna_Edge g = by_[static_cast<std::size_t>(e.node->v)];
            r = Vorna_ITE(g.node != nullptr ? g : variableEdge(e.node->v), hi, lo);
            state->checkMemory("let");
            memo_.insert(nodeKey(e.node), edgeKey(r));
        }
        return e.mark ? negate(r) : r;
    }

    std::vector<Vorna_Edge> by_;  // by variable index; the null edge: kept
    int last_ = -1;               // the deepest position replaced
    vorna::detail::Memo<std::uintptr_t> memo_;
};

}  // namespace vorna_python

#endif  // VORNA_PYTHON_SUBSTITUTE_HPP
