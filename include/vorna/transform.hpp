// vorna/transform.hpp - operations that turn one function into another:
// renaming variables, vector composition, cubes of literals and cofactors
// by them, the generalised cofactors constrain and restrict, and the named
// connectives diff, biimp and xnor.  Every recursion keeps its results in
// the session's operation cache across calls.  Part of vorna.hpp; include
// that instead.
//
// Edge semantics:
//  - rename and compose replace every variable of the map at once (a
//    simultaneous substitution), so any map is correct: a permutation, a
//    map into fresh variables, one that sends two variables to the same
//    one, or one onto variables f depends on (x -> y, y -> x swaps them).
//    Where the image of a level lies above everything rebuilt below it
//    (a map that keeps the order, such as next-state to current-state
//    variables in an interleaved order) the node is made directly;
//    elsewhere it is joined with if-then-else.  A variable mapped twice
//    throws std::invalid_argument; x -> x changes nothing.
//  - cube and cofactor take literals {variable, value}; a variable given
//    twice with the same value counts once, with both values it throws
//    std::invalid_argument.  The empty list is the constant true (cube) and
//    changes nothing (cofactor).
//  - constrain(f, care) and restrict(f, care) agree with f wherever care
//    holds.  With care false any function would do: both give f itself, so
//    that both commute with negation for every care set.
#ifndef VORNA_TRANSFORM_HPP
#define VORNA_TRANSFORM_HPP

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "vorna/apply.hpp"
#include "vorna/handle.hpp"
#include "vorna/session.hpp"

namespace vorna {
namespace detail {

// The cofactors of e for the variable of index v (e itself when its top
// variable is another one).
inline void cofactorsAt(Vorna_Edge e, int v, Vorna_Edge &e0, Vorna_Edge &e1) {
    if (e.node->v == v) {
        e0 = elseOf(e);
        e1 = thenOf(e);
    } else {
        e0 = e1 = e;
    }
}

// The variable of index a or b that lies nearer the root.
inline int upperIndex(const Vorna_Node *a, const Vorna_Node *b) { return orderOf(a) <= orderOf(b) ? a->v : b->v; }

inline void appendBytes(std::string &bytes, const void *p, std::size_t n) {
    bytes.append(static_cast<const char *>(p), n);
}

// A map of variables to functions, checked: variable indices and raw
// images, without the pairs that map a variable to itself.
struct SubstitutionMap {
    std::vector<std::pair<int, Vorna_Edge>> pairs;
    std::uint32_t id = 0;  // the map's number for the operation cache
};

inline SubstitutionMap substitutionMap(const std::vector<std::pair<Bdd, Bdd>> &map, bool variablesOnly,
                                       const char *what) {
    requireSession();
    std::vector<std::pair<int, const Bdd *>> byId;  // (id of the variable, its image)
    byId.reserve(map.size());
    for (const auto &entry : map) {
        const int v = variableIndex(entry.first, what);
        if (variablesOnly) {
            (void)variableIndex(entry.second, what);
        } else {
            (void)edgeOf(entry.second, what);
        }
        byId.emplace_back(state->idOfIndex(v), &entry.second);
    }
    std::sort(byId.begin(), byId.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    SubstitutionMap out;
    std::vector<std::pair<int, Bdd>> images;
    for (std::size_t i = 0; i < byId.size(); ++i) {
        if (i > 0 && byId[i].first == byId[i - 1].first)
            throw std::invalid_argument(message(what, "a variable mapped twice"));
        const int v = state->indexOfId(byId[i].first);
        const Vorna_Edge image = edgeOf(*byId[i].second, what);
        if (sameEdge(image, variableEdge(v))) continue;
        out.pairs.emplace_back(v, image);
        images.emplace_back(byId[i].first, *byId[i].second);
    }
    out.id = state->internArgument("map", std::move(images));
    return out;
}

// Simultaneous substitution of functions for variables, memoised on the
// node (it commutes with negation) and the map's number.
class Substitution {
public:
    Substitution(const std::vector<std::pair<int, Vorna_Edge>> &pairs, std::uint32_t id)
        : id_(id), image_(static_cast<std::size_t>(vornaVariableTable.size), vorna_termNull), st_(*state),
          cache_(state->cache()) {
        for (const auto &p : pairs) {
            image_[static_cast<std::size_t>(p.first)] = p.second;
            last_ = std::max(last_, orderOfIndex(p.first));
        }
    }

    Vorna_Edge apply(Vorna_Edge f) {
        if (isConstant(f) || orderOf(f.node) > last_) return f;
        const Vorna_Edge n = makeEdge(f.node, 0);
        Vorna_Edge r;
        if (!cache_.find(kOpCompose, edgeKey(n), 0, 0, id_, r)) {
            st_.tick();
            const Vorna_Edge lo = apply(f.node->f), hi = apply(f.node->t);
            r = substituteTop(f.node->v, lo, hi);
            cache_.store(kOpCompose, edgeKey(n), 0, 0, id_, r);
        }
        return transferMark(r, f.mark);
    }

private:
    // "if image(v) then hi else lo"; a literal as image makes a node.
    Vorna_Edge substituteTop(int v, Vorna_Edge lo, Vorna_Edge hi) {
        const Vorna_Edge g = image_[static_cast<std::size_t>(v)];
        if (g.node == nullptr) return joinNode(b_, v, lo, hi);
        if (isVariableEdge(g)) return joinNode(b_, g.node->v, lo, hi);
        if (isVariableEdge(negate(g))) return joinNode(b_, g.node->v, hi, lo);
        return b_.ite(g, hi, lo);
    }

    std::uint32_t id_;
    std::vector<Vorna_Edge> image_;  // by variable index; the null edge: the variable itself
    int last_ = -1;                  // the deepest position the map changes
    State &st_;
    OpCache &cache_;
    Boolean b_;
};

// Literals checked and sorted from the root down: (variable index, value),
// each variable once.
inline std::vector<std::pair<int, bool>> literalList(const std::vector<Literal> &literals, const char *what) {
    requireSession();
    std::vector<std::pair<int, bool>> out;
    out.reserve(literals.size());
    for (const Literal &l : literals) out.emplace_back(variableIndex(l.var, what), l.value);
    std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) {
        return orderOfIndex(a.first) < orderOfIndex(b.first) ||
               (a.first == b.first && a.second < b.second);
    });
    out.erase(std::unique(out.begin(), out.end()), out.end());
    for (std::size_t i = 1; i < out.size(); ++i)
        if (out[i].first == out[i - 1].first)
            throw std::invalid_argument(message(what, "a variable given with both values"));
    return out;
}

// The cofactor by a cube of literals, memoised on the node and the cube's
// number.
class Cofactor {
public:
    explicit Cofactor(const std::vector<std::pair<int, bool>> &literals)
        : value_(static_cast<std::size_t>(vornaVariableTable.size), kFree), st_(*state), cache_(state->cache()) {
        std::string bytes = "cofactor";
        for (const auto &l : literals) {
            value_[static_cast<std::size_t>(l.first)] = l.second ? 1 : 0;
            last_ = std::max(last_, orderOfIndex(l.first));
            const int id = state->idOfIndex(l.first);
            appendBytes(bytes, &id, sizeof id);
            bytes.push_back(l.second ? '1' : '0');
        }
        id_ = state->internArgument(bytes, {});
    }

    Vorna_Edge apply(Vorna_Edge f) {
        if (isConstant(f) || orderOf(f.node) > last_) return f;
        const Vorna_Edge n = makeEdge(f.node, 0);
        Vorna_Edge r;
        if (!cache_.find(kOpCofactor, edgeKey(n), 0, 0, id_, r)) {
            st_.tick();
            const int v = f.node->v;
            const signed char value = value_[static_cast<std::size_t>(v)];
            if (value != kFree) {
                r = apply(value != 0 ? f.node->t : f.node->f);
            } else {
                const Vorna_Edge lo = apply(f.node->f), hi = apply(f.node->t);
                r = Vorna_FoaNode(v, lo, hi);  // only variables go: the order stays
            }
            cache_.store(kOpCofactor, edgeKey(n), 0, 0, id_, r);
        }
        return transferMark(r, f.mark);
    }

private:
    static constexpr signed char kFree = -1;

    std::uint32_t id_ = 0;
    std::vector<signed char> value_;  // by variable index: 0, 1 or kFree
    int last_ = -1;
    State &st_;
    OpCache &cache_;
};

// The generalised cofactors of Coudert and Madre.  Both commute with the
// negation of f, so they are memoised on f's node and the care set.
class CareSet {
public:
    CareSet() : st_(*state), cache_(state->cache()) {}

    // Follows care to the nearest point where it holds (in the order's
    // lexicographic distance), level by level from the root.
    Vorna_Edge constrain(Vorna_Edge f, Vorna_Edge c) {
        if (isConstant(c) || isConstant(f)) return f;
        if (sameEdge(f, c)) return vorna_termTrue;
        if (f.node == c.node) return vorna_termFalse;  // f = ~c
        const unsigned char mark = f.mark;
        f.mark = 0;
        Vorna_Edge r;
        if (!cache_.find(kOpConstrain, edgeKey(f), edgeKey(c), 0, 0, r)) {
            st_.tick();
            const int v = upperIndex(f.node, c.node);
            Vorna_Edge f0, f1, c0, c1;
            cofactorsAt(f, v, f0, f1);
            cofactorsAt(c, v, c0, c1);
            if (isFalse(c0)) {
                r = constrain(f1, c1);
            } else if (isFalse(c1)) {
                r = constrain(f0, c0);
            } else {
                const Vorna_Edge lo = constrain(f0, c0), hi = constrain(f1, c1);
                r = Vorna_FoaNode(v, lo, hi);  // both depend on variables below v only
            }
            cache_.store(kOpConstrain, edgeKey(f), edgeKey(c), 0, 0, r);
        }
        return transferMark(r, mark);
    }

    // Like constrain, but a variable of care that f does not test is
    // quantified away first, so the result depends on f's variables only.
    Vorna_Edge restrict(Vorna_Edge f, Vorna_Edge c) {
        if (isConstant(c) || isConstant(f)) return f;
        if (sameEdge(f, c)) return vorna_termTrue;
        if (f.node == c.node) return vorna_termFalse;
        const unsigned char mark = f.mark;
        f.mark = 0;
        Vorna_Edge r;
        if (!cache_.find(kOpRestrict, edgeKey(f), edgeKey(c), 0, 0, r)) {
            st_.tick();
            r = restrictBelow(f, c);
            cache_.store(kOpRestrict, edgeKey(f), edgeKey(c), 0, 0, r);
        }
        return transferMark(r, mark);
    }

private:
    Vorna_Edge restrictBelow(Vorna_Edge f, Vorna_Edge c) {
        if (orderOf(c.node) < orderOf(f.node))
            return restrict(f, b_.disj(elseOf(c), thenOf(c)));  // exists c's top variable
        const int v = f.node->v;
        Vorna_Edge c0, c1;
        cofactorsAt(c, v, c0, c1);
        if (isFalse(c0)) return restrict(thenOf(f), c1);
        if (isFalse(c1)) return restrict(elseOf(f), c0);
        const Vorna_Edge lo = restrict(elseOf(f), c0), hi = restrict(thenOf(f), c1);
        return Vorna_FoaNode(v, lo, hi);
    }

    State &st_;
    OpCache &cache_;
    Boolean b_;
};

}  // namespace detail

// f with the variables of the map replaced by their images, all at once.
// Every image must be a variable; see compose for functions.
inline Bdd rename(const Bdd &f, const std::vector<std::pair<Bdd, Bdd>> &map) {
    return detail::operation("rename", [&] {
        const Vorna_Edge e = detail::edgeOf(f, "rename");
        const detail::SubstitutionMap m = detail::substitutionMap(map, true, "rename");
        return detail::Substitution(m.pairs, m.id).apply(e);
    });
}

// f with the variables of the map replaced by their functions, all at once
// (vector composition): compose(f, {{x, g}, {y, h}}) is f(g, h).
inline Bdd compose(const Bdd &f, const std::vector<std::pair<Bdd, Bdd>> &map) {
    return detail::operation("compose", [&] {
        const Vorna_Edge e = detail::edgeOf(f, "compose");
        const detail::SubstitutionMap m = detail::substitutionMap(map, false, "compose");
        return detail::Substitution(m.pairs, m.id).apply(e);
    });
}

// The conjunction of the literals: cube({{x, true}, {y, false}}) is x & ~y.
inline Bdd cube(const std::vector<Literal> &literals) {
    const std::vector<std::pair<int, bool>> ls = detail::literalList(literals, "cube");
    Vorna_Edge r = vorna_termTrue;
    for (auto it = ls.rbegin(); it != ls.rend(); ++it)
        r = it->second ? Vorna_FoaNode(it->first, vorna_termFalse, r) : Vorna_FoaNode(it->first, r, vorna_termFalse);
    return detail::wrap(r, "cube");
}

// f with the variables of the literals fixed to their values.
inline Bdd cofactor(const Bdd &f, const std::vector<Literal> &literals) {
    return detail::operation("cofactor", [&] {
        const Vorna_Edge e = detail::edgeOf(f, "cofactor");
        return detail::Cofactor(detail::literalList(literals, "cofactor")).apply(e);
    });
}

// A function that agrees with f wherever care holds, made by following care
// to its nearest point: constrain(f, care) & care == f & care.  Also called
// the generalised cofactor; it keeps conjunction (constrain(f & g, c) is
// constrain(f, c) & constrain(g, c)) and may depend on variables of care.
inline Bdd constrain(const Bdd &f, const Bdd &care) {
    return detail::operation("constrain", [&] {
        return detail::CareSet().constrain(detail::edgeOf(f, "constrain"), detail::edgeOf(care, "constrain"));
    });
}

// A function that agrees with f wherever care holds, usually smaller than
// f: restrict(f, care) & care == f & care, and it depends on no variable f
// does not depend on.
inline Bdd restrict(const Bdd &f, const Bdd &care) {
    return detail::operation("restrict", [&] {
        return detail::CareSet().restrict(detail::edgeOf(f, "restrict"), detail::edgeOf(care, "restrict"));
    });
}

// f with the variable var fixed: the cofactor by one literal.
inline Bdd Bdd::restrict(const Bdd &var, bool value) const {
    (void)detail::variableIndex(var, "restrict");
    return cofactor(*this, {Literal{var, value}});
}

// f with g in place of the variable var.
inline Bdd Bdd::compose(const Bdd &var, const Bdd &g) const {
    (void)detail::variableIndex(var, "compose");
    (void)detail::edgeOf(g, "compose");
    return vorna::compose(*this, {{var, g}});
}

inline Bdd Bdd::exists(const Bdd &var) const {
    (void)detail::variableIndex(var, "exists");
    return exists(Cube{var});
}
inline Bdd Bdd::forall(const Bdd &var) const {
    (void)detail::variableIndex(var, "forall");
    return forall(Cube{var});
}

}  // namespace vorna

#endif  // VORNA_TRANSFORM_HPP
