// vorna/transform.hpp - operations that turn one function into another:
// renaming variables, vector composition, cubes of literals and cofactors
// by them, and the generalised cofactors constrain and restrict.  Every
// recursion keeps its results in the session's operation cache across
// calls.  Part of vorna.hpp; include that instead.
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

inline void appendBytes(std::string &bytes, const void *p, std::size_t n) {
    bytes.append(static_cast<const char *>(p), n);
}

// A map of variables to functions, checked: variable numbers and images,
// without the pairs that map a variable to itself, and its number.
struct SubstitutionMap {
    std::vector<std::pair<std::uint32_t, Edge>> pairs;
    std::uint32_t id = 0;  // the map's number for the operation cache
};

inline SubstitutionMap substitutionMap(State &st, const std::vector<std::pair<Bdd, Bdd>> &map, bool variablesOnly,
                                       const char *what) {
    std::vector<std::pair<std::uint32_t, const Bdd *>> byVar;
    byVar.reserve(map.size());
    for (const auto &entry : map) {
        const std::uint32_t v = variableOf(st, entry.first, what);
        if (variablesOnly) {
            (void)variableOf(st, entry.second, what);
        } else {
            (void)edgeIn(st, entry.second, what);
        }
        byVar.emplace_back(v, &entry.second);
    }
    std::sort(byVar.begin(), byVar.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    SubstitutionMap out;
    std::vector<Bdd> images;
    std::string fixed = "map";
    for (std::size_t i = 0; i < byVar.size(); ++i) {
        if (i > 0 && byVar[i].first == byVar[i - 1].first)
            throw std::invalid_argument(message(what, "a variable mapped twice"));
        const std::uint32_t v = byVar[i].first;
        const Edge image = Access::edge(*byVar[i].second, what);
        if (image == st.variables().edge(v)) continue;
        out.pairs.emplace_back(v, image);
        appendBytes(fixed, &v, sizeof v);
        images.push_back(*byVar[i].second);
    }
    out.id = st.interning().argument(std::move(fixed), std::move(images));
    return out;
}

// Simultaneous substitution of functions for variables, memoised on the
// node (it commutes with negation) and the map's number.
class Substitution {
public:
    Substitution(State &st, const std::vector<std::pair<std::uint32_t, Edge>> &pairs, std::uint32_t id)
        : id_(tag(kOpCompose, id)), image_(st.vars() + 1, kNone), st_(st), s_(st.store()), cache_(st.cache()), b_(st) {
        for (const auto &p : pairs) {
            image_[p.first] = p.second;
            last_ = std::max(last_, static_cast<long>(s_.levelOfVar(p.first)));
        }
    }

    Edge apply(Edge f) {
        if (isConstant(f) || static_cast<long>(s_.level(f)) > last_) return f;
        const Edge n = regular(f);
        Edge r;
        if (!cache_.find(n, 0, id_, r)) r = st_.deep() ? st_.deeper([&] { return applyMiss(n); }) : applyMiss(n);
        return r ^ (f & 1u);
    }

private:
    static constexpr Edge kNone = 0xFFFFFFFFu;

    Edge applyMiss(Edge n) {
        st_.tick();
        const Node node = s_.node(n);
        const Edge lo = apply(node.lo), hi = apply(node.hi);
        const Edge r = substituteTop(node.var, lo, hi);
        cache_.store(n, 0, id_, r);
        return r;
    }

    // "if image(v) then hi else lo"; a literal as image makes a node.
    Edge substituteTop(std::uint32_t v, Edge lo, Edge hi) {
        const Edge g = image_[v];
        if (g == kNone) return b_.join(v, lo, hi);
        if (isLiteral(g)) return isComplemented(g) ? b_.join(s_.var(g), hi, lo) : b_.join(s_.var(g), lo, hi);
        return b_.ite(g, hi, lo);
    }
    bool isLiteral(Edge g) const {
        return !isConstant(g) && s_.node(g).lo == kFalse && s_.node(g).hi == kTrue;
    }

    std::uint32_t id_;
    std::vector<Edge> image_;  // by variable number; kNone: the variable itself
    long last_ = -1;           // the deepest level the map changes
    State &st_;
    Store &s_;
    OpCache &cache_;
    Boolean b_;
};

// Literals checked and sorted from the root down: (variable number,
// value), each variable once.
inline std::vector<std::pair<std::uint32_t, bool>> literalList(const State &st, const std::vector<Literal> &literals,
                                                               const char *what) {
    std::vector<std::pair<std::uint32_t, bool>> out;
    out.reserve(literals.size());
    for (const Literal &l : literals) out.emplace_back(variableOf(st, l.var, what), l.value);
    const Store &s = st.store();
    std::sort(out.begin(), out.end(), [&](const auto &a, const auto &b) {
        return s.levelOfVar(a.first) < s.levelOfVar(b.first) || (a.first == b.first && a.second < b.second);
    });
    out.erase(std::unique(out.begin(), out.end()), out.end());
    for (std::size_t i = 1; i < out.size(); ++i)
        if (out[i].first == out[i - 1].first) throw std::invalid_argument(message(what, "a variable given with both values"));
    return out;
}

// The session of a list of literals: that of their first variable (none
// for an empty list).
inline State *stateOfLiterals(const std::vector<Literal> &literals, const char *what) {
    if (literals.empty()) return nullptr;
    return &stateOf(literals.front().var, what);
}

// The cofactor by a cube of literals, memoised on the node and the cube's
// number.
class Cofactor {
public:
    Cofactor(State &st, const std::vector<std::pair<std::uint32_t, bool>> &literals)
        : value_(st.vars() + 1, kFree), st_(st), s_(st.store()), cache_(st.cache()) {
        std::string bytes = "cofactor";
        for (const auto &l : literals) {
            value_[l.first] = l.second ? 1 : 0;
            last_ = std::max(last_, static_cast<long>(s_.levelOfVar(l.first)));
            appendBytes(bytes, &l.first, sizeof l.first);
            bytes.push_back(l.second ? '1' : '0');
        }
        id_ = tag(kOpCofactor, st.interning().argument(bytes, {}));
    }

    Edge apply(Edge f) {
        if (isConstant(f) || static_cast<long>(s_.level(f)) > last_) return f;
        const Edge n = regular(f);
        Edge r;
        if (!cache_.find(n, 0, id_, r)) r = st_.deep() ? st_.deeper([&] { return applyMiss(n); }) : applyMiss(n);
        return r ^ (f & 1u);
    }

private:
    static constexpr signed char kFree = -1;

    Edge applyMiss(Edge n) {
        st_.tick();
        const Node node = s_.node(n);
        const signed char value = value_[node.var];
        Edge r;
        if (value != kFree) {
            r = apply(value != 0 ? node.hi : node.lo);
        } else {
            const Edge lo = apply(node.lo), hi = apply(node.hi);
            r = s_.make(node.var, lo, hi);  // only variables go: the order stays
        }
        cache_.store(n, 0, id_, r);
        return r;
    }

    std::uint32_t id_ = 0;
    std::vector<signed char> value_;  // by variable number: 0, 1 or kFree
    long last_ = -1;
    State &st_;
    Store &s_;
    OpCache &cache_;
};

// The generalised cofactors of Coudert and Madre.  Both commute with the
// negation of f, so they are memoised on f's node and the care set.
class CareSet {
public:
    explicit CareSet(State &st) : st_(st), s_(st.store()), cache_(st.cache()), b_(st) {}

    // Follows care to the nearest point where it holds (in the order's
    // lexicographic distance), level by level from the root.
    Edge constrain(Edge f, Edge c) {
        if (isConstant(c) || isConstant(f)) return f;
        if (f == c) return kTrue;
        if ((f ^ c) == 1u) return kFalse;  // f = ~c
        const std::uint32_t mark = f & 1u;
        f = regular(f);
        Edge r;
        if (!cache_.find(f, c, kConstrain, r))
            r = st_.deep() ? st_.deeper([&] { return constrainMiss(f, c); }) : constrainMiss(f, c);
        return r ^ mark;
    }

    // Like constrain, but a variable of care that f does not test is
    // quantified away first, so the result depends on f's variables only.
    Edge restrict(Edge f, Edge c) {
        if (isConstant(c) || isConstant(f)) return f;
        if (f == c) return kTrue;
        if ((f ^ c) == 1u) return kFalse;
        const std::uint32_t mark = f & 1u;
        f = regular(f);
        Edge r;
        if (!cache_.find(f, c, kRestrict, r))
            r = st_.deep() ? st_.deeper([&] { return restrictMiss(f, c); }) : restrictMiss(f, c);
        return r ^ mark;
    }

private:
    static constexpr std::uint32_t kConstrain = tag(kOpConstrain);
    static constexpr std::uint32_t kRestrict = tag(kOpRestrict);

    Edge constrainMiss(Edge f, Edge c) {
        st_.tick();
        const std::uint32_t top = std::min(s_.level(f), s_.level(c));
        const std::uint32_t v = s_.varAt(top);
        Edge f0, f1, c0, c1;
        cofactorsAt(s_, f, top, f0, f1);
        cofactorsAt(s_, c, top, c0, c1);
        Edge r;
        if (c0 == kFalse) {
            r = constrain(f1, c1);
        } else if (c1 == kFalse) {
            r = constrain(f0, c0);
        } else {
            const Edge lo = constrain(f0, c0), hi = constrain(f1, c1);
            r = s_.make(v, lo, hi);  // both depend on variables below v only
        }
        cache_.store(f, c, kConstrain, r);
        return r;
    }

    Edge restrictMiss(Edge f, Edge c) {
        st_.tick();
        Edge r;
        if (s_.level(c) < s_.level(f)) {
            r = restrict(f, b_.disj(s_.lo(c), s_.hi(c)));  // exists c's top variable
        } else {
            const std::uint32_t top = s_.level(f);
            const std::uint32_t v = s_.var(f);
            Edge c0, c1;
            cofactorsAt(s_, c, top, c0, c1);
            if (c0 == kFalse) {
                r = restrict(s_.hi(f), c1);
            } else if (c1 == kFalse) {
                r = restrict(s_.lo(f), c0);
            } else {
                const Edge lo = restrict(s_.lo(f), c0), hi = restrict(s_.hi(f), c1);
                r = s_.make(v, lo, hi);
            }
        }
        cache_.store(f, c, kRestrict, r);
        return r;
    }

    State &st_;
    Store &s_;
    OpCache &cache_;
    Boolean b_;
};

}  // namespace detail

// f with the variables of the map replaced by their images, all at once.
// Every image must be a variable; see compose for functions.
inline Bdd rename(const Bdd &f, const std::vector<std::pair<Bdd, Bdd>> &map) {
    detail::State &st = detail::stateOf(f, "rename");
    const detail::Edge e = detail::Access::edge(f, "rename");
    const detail::SubstitutionMap m = detail::substitutionMap(st, map, true, "rename");
    return detail::operation(st, "rename", [&] { return detail::Substitution(st, m.pairs, m.id).apply(e); });
}

// f with the variables of the map replaced by their functions, all at once
// (vector composition): compose(f, {{x, g}, {y, h}}) is f(g, h).
inline Bdd compose(const Bdd &f, const std::vector<std::pair<Bdd, Bdd>> &map) {
    detail::State &st = detail::stateOf(f, "compose");
    const detail::Edge e = detail::Access::edge(f, "compose");
    const detail::SubstitutionMap m = detail::substitutionMap(st, map, false, "compose");
    return detail::operation(st, "compose", [&] { return detail::Substitution(st, m.pairs, m.id).apply(e); });
}

// The conjunction of the literals: cube({{x, true}, {y, false}}) is x & ~y.
// The empty list has no session to be true in: it throws
// std::invalid_argument (Session::one() is that cube).
inline Bdd cube(const std::vector<Literal> &literals) {
    detail::State *st = detail::stateOfLiterals(literals, "cube");
    if (st == nullptr) throw std::invalid_argument("vorna: cube: no literals, so no session (Session::one() is the empty cube)");
    const auto ls = detail::literalList(*st, literals, "cube");
    return detail::operation(*st, "cube", [&] {
        detail::Edge r = detail::kTrue;
        for (auto it = ls.rbegin(); it != ls.rend(); ++it)
            r = it->second ? st->store().make(it->first, detail::kFalse, r) : st->store().make(it->first, r, detail::kFalse);
        return r;
    });
}

// f with the variables of the literals fixed to their values.
inline Bdd cofactor(const Bdd &f, const std::vector<Literal> &literals) {
    detail::State &st = detail::stateOf(f, "cofactor");
    const detail::Edge e = detail::Access::edge(f, "cofactor");
    const auto ls = detail::literalList(st, literals, "cofactor");
    return detail::operation(st, "cofactor", [&] { return detail::Cofactor(st, ls).apply(e); });
}

// A function that agrees with f wherever care holds, made by following care
// to its nearest point: constrain(f, care) & care == f & care.  Also called
// the generalised cofactor; it keeps conjunction (constrain(f & g, c) is
// constrain(f, c) & constrain(g, c)) and may depend on variables of care.
inline Bdd constrain(const Bdd &f, const Bdd &care) {
    detail::State &st = detail::stateOf(f, care, "constrain");
    const detail::Edge a = detail::Access::edge(f, "constrain"), c = detail::Access::edge(care, "constrain");
    return detail::operation(st, "constrain", [&] { return detail::CareSet(st).constrain(a, c); });
}

// A function that agrees with f wherever care holds, usually smaller than
// f: restrict(f, care) & care == f & care, and it depends on no variable f
// does not depend on.
inline Bdd restrict(const Bdd &f, const Bdd &care) {
    detail::State &st = detail::stateOf(f, care, "restrict");
    const detail::Edge a = detail::Access::edge(f, "restrict"), c = detail::Access::edge(care, "restrict");
    return detail::operation(st, "restrict", [&] { return detail::CareSet(st).restrict(a, c); });
}

// f with the variable var fixed: the cofactor by one literal.
inline Bdd Bdd::restrict(const Bdd &var, bool value) const {
    (void)detail::variableOf(detail::stateOf(*this, var, "restrict"), var, "restrict");
    return cofactor(*this, {Literal{var, value}});
}

// f with g in place of the variable var.
inline Bdd Bdd::compose(const Bdd &var, const Bdd &g) const {
    detail::State &st = detail::stateOf(*this, var, "compose");
    (void)detail::variableOf(st, var, "compose");
    (void)detail::edgeIn(st, g, "compose");
    return vorna::compose(*this, {{var, g}});
}

inline Bdd Bdd::exists(const Bdd &var) const {
    (void)detail::variableOf(detail::stateOf(*this, var, "exists"), var, "exists");
    return exists(Cube{var});
}
inline Bdd Bdd::forall(const Bdd &var) const {
    (void)detail::variableOf(detail::stateOf(*this, var, "forall"), var, "forall");
    return forall(Cube{var});
}

}  // namespace vorna

#endif  // VORNA_TRANSFORM_HPP
