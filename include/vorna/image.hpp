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
#include "vorna/ops.hpp"
#include "vorna/session.hpp"
#include "vorna/transform.hpp"

namespace vorna {
namespace detail {

// The two lists of variables, checked: same length, each variable once in
// either list; pairs of variable numbers.
inline std::vector<std::pair<std::uint32_t, std::uint32_t>> statePairs(const State &st, const std::vector<Bdd> &current,
                                                                       const std::vector<Bdd> &next, const char *what) {
    if (current.size() != next.size())
        throw std::invalid_argument(message(what, "current and next hold different numbers of variables"));
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    std::vector<char> seen(st.vars() + 1, 0);
    auto once = [&](const Bdd &var) {
        const std::uint32_t v = variableOf(st, var, what);
        if (seen[v] != 0) throw std::invalid_argument(message(what, "a variable given twice in current and next"));
        seen[v] = 1;
        return v;
    };
    for (std::size_t i = 0; i < current.size(); ++i) {
        const std::uint32_t c = once(current[i]);
        pairs.emplace_back(c, once(next[i]));
    }
    return pairs;
}

// exists current. f & g, with every next-state variable renamed to its
// current-state partner, in one recursion.
class RelNext {
public:
    RelNext(State &st, const std::vector<std::pair<std::uint32_t, std::uint32_t>> &pairs)
        : role_(st.vars() + 1, kKept), st_(st), s_(st.store()), cache_(st.cache()), b_(st) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> sorted = pairs;
        for (const auto &p : pairs) {
            role_[p.first] = kQuantified;
            role_[p.second] = p.first;
            last_ = std::max({last_, s_.levelOfVar(p.first), s_.levelOfVar(p.second)});
        }
        std::sort(sorted.begin(), sorted.end());
        std::string bytes = "relnext";
        for (const auto &p : sorted) appendBytes(bytes, &p, sizeof p);
        id_ = tag(kOpRelNext, st.interning().argument(bytes, {}));
        any_ = !pairs.empty();
    }

    Edge apply(Edge f, Edge g) {
        if (f == kFalse || g == kFalse || (f ^ g) == 1u) return kFalse;
        if (f == kTrue && g == kTrue) return kTrue;
        if (f == g) g = kTrue;
        if (f > g) std::swap(f, g);  // conjunction commutes
        if (!any_ || std::min(s_.level(f), s_.level(g)) > last_) return b_.conj(f, g);
        Edge r;
        if (cache_.find(f, g, id_, r)) return r;
        return st_.deep() ? st_.deeper([&] { return applyMiss(f, g); }) : applyMiss(f, g);
    }

private:
    static constexpr std::uint32_t kKept = 0;                // neither current nor next: stays
    static constexpr std::uint32_t kQuantified = 0xFFFFFFFFu;  // a current-state variable
    // any other role: a next-state variable, renamed to that variable

    Edge applyMiss(Edge f, Edge g) {
        st_.tick();
        const std::uint32_t top = std::min(s_.level(f), s_.level(g));
        const std::uint32_t v = s_.varAt(top);
        Edge f0, f1, g0, g1;
        cofactorsAt(s_, f, top, f0, f1);
        cofactorsAt(s_, g, top, g0, g1);
        const std::uint32_t role = role_[v];
        Edge r;
        if (role == kQuantified) {
            r = apply(f0, g0);
            if (r != kTrue) r = b_.disj(r, apply(f1, g1));
        } else {
            const Edge lo = apply(f0, g0), hi = apply(f1, g1);
            r = b_.join(role == kKept ? v : role, lo, hi);
        }
        cache_.store(f, g, id_, r);
        return r;
    }

    std::uint32_t id_ = 0;
    std::vector<std::uint32_t> role_;  // by variable number
    std::uint32_t last_ = 0;           // the deepest level of a current or next variable
    bool any_ = false;
    State &st_;
    Store &s_;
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
    detail::State &st = detail::stateOf(states, relation, "rel_next");
    const auto pairs = detail::statePairs(st, current, next, "rel_next");
    const detail::Edge s = detail::Access::edge(states, "rel_next"), t = detail::Access::edge(relation, "rel_next");
    // Levels change with a reordering: the step reads them in every run.
    return detail::operation(st, "rel_next", [&] { return detail::RelNext(st, pairs).apply(s, t); });
}

// The preimage: the states from which one step of relation reaches states,
// exists next. states[current -> next] & relation.
inline Bdd rel_prev(const Bdd &states, const Bdd &relation, const std::vector<Bdd> &current,
                    const std::vector<Bdd> &next) {
    detail::State &st = detail::stateOf(states, relation, "rel_prev");
    (void)detail::statePairs(st, current, next, "rel_prev");
    std::vector<std::pair<Bdd, Bdd>> map;
    for (std::size_t i = 0; i < current.size(); ++i) map.emplace_back(current[i], next[i]);
    const Cube nextCube(next);
    const detail::Edge s = detail::Access::edge(states, "rel_prev"), t = detail::Access::edge(relation, "rel_prev");
    const detail::SubstitutionMap m = detail::substitutionMap(st, map, true, "rel_prev");
    return detail::operation(st, "rel_prev", [&] {
        const detail::Edge moved = detail::Substitution(st, m.pairs, m.id).apply(s);
        return detail::Quantifier(st, nextCube, "rel_prev").andExists(moved, t);
    });
}

}  // namespace vorna

#endif  // VORNA_IMAGE_HPP
