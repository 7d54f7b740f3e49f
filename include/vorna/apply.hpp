// vorna/apply.hpp - the layer's Boolean recursions: conjunction, exclusive
// or and if-then-else, and the connectives made of them.  Part of
// vorna.hpp; include that instead.
//
// Every recursion reads the same way: terminal cases, the standard form
// (commuted arguments in edge order, marks moved off the arguments where
// the operation lets them go), the cache look-up, on a miss a look at the
// stack (vorna/stack.hpp) and the safe point, the cofactors at the top
// variable, the recursion, the node (Store::make, which keeps the then
// edge regular), the cache store.  The miss is a function of its own, so
// that the frame of the common case, a terminal or a hit, stays small.
#ifndef VORNA_APPLY_HPP
#define VORNA_APPLY_HPP

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "vorna/cache.hpp"
#include "vorna/detail.hpp"
#include "vorna/handle.hpp"
#include "vorna/session.hpp"

namespace vorna {
namespace detail {

// The cofactors of e at level `top` (e itself when its node lies lower).
inline void cofactorsAt(const Store &s, Edge e, std::uint32_t top, Edge &e0, Edge &e1) {
    if (s.level(e) == top) {
        e0 = s.lo(e);
        e1 = s.hi(e);
    } else {
        e0 = e1 = e;
    }
}

class Boolean {
public:
    explicit Boolean(State &st) : st_(st), s_(st.store()), cache_(st.cache()) {}

    Edge conj(Edge f, Edge g) {
        if (f == g) return f;
        if ((f ^ g) == 1u) return kFalse;
        if (isConstant(f)) return f == kTrue ? g : kFalse;
        if (isConstant(g)) return g == kTrue ? f : kFalse;
        if (f > g) std::swap(f, g);  // it commutes
        Edge r;
        if (cache_.find(f, g, kAnd, r)) return r;
        if (st_.deep()) return st_.deeper([&] { return conjMiss(f, g); });
        return conjMiss(f, g);
    }

    Edge disj(Edge f, Edge g) { return negate(conj(negate(f), negate(g))); }

    Edge exor(Edge f, Edge g) {
        if (f == g) return kFalse;
        if ((f ^ g) == 1u) return kTrue;
        if (isConstant(f)) return g ^ f ^ 1u;  // true ^ g is ~g, false ^ g is g
        if (isConstant(g)) return f ^ g ^ 1u;
        // The marks leave the arguments: f ^ ~g is ~(f ^ g).
        const std::uint32_t m = (f ^ g) & 1u;
        f = regular(f);
        g = regular(g);
        if (f > g) std::swap(f, g);
        Edge r;
        if (!cache_.find(f, g, kXor, r)) r = st_.deep() ? st_.deeper([&] { return exorMiss(f, g); }) : exorMiss(f, g);
        return r ^ m;
    }

    Edge ite(Edge f, Edge g, Edge h) {
        if (isConstant(f)) return f == kTrue ? g : h;
        // g or h the same node as f: a constant there.
        if (indexOf(f) == indexOf(g)) g = f == g ? kTrue : kFalse;
        if (indexOf(f) == indexOf(h)) h = f == h ? kFalse : kTrue;
        if (g == h) return g;
        // Two arguments that are constants or each other's negation: a
        // connective of two arguments.
        if (isConstant(g) && isConstant(h)) return g == kTrue ? f : negate(f);
        if (isConstant(g)) return g == kFalse ? conj(negate(f), h) : disj(f, h);
        if (isConstant(h)) return h == kFalse ? conj(f, g) : disj(negate(f), g);
        if ((g ^ h) == 1u) return exor(f, h);  // f ? g : ~g
        // f regular, then g regular: ite(~f, g, h) = ite(f, h, g) and
        // ite(f, ~g, ~h) = ~ite(f, g, h).
        if (isComplemented(f)) {
            f = negate(f);
            std::swap(g, h);
        }
        const std::uint32_t m = g & 1u;
        g ^= m;
        h ^= m;
        Edge r;
        if (!cache_.find(f, g, h, r)) r = st_.deep() ? st_.deeper([&] { return iteMiss(f, g, h); }) : iteMiss(f, g, h);
        return r ^ m;
    }

    // "if variable v then hi else lo": made directly when v lies above both
    // halves, joined with if-then-else when the halves reach v or above it
    // (after a renaming that does not keep the order, say).
    Edge join(std::uint32_t v, Edge lo, Edge hi) {
        const std::uint32_t l = s_.levelOfVar(v);
        if (l < s_.level(lo) && l < s_.level(hi)) return s_.make(v, lo, hi);
        return ite(st_.variables().edge(v), hi, lo);
    }

private:
    static constexpr std::uint32_t kAnd = tag(kOpAnd);
    static constexpr std::uint32_t kXor = tag(kOpXor);

    Edge conjMiss(Edge f, Edge g) {
        st_.tick();
        const std::uint32_t lf = s_.level(f), lg = s_.level(g), top = std::min(lf, lg);
        const std::uint32_t v = lf <= lg ? s_.var(f) : s_.var(g);
        Edge f0, f1, g0, g1;
        cofactorsAt(s_, f, top, f0, f1);
        cofactorsAt(s_, g, top, g0, g1);
        const Edge hi = conj(f1, g1);
        const Edge lo = conj(f0, g0);
        const Edge r = s_.make(v, lo, hi);
        cache_.store(f, g, kAnd, r);
        return r;
    }

    Edge exorMiss(Edge f, Edge g) {
        st_.tick();
        const std::uint32_t lf = s_.level(f), lg = s_.level(g), top = std::min(lf, lg);
        const std::uint32_t v = lf <= lg ? s_.var(f) : s_.var(g);
        Edge f0, f1, g0, g1;
        cofactorsAt(s_, f, top, f0, f1);
        cofactorsAt(s_, g, top, g0, g1);
        const Edge lo = exor(f0, g0);
        const Edge hi = exor(f1, g1);
        const Edge r = s_.make(v, lo, hi);
        cache_.store(f, g, kXor, r);
        return r;
    }

    Edge iteMiss(Edge f, Edge g, Edge h) {
        st_.tick();
        const std::uint32_t lf = s_.level(f), lg = s_.level(g), lh = s_.level(h);
        const std::uint32_t top = std::min({lf, lg, lh});
        const std::uint32_t v = s_.varAt(top);
        Edge f0, f1, g0, g1, h0, h1;
        cofactorsAt(s_, f, top, f0, f1);
        cofactorsAt(s_, g, top, g0, g1);
        cofactorsAt(s_, h, top, h0, h1);
        const Edge lo = ite(f0, g0, h0);
        const Edge hi = ite(f1, g1, h1);
        const Edge r = s_.make(v, lo, hi);
        cache_.store(f, g, h, r);
        return r;
    }

    State &st_;
    Store &s_;
    OpCache &cache_;
};

}  // namespace detail

inline Bdd Bdd::operator~() const {
    return detail::Access::make(h_, detail::negate(checked("operator~")));
}

// The connectives: each checks both handles (not empty, one live session),
// looks for the whole operation's result in the session's table of them
// (State::top) and otherwise runs one recursion.
namespace detail {
enum TopCode : std::uint32_t { kTopAnd = 1, kTopOr, kTopXor, kTopDiff, kTopImplies, kTopXnor };

// An operation on edges (a, b, c), remembered in State::top under that key.
template <class Fn>
Bdd topLevel(State &st, Edge a, Edge b, std::uint32_t c, const char *what, Fn &&fn) {
    st.runner().refuseNested(what);
    Edge r;
    if (st.top().find(a, b, c, r)) return st.wrap(r);
    Bdd result = operation(st, what, std::forward<Fn>(fn));
    st.top().store(a, b, c, Access::edge(result, what));
    return result;
}

template <class Fn>
Bdd binary(const Bdd &f, const Bdd &g, const char *what, TopCode code, Fn &&fn) {
    State &st = stateOf(f, g, what);
    const Edge a = Access::edge(f, what), b = Access::edge(g, what);
    return topLevel(st, a, b, tag(kOpTop, code), what, [&] { return fn(Boolean(st), a, b); });
}
}  // namespace detail

inline Bdd operator&(const Bdd &f, const Bdd &g) {
    return detail::binary(f, g, "operator&", detail::kTopAnd, [](detail::Boolean b, detail::Edge x, detail::Edge y) { return b.conj(x, y); });
}
inline Bdd operator|(const Bdd &f, const Bdd &g) {
    return detail::binary(f, g, "operator|", detail::kTopOr, [](detail::Boolean b, detail::Edge x, detail::Edge y) { return b.disj(x, y); });
}
inline Bdd operator^(const Bdd &f, const Bdd &g) {
    return detail::binary(f, g, "operator^", detail::kTopXor, [](detail::Boolean b, detail::Edge x, detail::Edge y) { return b.exor(x, y); });
}
// f & ~g.
inline Bdd operator-(const Bdd &f, const Bdd &g) {
    return detail::binary(f, g, "operator-", detail::kTopDiff,
                          [](detail::Boolean b, detail::Edge x, detail::Edge y) { return b.conj(x, detail::negate(y)); });
}
inline Bdd &Bdd::operator&=(const Bdd &g) { return *this = *this & g; }
inline Bdd &Bdd::operator|=(const Bdd &g) { return *this = *this | g; }
inline Bdd &Bdd::operator^=(const Bdd &g) { return *this = *this ^ g; }
inline Bdd &Bdd::operator-=(const Bdd &g) { return *this = *this - g; }

// ~f | g.
inline Bdd Bdd::implies(const Bdd &g) const {
    return detail::binary(*this, g, "implies", detail::kTopImplies,
                          [](detail::Boolean b, detail::Edge x, detail::Edge y) { return b.disj(detail::negate(x), y); });
}
inline Bdd implies(const Bdd &f, const Bdd &g) { return f.implies(g); }

// if f then g else h.
inline Bdd ite(const Bdd &f, const Bdd &g, const Bdd &h) {
    detail::State &st = detail::stateOf(f, g, "ite");
    const detail::Edge a = detail::Access::edge(f, "ite"), b = detail::Access::edge(g, "ite");
    const detail::Edge c = detail::edgeIn(st, h, "ite");
    return detail::topLevel(st, a, b, c, "ite", [&] { return detail::Boolean(st).ite(a, b, c); });
}

// f & ~g.
inline Bdd diff(const Bdd &f, const Bdd &g) {
    return detail::binary(f, g, "diff", detail::kTopDiff,
                          [](detail::Boolean b, detail::Edge x, detail::Edge y) { return b.conj(x, detail::negate(y)); });
}
// f == g as a function: true where f and g agree.
inline Bdd biimp(const Bdd &f, const Bdd &g) {
    return detail::binary(f, g, "biimp", detail::kTopXnor,
                          [](detail::Boolean b, detail::Edge x, detail::Edge y) { return detail::negate(b.exor(x, y)); });
}
// The same as biimp: ~(f ^ g).
inline Bdd xnor(const Bdd &f, const Bdd &g) {
    return detail::binary(f, g, "xnor", detail::kTopXnor,
                          [](detail::Boolean b, detail::Edge x, detail::Edge y) { return detail::negate(b.exor(x, y)); });
}

// The node "if var then high else low", checked: var is a variable's own
// Bdd that lies above every variable of low and high.  Gives low when the
// two are equal; a complemented high is stored as the complement of the
// node with both children negated, as the store keeps every then edge
// regular.  Throws std::invalid_argument when var is not a variable or
// does not lie above both children.
inline Bdd make_node(const Bdd &var, const Bdd &low, const Bdd &high) {
    detail::State &st = detail::stateOf(var, low, "make_node");
    const std::uint32_t v = detail::variableOf(st, var, "make_node");
    const detail::Edge lo = detail::edgeIn(st, low, "make_node"), hi = detail::edgeIn(st, high, "make_node");
    const detail::Store &s = st.store();
    const std::uint32_t l = s.levelOfVar(v);
    if (l >= s.level(lo) || l >= s.level(hi))
        throw std::invalid_argument(detail::message("make_node", "the variable does not lie above both children"));
    return detail::operation(st, "make_node", [&] { return st.store().make(v, lo, hi); });
}

}  // namespace vorna

#endif  // VORNA_APPLY_HPP
