// vorna/apply.hpp - the layer's own Boolean recursions: conjunction,
// exclusive or and if-then-else, and the connectives made of them.  Part
// of vorna.hpp; include that instead.
//
// Every recursion reads the same way: terminal cases, the standard form
// (commuted arguments in address order, marks moved off the arguments where
// the operation lets them go), the cache look-up, a safe point, the
// cofactors at the top variable, the recursion, the node (Vorna_FoaNode,
// which keeps the then edge regular), the cache store.  A result is the
// node the library's Vorna_ITE gives for the same function: diagrams are
// canonical, whichever recursion makes them.
#ifndef VORNA_APPLY_HPP
#define VORNA_APPLY_HPP

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "vorna.h"
#include "vorna/cache.hpp"
#include "vorna/detail.hpp"
#include "vorna/handle.hpp"
#include "vorna/session.hpp"

namespace vorna {
namespace detail {

// The cofactors of f and g at the upper of their top variables, v.
struct Split {
    int v;
    Vorna_Edge f0, f1, g0, g1;
    Split(Vorna_Edge f, Vorna_Edge g) {
        const int pf = orderOf(f.node), pg = orderOf(g.node);
        v = pf <= pg ? f.node->v : g.node->v;
        cofactor(f, pf <= pg, f0, f1);
        cofactor(g, pg <= pf, g0, g1);
    }
    static void cofactor(Vorna_Edge e, bool top, Vorna_Edge &e0, Vorna_Edge &e1) {
        if (top) {
            e0 = elseOf(e);
            e1 = thenOf(e);
        } else {
            e0 = e1 = e;
        }
    }
};

class Boolean {
public:
    Boolean() : st_(*state), cache_(state->cache()) {}

    Vorna_Edge conj(Vorna_Edge f, Vorna_Edge g) {
        if (f.node == g.node) return f.mark == g.mark ? f : vorna_termFalse;
        if (isConstant(f)) return f.mark != 0 ? f : g;
        if (isConstant(g)) return g.mark != 0 ? g : f;
        if (edgeKey(f) > edgeKey(g)) std::swap(f, g);  // it commutes
        Vorna_Edge r;
        if (cache_.find(kOpAnd, edgeKey(f), edgeKey(g), 0, 0, r)) return r;
        st_.tick();
        const Split s(f, g);
        const Vorna_Edge hi = conj(s.f1, s.g1);
        const Vorna_Edge lo = conj(s.f0, s.g0);
        r = Vorna_FoaNode(s.v, lo, hi);
        cache_.store(kOpAnd, edgeKey(f), edgeKey(g), 0, 0, r);
        return r;
    }

    Vorna_Edge disj(Vorna_Edge f, Vorna_Edge g) { return negate(conj(negate(f), negate(g))); }

    Vorna_Edge exor(Vorna_Edge f, Vorna_Edge g) {
        if (f.node == g.node) return f.mark == g.mark ? vorna_termFalse : vorna_termTrue;
        if (isConstant(f)) return transferMark(g, f.mark != 0 ? 0 : 1);
        if (isConstant(g)) return transferMark(f, g.mark != 0 ? 0 : 1);
        // The marks leave the arguments: f ^ ~g is ~(f ^ g).
        const unsigned char m = (f.mark != 0) != (g.mark != 0) ? 1 : 0;
        f.mark = 0;
        g.mark = 0;
        if (edgeKey(f) > edgeKey(g)) std::swap(f, g);
        Vorna_Edge r;
        if (!cache_.find(kOpXor, edgeKey(f), edgeKey(g), 0, 0, r)) {
            st_.tick();
            const Split s(f, g);
            const Vorna_Edge lo = exor(s.f0, s.g0);
            const Vorna_Edge hi = exor(s.f1, s.g1);
            r = Vorna_FoaNode(s.v, lo, hi);
            cache_.store(kOpXor, edgeKey(f), edgeKey(g), 0, 0, r);
        }
        return transferMark(r, m);
    }

    Vorna_Edge ite(Vorna_Edge f, Vorna_Edge g, Vorna_Edge h) {
        if (isConstant(f)) return f.mark != 0 ? h : g;
        // g or h the same node as f: a constant there.
        if (f.node == g.node) g = f.mark == g.mark ? vorna_termTrue : vorna_termFalse;
        if (f.node == h.node) h = f.mark == h.mark ? vorna_termFalse : vorna_termTrue;
        if (sameEdge(g, h)) return g;
        // Two arguments that are constants or each other's negation: a
        // connective of two arguments.
        if (isConstant(g) && isConstant(h)) return g.mark != 0 ? negate(f) : f;
        if (isConstant(g)) return g.mark != 0 ? conj(negate(f), h) : disj(f, h);
        if (isConstant(h)) return h.mark != 0 ? conj(f, g) : disj(negate(f), g);
        if (g.node == h.node) return exor(f, h);  // f ? g : ~g
        // f regular, then g regular: ite(~f, g, h) = ite(f, h, g) and
        // ite(f, ~g, ~h) = ~ite(f, g, h).
        if (f.mark != 0) {
            f = negate(f);
            std::swap(g, h);
        }
        unsigned char m = 0;
        if (g.mark != 0) {
            m = 1;
            g = negate(g);
            h = negate(h);
        }
        Vorna_Edge r;
        if (!cache_.find(kOpIte, edgeKey(f), edgeKey(g), edgeKey(h), 0, r)) {
            st_.tick();
            const int pf = orderOf(f.node), pg = orderOf(g.node), ph = orderOf(h.node);
            const int top = std::min({pf, pg, ph});
            const int v = top == pf ? f.node->v : top == pg ? g.node->v : h.node->v;
            Vorna_Edge f0, f1, g0, g1, h0, h1;
            Split::cofactor(f, pf == top, f0, f1);
            Split::cofactor(g, pg == top, g0, g1);
            Split::cofactor(h, ph == top, h0, h1);
            const Vorna_Edge lo = ite(f0, g0, h0);
            const Vorna_Edge hi = ite(f1, g1, h1);
            r = Vorna_FoaNode(v, lo, hi);
            cache_.store(kOpIte, edgeKey(f), edgeKey(g), edgeKey(h), 0, r);
        }
        return transferMark(r, m);
    }

private:
    State &st_;
    OpCache &cache_;
};

// Another order: every node becomes ite(variable, then, else), children
// first.  A record's result is kept while a parent still needs it; when
// node storage fills, a generation keeps exactly those.  No safe point may
// stop it: the old library has ended.
inline void State::rebuildInNewOrder(const std::vector<Record> &records, const std::vector<std::uint32_t> &rootRefs,
                                     const std::vector<int> &newIndexOfOld, std::vector<std::uintptr_t> &rebuilt) {
    struct Moving {
        bool &flag;
        explicit Moving(bool &f) : flag(f) { flag = true; }
        ~Moving() { flag = false; }
    } moving(moving_);
    std::vector<std::uint32_t> parents(records.size(), 0);
    for (std::size_t i = 1; i < records.size(); ++i) {
        ++parents[records[i].lo >> 1];
        ++parents[records[i].hi];
    }
    for (std::uint32_t ref : rootRefs) ++parents[ref >> 1];
    rebuilt[0] = edgeKey(vorna_termTrue);
    Boolean b;
    long collectAt = std::max<long>(vornaNodeTable.generated, 2 * static_cast<long>(records.size()));
    for (std::size_t i = 1; i < records.size(); ++i) {
        const Record &r = records[i];
        const Vorna_Edge lo = transferMark(edgeOfKey(rebuilt[r.lo >> 1]), static_cast<unsigned char>(r.lo & 1u));
        const Vorna_Edge hi = edgeOfKey(rebuilt[r.hi]);
        const int v = newIndexOfOld[r.v & ~kFortified];
        const Vorna_Edge e = b.ite(variableEdge(v), hi, lo);
        if (r.v & kFortified) Vorna_Fortify(e);
        rebuilt[i] = edgeKey(e);
        if (r.lo >> 1 != 0) --parents[r.lo >> 1];
        if (r.hi != 0) --parents[r.hi];
        if (vornaNodeTable.num >= collectAt) {
            Vorna_IncCounter();
            for (std::size_t j = 1; j <= i; ++j)
                if (parents[j] != 0) Vorna_Fresh(edgeOfKey(rebuilt[j]));
            Vorna_Garbage();
            collectAt = std::max<long>(vornaNodeTable.generated, 2L * vornaNodeTable.num);
        }
    }
}

// "if variable v then hi else lo": made directly when v lies above both
// halves, joined with if-then-else when the halves reach v or above it
// (after a renaming that does not keep the order, say).
inline Vorna_Edge joinNode(Boolean &b, int v, Vorna_Edge lo, Vorna_Edge hi) {
    const int p = orderOfIndex(v);
    if (p < orderOf(lo.node) && p < orderOf(hi.node)) return Vorna_FoaNode(v, lo, hi);
    return b.ite(variableEdge(v), hi, lo);
}

}  // namespace detail

inline Bdd Bdd::operator~() const { return detail::wrap(detail::negate(checked("operator~")), "operator~"); }

inline Bdd operator&(const Bdd &f, const Bdd &g) {
    return detail::operation("operator&", [&] {
        return detail::Boolean().conj(detail::edgeOf(f, "operator&"), detail::edgeOf(g, "operator&"));
    });
}
inline Bdd operator|(const Bdd &f, const Bdd &g) {
    return detail::operation("operator|", [&] {
        return detail::Boolean().disj(detail::edgeOf(f, "operator|"), detail::edgeOf(g, "operator|"));
    });
}
inline Bdd operator^(const Bdd &f, const Bdd &g) {
    return detail::operation("operator^", [&] {
        return detail::Boolean().exor(detail::edgeOf(f, "operator^"), detail::edgeOf(g, "operator^"));
    });
}
// f & ~g.
inline Bdd operator-(const Bdd &f, const Bdd &g) {
    return detail::operation("operator-", [&] {
        return detail::Boolean().conj(detail::edgeOf(f, "operator-"), detail::negate(detail::edgeOf(g, "operator-")));
    });
}
inline Bdd &Bdd::operator&=(const Bdd &g) { return *this = *this & g; }
inline Bdd &Bdd::operator|=(const Bdd &g) { return *this = *this | g; }
inline Bdd &Bdd::operator^=(const Bdd &g) { return *this = *this ^ g; }
inline Bdd &Bdd::operator-=(const Bdd &g) { return *this = *this - g; }

// ~f | g.
inline Bdd Bdd::implies(const Bdd &g) const {
    return detail::operation("implies", [&] {
        return detail::Boolean().disj(detail::negate(checked("implies")), detail::edgeOf(g, "implies"));
    });
}
inline Bdd implies(const Bdd &f, const Bdd &g) { return f.implies(g); }

// if f then g else h.
inline Bdd ite(const Bdd &f, const Bdd &g, const Bdd &h) {
    return detail::operation("ite", [&] {
        return detail::Boolean().ite(detail::edgeOf(f, "ite"), detail::edgeOf(g, "ite"), detail::edgeOf(h, "ite"));
    });
}

// f & ~g.
inline Bdd diff(const Bdd &f, const Bdd &g) {
    return detail::operation("diff", [&] {
        return detail::Boolean().conj(detail::edgeOf(f, "diff"), detail::negate(detail::edgeOf(g, "diff")));
    });
}
// f == g as a function: true where f and g agree.
inline Bdd biimp(const Bdd &f, const Bdd &g) {
    return detail::operation("biimp", [&] {
        return detail::negate(detail::Boolean().exor(detail::edgeOf(f, "biimp"), detail::edgeOf(g, "biimp")));
    });
}
// The same as biimp: ~(f ^ g).
inline Bdd xnor(const Bdd &f, const Bdd &g) {
    return detail::operation("xnor", [&] {
        return detail::negate(detail::Boolean().exor(detail::edgeOf(f, "xnor"), detail::edgeOf(g, "xnor")));
    });
}

// The node "if var then high else low", checked: var is a variable's own
// Bdd that lies above every variable of low and high.  Gives low when the
// two are equal; a complemented high is stored as the complement of the
// node with both children negated, as the library keeps every then edge
// regular.  Throws std::invalid_argument when var is not a variable or
// does not lie above both children.
inline Bdd make_node(const Bdd &var, const Bdd &low, const Bdd &high) {
    const int v = detail::variableIndex(var, "make_node");
    const Vorna_Edge lo = detail::edgeOf(low, "make_node"), hi = detail::edgeOf(high, "make_node");
    const int p = detail::orderOfIndex(v);
    if (p >= detail::orderOf(lo.node) || p >= detail::orderOf(hi.node))
        throw std::invalid_argument(detail::message("make_node", "the variable does not lie above both children"));
    return detail::wrap(Vorna_FoaNode(v, lo, hi), "make_node");
}

}  // namespace vorna

#endif  // VORNA_APPLY_HPP
