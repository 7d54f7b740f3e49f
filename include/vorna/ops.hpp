// vorna/ops.hpp - quantification over sets of variables and the relational
// product (their results kept across calls in the session's operation
// cache), support, evaluation, satisfying counts, picking and the
// enumeration of cubes (walks of their own for the length of one call).
// Part of vorna.hpp; include that instead.
#ifndef VORNA_OPS_HPP
#define VORNA_OPS_HPP

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vorna/apply.hpp"
#include "vorna/handle.hpp"
#include "vorna/session.hpp"
#include "vorna/walk.hpp"

namespace vorna {
namespace detail {

// Existential quantification over a cube, and the relational product.
// Results are kept in the session's operation cache across calls, keyed by
// the cube's number.
class Quantifier {
public:
    Quantifier(State &st, const Cube &cube, const char *what)
        : cube_(st.interning().cube(cube, what)), info_(*cube_.info), st_(st), s_(st.store()), cache_(st.cache()), b_(st) {}

    Edge exists(Edge f) {
        if (isConstant(f) || info_.none || s_.level(f) > info_.last) return f;
        Edge r;
        if (cache_.find(f, 0, tag(kOpExists, cube_.id), r)) return r;
        return st_.deep() ? st_.deeper([&] { return existsMiss(f); }) : existsMiss(f);
    }

    Edge andExists(Edge f, Edge g) {
        if (f == kFalse || g == kFalse || (f ^ g) == 1u) return kFalse;
        if (f == kTrue || f == g) return exists(g);
        if (g == kTrue) return exists(f);
        if (f > g) std::swap(f, g);  // conjunction commutes
        if (info_.none || std::min(s_.level(f), s_.level(g)) > info_.last) return b_.conj(f, g);
        Edge r;
        if (cache_.find(f, g, tag(kOpAndExists, cube_.id), r)) return r;
        return st_.deep() ? st_.deeper([&] { return andExistsMiss(f, g); }) : andExistsMiss(f, g);
    }

private:
    Edge existsMiss(Edge f) {
        st_.tick();
        const std::uint32_t v = s_.var(f);
        const Edge f0 = s_.lo(f), f1 = s_.hi(f);
        Edge r;
        if (info_.contains(v)) {
            r = exists(f0);
            if (r != kTrue) r = b_.disj(r, exists(f1));
        } else {
            const Edge lo = exists(f0);
            const Edge hi = exists(f1);
            r = s_.make(v, lo, hi);  // both halves lie below v
        }
        cache_.store(f, 0, tag(kOpExists, cube_.id), r);
        return r;
    }

    Edge andExistsMiss(Edge f, Edge g) {
        st_.tick();
        const std::uint32_t lf = s_.level(f), lg = s_.level(g), top = std::min(lf, lg);
        const std::uint32_t v = s_.varAt(top);
        Edge f0, f1, g0, g1;
        cofactorsAt(s_, f, top, f0, f1);
        cofactorsAt(s_, g, top, g0, g1);
        Edge r;
        if (info_.contains(v)) {
            r = andExists(f0, g0);
            if (r != kTrue) r = b_.disj(r, andExists(f1, g1));
        } else {
            const Edge lo = andExists(f0, g0);
            const Edge hi = andExists(f1, g1);
            r = s_.make(v, lo, hi);
        }
        cache_.store(f, g, tag(kOpAndExists, cube_.id), r);
        return r;
    }

    InternedCube cube_;
    const CubeInfo &info_;
    State &st_;
    Store &s_;
    OpCache &cache_;
    Boolean b_;
};

inline double times2pow(double x, long k) { return std::ldexp(x, static_cast<int>(std::min<long>(k, 1 << 20))); }
inline BigNat times2pow(const BigNat &x, long k) { return x.shifted(static_cast<std::size_t>(k)); }
inline std::size_t numberBytes(double) { return 0; }
inline std::size_t numberBytes(const BigNat &x) { return x.bytes(); }

// Counts over a diagram, as doubles or exactly.  `rank(index)` is a node's
// rank in the counted variables (the terminal's is the number of them), or
// throws; with gaps, an edge that skips counted variables doubles its
// count for each (assignments), without (paths) it does not.  Both
// polarities of every node are counted, each a sum of non-negative terms,
// so that a complemented edge never costs a subtraction; a node's numbers
// are given back once its last parent has read them, and the numbers held
// count against the memory limit.
template <class Number, class Rank>
Number countEdge(const State &st, Edge root, Rank &&rank, bool gaps, const char *what) {
    struct Counts {
        Number no, yes;  // assignments (or paths) that make the node's function false, true
    };
    const Store &s = st.store();
    PostOrder walk(s);
    std::vector<Counts> counts;  // by slot; a node's slot is its user word
    std::vector<std::uint32_t> freeSlots;
    std::size_t held = 0, seen = 0;
    auto take = [&](std::uint32_t child, std::uint32_t parentRank, bool complemented) {
        const long gap = gaps ? static_cast<long>(rank(child)) - static_cast<long>(parentRank) - 1 : 0;
        const Counts &c = counts[walk.user(child)];
        return Counts{times2pow(complemented ? c.yes : c.no, gap), times2pow(complemented ? c.no : c.yes, gap)};
    };
    walk.run(root, [&](std::uint32_t n) {
        Counts c;
        if (n == 0) {
            c = Counts{Number(0), Number(1)};
        } else {
            const Node node = s.record(n);
            const std::uint32_t r = rank(n);
            Counts lo = take(indexOf(node.lo), r, isComplemented(node.lo));
            const Counts hi = take(indexOf(node.hi), r, false);
            lo.no += hi.no;
            lo.yes += hi.yes;
            c = std::move(lo);
            // A child's numbers go once every parent in the diagram has read them.
            for (const Edge e : {node.lo, node.hi}) {
                const std::uint32_t child = indexOf(e);
                if (child == 0 || !walk.consume(child)) continue;
                const std::uint32_t slot = walk.user(child);
                held -= numberBytes(counts[slot].no) + numberBytes(counts[slot].yes);
                counts[slot] = Counts{Number(), Number()};
                freeSlots.push_back(slot);
            }
        }
        held += numberBytes(c.no) + numberBytes(c.yes);
        std::uint32_t slot;
        if (!freeSlots.empty()) {
            slot = freeSlots.back();
            freeSlots.pop_back();
            counts[slot] = std::move(c);
        } else {
            slot = static_cast<std::uint32_t>(counts.size());
            counts.push_back(std::move(c));
        }
        walk.user(n) = slot;
        if ((++seen & 1023u) == 0)
            st.checkWorkingMemory(held + walk.bytes() + counts.capacity() * sizeof(Counts), what);
    });
    // The root's edge skips the counted variables above the root.
    const Counts &c = counts[walk.user(indexOf(root))];
    const Number &x = isComplemented(root) ? c.no : c.yes;
    return gaps ? times2pow(x, static_cast<long>(rank(indexOf(root)))) : x;
}

inline void checkCount(int nvars, const char *what) {
    if (nvars < 0) throw std::invalid_argument(message(what, "negative number of variables"));
}

// Counts by positions 0 to nvars - 1.
template <class Number>
Number countByPositions(const State &st, Edge f, int nvars, const char *what) {
    const Store &s = st.store();
    const auto n = static_cast<std::uint32_t>(nvars);
    return countEdge<Number>(
        st, f,
        [&](std::uint32_t index) {
            if (index == 0) return n;
            const std::uint32_t l = s.levelOfVar(s.record(index).var);
            if (l >= n)
                throw std::invalid_argument(
                    message(what, "the function depends on a variable at position nvars or later"));
            return l;
        },
        true, what);
}

}  // namespace detail

inline Bdd Bdd::exists(const Cube &vars) const {
    detail::State &st = detail::stateOf(*this, "exists");
    const detail::Edge f = e_;
    return detail::operation(st, "exists", [&] { return detail::Quantifier(st, vars, "exists").exists(f); });
}

inline Bdd Bdd::forall(const Cube &vars) const {
    detail::State &st = detail::stateOf(*this, "forall");
    const detail::Edge f = e_;
    return detail::operation(st, "forall", [&] {
        return detail::negate(detail::Quantifier(st, vars, "forall").exists(detail::negate(f)));
    });
}

// There is some assignment of the cube's variables for which f and g both
// hold: exists(f & g, cube) without building f & g.
inline Bdd and_exists(const Bdd &f, const Bdd &g, const Cube &vars) {
    detail::State &st = detail::stateOf(f, g, "and_exists");
    const detail::Edge a = detail::Access::edge(f, "and_exists"), b = detail::Access::edge(g, "and_exists");
    return detail::operation(st, "and_exists", [&] { return detail::Quantifier(st, vars, "and_exists").andExists(a, b); });
}

inline Cube Bdd::support() const {
    detail::State &st = detail::stateOf(*this, "support");
    std::vector<int> ids;
    detail::forEachNode(st.store(), {e_}, [&](std::uint32_t n) {
        if (n != 0) ids.push_back(static_cast<int>(st.store().record(n).var) - 1);
    });
    Cube c;
    detail::Access::ids(c) = std::move(ids);
    detail::Access::setAnchor(c, detail::Access::make(&st, detail::kTrue));
    detail::Access::normalise(c);
    return c;
}

inline bool Bdd::eval(const std::vector<bool> &values) const {
    detail::State &st = detail::stateOf(*this, "eval");
    const detail::Store &s = st.store();
    detail::Edge e = e_;
    while (!detail::isConstant(e)) {
        const std::size_t p = s.level(e);
        if (p >= values.size()) throw std::out_of_range(detail::message("eval", "no value for a variable of the function"));
        e = values[p] ? s.hi(e) : s.lo(e);
    }
    return e == detail::kTrue;
}

inline double Bdd::satcount(int nvars) const {
    detail::State &st = detail::stateOf(*this, "satcount");
    detail::checkCount(nvars, "satcount");
    return detail::countByPositions<double>(st, e_, nvars, "satcount");
}

inline std::string Bdd::satcount_exact(int nvars) const {
    detail::State &st = detail::stateOf(*this, "satcount_exact");
    detail::checkCount(nvars, "satcount_exact");
    return detail::countByPositions<detail::BigNat>(st, e_, nvars, "satcount_exact").decimal();
}

inline std::optional<std::vector<bool>> Bdd::pick_one(int nvars) const {
    detail::State &st = detail::stateOf(*this, "pick_one");
    detail::checkCount(nvars, "pick_one");
    const detail::Store &s = st.store();
    detail::Edge e = e_;
    if (e == detail::kFalse) return std::nullopt;
    std::vector<bool> values(static_cast<std::size_t>(nvars), false);
    while (!detail::isConstant(e)) {
        const std::uint32_t p = s.level(e);
        if (p >= static_cast<std::uint32_t>(nvars))
            throw std::invalid_argument("vorna: pick_one: the function depends on a variable at position nvars or later");
        // Only the constant false has no satisfying path.
        const detail::Edge lo = s.lo(e);
        if (lo != detail::kFalse) {
            e = lo;
        } else {
            values[p] = true;
            e = s.hi(e);
        }
    }
    return values;
}

inline std::optional<std::vector<Literal>> Bdd::pick_cube() const {
    detail::State &st = detail::stateOf(*this, "pick_cube");
    const detail::Store &s = st.store();
    detail::Edge e = e_;
    if (e == detail::kFalse) return std::nullopt;
    std::vector<Literal> out;
    while (!detail::isConstant(e)) {
        const detail::Edge lo = s.lo(e);
        const bool high = lo == detail::kFalse;
        out.push_back(Literal{detail::Access::make(&st, st.variables().edge(s.var(e))), high});
        e = high ? s.hi(e) : lo;
    }
    return out;
}

// The walk keeps its own stack of the path's nodes; fn may drop every
// handle of the diagram (this walk keeps one), run operations (the pin
// keeps the order, so the nodes keep their shapes) or end the session (the
// walk then stops with std::logic_error before it reads another node).
template <class Fn>
void Bdd::for_each_cube(Fn &&fn) const {
    detail::State &st = detail::stateOf(*this, "for_each_cube");
    const Bdd hold = *this;
    detail::State::Pin pin(st);
    struct Frame {
        detail::Edge e;
        int step;   // 0: the else side next, 1: the then side, 2: done
        bool lit;   // a literal of this node is on the path
    };
    std::vector<Literal> path;
    std::vector<Frame> stack{{e_, 0, false}};
    while (!stack.empty()) {
        Frame f = stack.back();
        if (detail::isConstant(f.e)) {
            stack.pop_back();
            if (f.e == detail::kTrue) {
                fn(static_cast<const std::vector<Literal> &>(path));
                if (!pin.live()) throw std::logic_error("vorna: for_each_cube: the session ended inside the callback");
            }
            continue;
        }
        if (f.lit) path.pop_back();
        stack.back().lit = false;
        if (f.step == 2) {
            stack.pop_back();
            continue;
        }
        const detail::Store &s = st.store();
        const bool high = f.step == 1;
        const detail::Edge child = high ? s.hi(f.e) : s.lo(f.e);
        stack.back().step = f.step + 1;
        // In canonical form only the constant false has no satisfying path.
        if (child == detail::kFalse) continue;
        path.push_back(Literal{detail::Access::make(&st, st.variables().edge(s.var(f.e))), high});
        stack.back().lit = true;
        stack.push_back(Frame{child, 0, false});
    }
}

inline std::vector<std::vector<Literal>> Bdd::cubes() const {
    std::vector<std::vector<Literal>> out;
    for_each_cube([&](const std::vector<Literal> &c) { out.push_back(c); });
    return out;
}

inline int Bdd::node_count() const {
    detail::State &st = detail::stateOf(*this, "node_count");
    int n = 0;
    detail::forEachNode(st.store(), {e_}, [&](std::uint32_t) { ++n; });
    return n;
}

// Distinct nodes of several diagrams of one session together, the
// terminal node included.
inline int node_count(const std::vector<Bdd> &fs) {
    if (fs.empty()) return 0;
    detail::State &st = detail::stateOf(fs.front(), "node_count");
    std::vector<detail::Edge> roots;
    roots.reserve(fs.size());
    for (const Bdd &f : fs) roots.push_back(detail::edgeIn(st, f, "node_count"));
    int n = 0;
    detail::forEachNode(st.store(), roots, [&](std::uint32_t) { ++n; });
    return n;
}

// ===========================================================================
// Cube
// ===========================================================================

inline Cube Cube::from_bdd(const Bdd &conjunction) {
    detail::State &st = detail::stateOf(conjunction, "Cube::from_bdd");
    const detail::Store &s = st.store();
    detail::Edge e = detail::Access::edge(conjunction, "Cube::from_bdd");
    Cube c;
    while (!detail::isConstant(e)) {
        if (detail::isComplemented(e) || s.lo(e) != detail::kFalse)
            throw std::invalid_argument("vorna: Cube::from_bdd: not a conjunction of variables");
        c.ids_.push_back(static_cast<int>(s.var(e)) - 1);
        e = s.hi(e);
    }
    if (e != detail::kTrue) throw std::invalid_argument("vorna: Cube::from_bdd: not a conjunction of variables");
    c.session_ = detail::Access::make(&st, detail::kTrue);
    c.normalise();
    return c;
}

inline Cube Cube::from_positions(const Session &session, const std::vector<int> &positions) {
    Cube c;
    for (int p : positions) c.ids_.push_back(static_cast<int>(detail::variableOf(
        static_cast<const detail::State &>(*detail::Access::home(session.var_at(p))), session.var_at(p), "Cube")) - 1);
    c.session_ = session.one();
    c.normalise();
    return c;
}

inline std::vector<int> Cube::positions() const {
    if (empty()) return {};
    const detail::State &st = detail::stateOf(session_, "Cube");
    std::vector<int> out;
    out.reserve(ids_.size());
    for (int id : ids_) out.push_back(static_cast<int>(st.store().levelOfVar(static_cast<std::uint32_t>(id) + 1)));
    std::sort(out.begin(), out.end());
    return out;
}

inline bool Cube::contains(const Bdd &var) const {
    detail::State &st = detail::stateOf(var, "Cube::contains");
    const std::uint32_t v = detail::variableOf(st, var, "Cube::contains");
    if (empty()) return false;
    if (detail::Access::home(session_) != &st) {
        (void)detail::Access::edge(session_, "Cube::contains");
        return false;
    }
    return std::binary_search(ids_.begin(), ids_.end(), static_cast<int>(v) - 1);
}

inline std::vector<Bdd> Cube::variables() const {
    if (empty()) return {};
    detail::State &st = detail::stateOf(session_, "Cube");
    std::vector<Bdd> out;
    for (int p : positions()) out.push_back(detail::Access::make(&st, st.variables().edge(st.store().varAt(static_cast<std::uint32_t>(p)))));
    return out;
}

// The conjunction of the variables, made node by node from the bottom.
inline Bdd Cube::as_bdd() const {
    if (empty()) {
        if (session_.is_null()) throw std::logic_error("vorna: Cube::as_bdd: the empty cube belongs to no session");
        return session_;
    }
    detail::State &st = detail::stateOf(session_, "Cube::as_bdd");
    const std::vector<int> ps = positions();
    return detail::operation(st, "Cube::as_bdd", [&] {
        detail::Edge r = detail::kTrue;
        for (auto it = ps.rbegin(); it != ps.rend(); ++it)
            r = st.store().make(st.store().varAt(static_cast<std::uint32_t>(*it)), detail::kFalse, r);
        return r;
    });
}

}  // namespace vorna

#endif  // VORNA_OPS_HPP
