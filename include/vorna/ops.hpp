// vorna/ops.hpp - the memoised operations of the C++ layer: quantification
// over sets of variables and the relational product (their results kept
// across calls in the session's operation cache), support, evaluation,
// satisfying counts, picking and the enumeration of cubes (a map of their
// own for the length of one call).  Part of vorna.hpp; include that instead.
#ifndef VORNA_OPS_HPP
#define VORNA_OPS_HPP

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vorna/apply.hpp"
#include "vorna/handle.hpp"
#include "vorna/session.hpp"

namespace vorna {
namespace detail {

// Existential quantification over a cube, and the relational product.
// Results are kept in the session's operation cache across calls, keyed by
// the cube's number.
class Quantifier {
public:
    explicit Quantifier(const Cube &cube)
        : cube_(state->intern(cube)), info_(*cube_.info), st_(*state), cache_(state->cache()) {}

    Vorna_Edge exists(Vorna_Edge f) {
        if (isConstant(f) || orderOf(f.node) > info_.last) return f;
        Vorna_Edge r;
        if (cache_.find(kOpExists, edgeKey(f), 0, 0, cube_.id, r)) return r;
        st_.tick();
        const int v = f.node->v;
        if (info_.contains(v)) {
            r = exists(elseOf(f));
            if (!isTrue(r)) r = b_.disj(r, exists(thenOf(f)));
        } else {
            const Vorna_Edge lo = exists(elseOf(f));
            const Vorna_Edge hi = exists(thenOf(f));
            // Both halves lie below v, so the node is ordered.
            r = Vorna_FoaNode(v, lo, hi);
        }
        cache_.store(kOpExists, edgeKey(f), 0, 0, cube_.id, r);
        return r;
    }

    Vorna_Edge andExists(Vorna_Edge f, Vorna_Edge g) {
        if (isFalse(f) || isFalse(g)) return vorna_termFalse;
        if (isTrue(f) || sameEdge(f, g)) return exists(g);
        if (isTrue(g)) return exists(f);
        if (f.node == g.node) return vorna_termFalse;  // g = ~f
        if (edgeKey(f) > edgeKey(g)) std::swap(f, g);  // conjunction commutes
        if (std::min(orderOf(f.node), orderOf(g.node)) > info_.last) return b_.conj(f, g);
        Vorna_Edge r;
        if (cache_.find(kOpAndExists, edgeKey(f), edgeKey(g), 0, cube_.id, r)) return r;
        st_.tick();
        const Split s(f, g);
        if (info_.contains(s.v)) {
            r = andExists(s.f0, s.g0);
            if (!isTrue(r)) r = b_.disj(r, andExists(s.f1, s.g1));
        } else {
            const Vorna_Edge lo = andExists(s.f0, s.g0);
            const Vorna_Edge hi = andExists(s.f1, s.g1);
            r = Vorna_FoaNode(s.v, lo, hi);
        }
        cache_.store(kOpAndExists, edgeKey(f), edgeKey(g), 0, cube_.id, r);
        return r;
    }

private:
    State::InternedCube cube_;
    const CubeInfo &info_;
    State &st_;
    OpCache &cache_;
    Boolean b_;
};

// Satisfying assignments over the positions 0 to n - 1, as doubles.  Both
// polarities of every node are counted, each a sum of non-negative terms,
// so that a complemented edge never costs a cancellation.
class DoubleCounter {
public:
    explicit DoubleCounter(int nvars) : n_(nvars) {}

    double edge(Vorna_Edge e, int level) {
        const Counts c = node(e.node);
        return std::ldexp(e.mark ? c.first : c.second, position(e.node) - level);
    }

private:
    using Counts = std::pair<double, double>;  // (false, true) of the node's function

    int position(const Vorna_Node *n) const { return n == terminal() ? n_ : orderOf(n); }

    Counts node(const Vorna_Node *n) {
        if (n == terminal()) return one_;
        if (const Counts *hit = memo_.find(nodeKey(n))) return *hit;
        const int p = orderOf(n);
        if (p >= n_) throw std::invalid_argument("vorna: satcount: the function depends on a variable at position nvars or later");
        const Counts lo = node(n->f.node), hi = node(n->t.node);
        const int gapLo = position(n->f.node) - p - 1, gapHi = position(n->t.node) - p - 1;
        const bool m = n->f.mark != 0;
        Counts c;
        c.first = std::ldexp(m ? lo.second : lo.first, gapLo) + std::ldexp(hi.first, gapHi);
        c.second = std::ldexp(m ? lo.first : lo.second, gapLo) + std::ldexp(hi.second, gapHi);
        memo_.insert(nodeKey(n), c);
        return c;
    }

    int n_;
    Counts one_{0.0, 1.0};
    Memo<Counts> memo_;
};

// Exact counts in fixed-width binary numbers of words little end first,
// wide enough for 2^n, kept in one pool; the memo maps a node to its slot.
class ExactCounter {
public:
    explicit ExactCounter(int nvars)
        : n_(nvars), words_(static_cast<std::size_t>(nvars) / 32 + 1), scratch_(words_) {
        pool_.assign(words_, 0);
        pool_[0] = 1;  // slot 0: the terminal node, which counts 1
    }

    std::string edge(Vorna_Edge e) {
        const std::size_t s = node(e.node);
        std::vector<std::uint32_t> total(words_, 0);
        addEdge(total.data(), s, e.mark != 0, position(e.node), 0);
        return decimal(std::move(total));
    }

private:
    int position(const Vorna_Node *n) const { return n == terminal() ? n_ : orderOf(n); }

    std::size_t node(const Vorna_Node *n) {
        if (n == terminal()) return 0;
        if (const std::size_t *hit = memo_.find(nodeKey(n))) return *hit;
        const int p = orderOf(n);
        if (p >= n_) throw std::invalid_argument("vorna: satcount_exact: the function depends on a variable at position nvars or later");
        const std::size_t lo = node(n->f.node), hi = node(n->t.node);
        const std::size_t s = pool_.size() / words_;
        pool_.resize(pool_.size() + words_, 0);
        addEdge(&pool_[s * words_], lo, n->f.mark != 0, position(n->f.node), p + 1);
        addEdge(&pool_[s * words_], hi, false, position(n->t.node), p + 1);
        memo_.insert(nodeKey(n), s);
        return s;
    }

    // dst += (count of the edge at the child's position) << (child - level),
    // where a complemented edge counts 2^(n - child) - count.
    void addEdge(std::uint32_t *dst, std::size_t slot, bool complemented, int child, int level) {
        const std::uint32_t *src = &pool_[slot * words_];
        if (complemented) {
            std::uint64_t borrow = 0;  // scratch = 0 - src, then + 2^(n - child)
            for (std::size_t i = 0; i < words_; ++i) {
                const std::uint64_t d = std::uint64_t(0) - src[i] - borrow;
                scratch_[i] = static_cast<std::uint32_t>(d);
                borrow = (d >> 32) & 1;
            }
            const int bit = n_ - child;
            std::uint64_t carry = std::uint64_t(1) << (bit % 32);
            for (std::size_t i = static_cast<std::size_t>(bit / 32); i < words_ && carry; ++i) {
                const std::uint64_t d = std::uint64_t(scratch_[i]) + carry;
                scratch_[i] = static_cast<std::uint32_t>(d);
                carry = d >> 32;
            }
            src = scratch_.data();
        }
        const int shift = child - level;
        const std::size_t wordShift = static_cast<std::size_t>(shift / 32);
        const int bitShift = shift % 32;
        std::uint64_t carry = 0;
        for (std::size_t i = wordShift; i < words_; ++i) {
            const std::size_t j = i - wordShift;
            std::uint64_t part = std::uint64_t(src[j]) << bitShift;
            if (bitShift != 0 && j > 0) part |= std::uint64_t(src[j - 1]) >> (32 - bitShift);
            const std::uint64_t d = std::uint64_t(dst[i]) + (part & 0xFFFFFFFFu) + carry;
            dst[i] = static_cast<std::uint32_t>(d);
            carry = d >> 32;
        }
    }

    static std::string decimal(std::vector<std::uint32_t> x) {
        std::string digits;
        auto nonZero = [&] { return std::any_of(x.begin(), x.end(), [](std::uint32_t w) { return w != 0; }); };
        while (nonZero()) {
            std::uint64_t rest = 0;  // x /= 10^9, rest = x mod 10^9
            for (std::size_t i = x.size(); i-- > 0;) {
                const std::uint64_t cur = (rest << 32) | x[i];
                x[i] = static_cast<std::uint32_t>(cur / 1000000000u);
                rest = cur % 1000000000u;
            }
            for (int k = 0; k < 9; ++k, rest /= 10) digits.push_back(static_cast<char>('0' + rest % 10));
        }
        while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
        if (digits.empty()) digits = "0";
        return std::string(digits.rbegin(), digits.rend());
    }

    int n_;
    std::size_t words_;
    std::vector<std::uint32_t> pool_, scratch_;
    Memo<std::size_t> memo_;
};

inline void checkCount(int nvars, const char *what) {
    if (nvars < 0) throw std::invalid_argument(message(what, "negative number of variables"));
}

// The callback may end the session: the walk then stops at once with
// std::logic_error, before it reads another node.
template <class Fn>
void cubesBelow(Vorna_Edge e, std::vector<Literal> &path, Fn &fn, const State::Pin &pin) {
    if (isConstant(e)) {
        if (e.mark == 0) {
            fn(static_cast<const std::vector<Literal> &>(path));
            if (!pin.live()) throw std::logic_error("vorna: for_each_cube: the session ended inside the callback");
        }
        return;
    }
    // In canonical form only the constant false has no satisfying path.
    const Bdd var = wrap(variableEdge(e.node->v), "for_each_cube");
    const Vorna_Edge lo = elseOf(e), hi = thenOf(e);
    if (!isFalse(lo)) {
        path.push_back(Literal{var, false});
        cubesBelow(lo, path, fn, pin);
        path.pop_back();
    }
    if (!isFalse(hi)) {
        path.push_back(Literal{var, true});
        cubesBelow(hi, path, fn, pin);
        path.pop_back();
    }
}

// Visits every node of the diagrams once, each root's nodes else side first.
template <class Fn>
void forEachNode(const std::vector<Vorna_Edge> &roots, Fn &&fn) {
    Memo<char> seen;
    std::vector<const Vorna_Node *> stack;
    for (Vorna_Edge r : roots) {
        stack.push_back(r.node);
        while (!stack.empty()) {
            const Vorna_Node *n = stack.back();
            stack.pop_back();
            if (seen.find(nodeKey(n))) continue;
            seen.insert(nodeKey(n), 1);
            fn(n);
            if (n == terminal()) continue;
            stack.push_back(n->t.node);
            stack.push_back(n->f.node);
        }
    }
}

}  // namespace detail

inline Bdd Bdd::exists(const Cube &vars) const {
    return detail::operation("exists", [&] { return detail::Quantifier(vars).exists(checked("exists")); });
}

inline Bdd Bdd::forall(const Cube &vars) const {
    return detail::operation("forall", [&] {
        return detail::negate(detail::Quantifier(vars).exists(detail::negate(checked("forall"))));
    });
}

// There is some assignment of the cube's variables for which f and g both
// hold: exists(f & g, cube) without building f & g.
inline Bdd and_exists(const Bdd &f, const Bdd &g, const Cube &vars) {
    return detail::operation("and_exists", [&] {
        return detail::Quantifier(vars).andExists(detail::edgeOf(f, "and_exists"), detail::edgeOf(g, "and_exists"));
    });
}

inline Cube Bdd::support() const {
    const Vorna_Edge f = checked("support");
    std::vector<int> vars;
    detail::forEachNode({f}, [&](const Vorna_Node *n) {
        if (n != detail::terminal()) vars.push_back(n->v);
    });
    std::sort(vars.begin(), vars.end());
    vars.erase(std::unique(vars.begin(), vars.end()), vars.end());
    return Cube::from_indices(vars);
}

inline bool Bdd::eval(const std::vector<bool> &values) const {
    Vorna_Edge e = checked("eval");
    while (!detail::isConstant(e)) {
        const std::size_t p = static_cast<std::size_t>(detail::orderOf(e.node));
        if (p >= values.size()) throw std::out_of_range(detail::message("eval", "no value for a variable of the function"));
        e = values[p] ? detail::thenOf(e) : detail::elseOf(e);
    }
    return e.mark == 0;
}

inline double Bdd::satcount(int nvars) const {
    const Vorna_Edge f = checked("satcount");
    detail::checkCount(nvars, "satcount");
    detail::DoubleCounter c(nvars);
    return c.edge(f, 0);
}

inline std::string Bdd::satcount_exact(int nvars) const {
    const Vorna_Edge f = checked("satcount_exact");
    detail::checkCount(nvars, "satcount_exact");
    detail::ExactCounter c(nvars);
    return c.edge(f);
}

inline std::optional<std::vector<bool>> Bdd::pick_one(int nvars) const {
    Vorna_Edge e = checked("pick_one");
    detail::checkCount(nvars, "pick_one");
    if (detail::isFalse(e)) return std::nullopt;
    std::vector<bool> values(static_cast<std::size_t>(nvars), false);
    while (!detail::isConstant(e)) {
        const int p = detail::orderOf(e.node);
        if (p >= nvars) throw std::invalid_argument("vorna: pick_one: the function depends on a variable at position nvars or later");
        // Only the constant false has no satisfying path.
        const Vorna_Edge lo = detail::elseOf(e);
        if (!detail::isFalse(lo)) {
            e = lo;
        } else {
            values[static_cast<std::size_t>(p)] = true;
            e = detail::thenOf(e);
        }
    }
    return values;
}

inline std::optional<std::vector<Literal>> Bdd::pick_cube() const {
    Vorna_Edge e = checked("pick_cube");
    if (detail::isFalse(e)) return std::nullopt;
    std::vector<std::pair<int, bool>> path;
    while (!detail::isConstant(e)) {
        // Only the constant false has no satisfying path.
        const Vorna_Edge lo = detail::elseOf(e);
        const bool high = detail::isFalse(lo);
        path.emplace_back(e.node->v, high);
        e = high ? detail::thenOf(e) : lo;
    }
    std::vector<Literal> out;
    out.reserve(path.size());
    for (const auto &l : path) out.push_back(Literal{detail::wrap(detail::variableEdge(l.first), "pick_cube"), l.second});
    return out;
}

template <class Fn>
void Bdd::for_each_cube(Fn &&fn) const {
    const Vorna_Edge e = checked("for_each_cube");
    // fn may drop every handle of the diagram: this one keeps it, and the
    // pin keeps the nodes where they are while fn makes handles.
    const Bdd hold = *this;
    detail::State::Pin pin(*detail::state);
    std::vector<Literal> path;
    detail::cubesBelow(e, path, fn, pin);
}

inline std::vector<std::vector<Literal>> Bdd::cubes() const {
    std::vector<std::vector<Literal>> out;
    for_each_cube([&](const std::vector<Literal> &c) { out.push_back(c); });
    return out;
}

// Distinct nodes of several diagrams together, the terminal node included.
inline int node_count(const std::vector<Bdd> &fs) {
    std::vector<Vorna_Edge> roots;
    roots.reserve(fs.size());
    for (const Bdd &f : fs) roots.push_back(detail::edgeOf(f, "node_count"));
    int n = 0;
    detail::forEachNode(roots, [&](const Vorna_Node *) { ++n; });
    return n;
}

}  // namespace vorna

#endif  // VORNA_OPS_HPP
