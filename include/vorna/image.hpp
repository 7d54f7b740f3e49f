// vorna/image.hpp - image and preimage steps of a transition relation over
// current-state and next-state variables, for reachability.  Part of
// vorna.hpp; include that instead.
//
// rel_next quantifies the current-state variables and renames the
// next-state ones in one recursion: where a next-state variable's
// current-state partner lies above what is rebuilt below it (an
// interleaved order, say, with every next-state variable anywhere below
// its partner) the node is made directly, elsewhere it is joined with
// if-then-else, so any order is correct.  Its results are kept in the
// session's operation cache across calls, keyed by the two variable lists,
// so the steps of a fixed-point loop reuse each other's work.
#ifndef VORNA_IMAGE_HPP
#define VORNA_IMAGE_HPP

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "vorna/apply.hpp"
#include "vorna/session.hpp"
#include "vorna/ops.hpp"
#include "vorna/transform.hpp"

namespace vorna {
namespace detail {

// The two lists of variables, checked: same length, each variable once in
// either list; pairs of variable indices.
inline std::vector<std::pair<int, int>> statePairs(const std::vector<Bdd> &current, const std::vector<Bdd> &next,
                                                   const char *what) {
    requireSession();
    if (current.size() != next.size())
        throw std::invalid_argument(message(what, "current and next hold different numbers of variables"));
    std::vector<std::pair<int, int>> pairs;
    std::vector<char> seen(static_cast<std::size_t>(vornaVariableTable.size), 0);
    auto once = [&](const Bdd &var) {
        const int v = variableIndex(var, what);
        if (seen[static_cast<std::size_t>(v)] != 0)
            throw std::invalid_argument(message(what, "a variable given twice in current and next"));
        seen[static_cast<std::size_t>(v)] = 1;
        return v;
    };
    for (std::size_t i = 0; i < current.size(); ++i) {
        const int c = once(current[i]);
        pairs.emplace_back(c, once(next[i]));
    }
    return pairs;
}

// exists current. f & g, with every next-state variable renamed to its
// current-state partner, in one recursion.
class RelNext {
public:
    explicit RelNext(const std::vector<std::pair<int, int>> &pairs)
        : role_(static_cast<std::size_t>(vornaVariableTable.size), 0), st_(*state), cache_(state->cache()) {
        std::vector<std::pair<int, int>> byId;
        for (const auto &p : pairs) {
            role_[static_cast<std::size_t>(p.first)] = kQuantified;
            role_[static_cast<std::size_t>(p.second)] = p.first;
            last_ = std::max({last_, orderOfIndex(p.first), orderOfIndex(p.second)});
            byId.emplace_back(state->idOfIndex(p.first), state->idOfIndex(p.second));
        }
        std::sort(byId.begin(), byId.end());
        std::string bytes = "relnext";
        for (const auto &p : byId) appendBytes(bytes, &p, sizeof p);
        id_ = state->internArgument(bytes, {});
    }

    Vorna_Edge apply(Vorna_Edge f, Vorna_Edge g) {
        if (isFalse(f) || isFalse(g)) return vorna_termFalse;
        if (isTrue(f) && isTrue(g)) return vorna_termTrue;
        if (sameEdge(f, g)) g = vorna_termTrue;
        if (f.node == g.node) return vorna_termFalse;  // g = ~f
        if (edgeKey(f) > edgeKey(g)) std::swap(f, g);  // conjunction commutes
        if (std::min(orderOf(f.node), orderOf(g.node)) > last_) return b_.conj(f, g);
        Vorna_Edge r;
        if (cache_.find(kOpRelNext, edgeKey(f), edgeKey(g), 0, id_, r)) return r;
        st_.tick();
        const int v = upperIndex(f.node, g.node);
        Vorna_Edge f0, f1, g0, g1;
        cofactorsAt(f, v, f0, f1);
        cofactorsAt(g, v, g0, g1);
        const int role = role_[static_cast<std::size_t>(v)];
        if (role == kQuantified) {
            r = apply(f0, g0);
            if (!isTrue(r)) r = b_.disj(r, apply(f1, g1));
        } else {
            const Vorna_Edge lo = apply(f0, g0), hi = apply(f1, g1);
            r = joinNode(b_, role == kKept ? v : role, lo, hi);
        }
        cache_.store(kOpRelNext, edgeKey(f), edgeKey(g), 0, id_, r);
        return r;
    }

private:
    static constexpr int kKept = 0;         // neither current nor next: stays
    static constexpr int kQuantified = -1;  // a current-state variable
    // any other role: a next-state variable, renamed to that index

    std::uint32_t id_ = 0;
    std::vector<int> role_;  // by variable index
    int last_ = -1;          // the deepest position of a current or next variable
    State &st_;
    OpCache &cache_;
    Boolean b_;
};

}  // namespace detail

// The image of states under relation: the states reached in one step,
// exists current. states & relation, with next renamed to current.  States
// are over current (and any other variables, which stay as they are);
// relation over current, next and those others.
inline Bdd rel_next(const Bdd &states, const Bdd &relation, const std::vector<Bdd> &current,
                    const std::vector<Bdd> &next) {
    return detail::operation("rel_next", [&] {
        // Indices change with a reordering: read them in every run.
        const detail::RelNext step(detail::statePairs(current, next, "rel_next"));
        const Vorna_Edge s = detail::edgeOf(states, "rel_next"), t = detail::edgeOf(relation, "rel_next");
        return detail::RelNext(step).apply(s, t);
    });
}

// The preimage: the states from which one step of relation reaches states,
// exists next. states[current -> next] & relation.
inline Bdd rel_prev(const Bdd &states, const Bdd &relation, const std::vector<Bdd> &current,
                    const std::vector<Bdd> &next) {
    (void)detail::statePairs(current, next, "rel_prev");
    std::vector<std::pair<Bdd, Bdd>> map;
    for (std::size_t i = 0; i < current.size(); ++i) map.emplace_back(current[i], next[i]);
    const Cube nextCube(next);
    return detail::operation("rel_prev", [&] {
        const Vorna_Edge s = detail::edgeOf(states, "rel_prev"), t = detail::edgeOf(relation, "rel_prev");
        const detail::SubstitutionMap m = detail::substitutionMap(map, true, "rel_prev");
        const Vorna_Edge moved = detail::Substitution(m.pairs, m.id).apply(s);
        return detail::Quantifier(nextCube).andExists(moved, t);
    });
}

}  // namespace vorna

#endif  // VORNA_IMAGE_HPP
