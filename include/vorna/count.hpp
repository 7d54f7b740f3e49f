// vorna/count.hpp - questions about a function that have a number or a
// truth value for an answer: implication between two functions, the number
// of paths to true, satisfying counts and one satisfying assignment over an
// explicit set of variables.  Part of vorna.hpp; include that instead.
//
// Edge semantics:
//  - satcount(f, vars) and satcount_exact(f, vars) count the assignments of
//    exactly the variables in vars that satisfy f.  A function that depends
//    on a variable outside vars has no such count (it is not a set of
//    assignments of vars): they throw std::invalid_argument, and
//    f.exists(others) is the count most callers then want.
//  - pick_one(f, vars) gives a value to every variable of vars, from the
//    root down, such that some values of the variables outside vars make f
//    true (a satisfying assignment of f, shown on vars only); variables f
//    leaves free are false.  Nothing for the constant false.
//  - path_count counts the paths from the root to true in the diagram
//    without complement edges, the figure other packages report: every
//    path of this diagram whose marks leave true counts once.
#ifndef VORNA_COUNT_HPP
#define VORNA_COUNT_HPP

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "vorna/apply.hpp"
#include "vorna/handle.hpp"
#include "vorna/session.hpp"

namespace vorna {
namespace detail {

// f implies g, memoised in the operation cache (a constant result stands
// for the answer).  Stops at the first pair of cofactors where f holds and
// g does not.
class Implication {
public:
    Implication() : cache_(state->cache()) {}

    bool leq(Vorna_Edge f, Vorna_Edge g) {
        if (isFalse(f) || isTrue(g) || sameEdge(f, g)) return true;
        if (isTrue(f) || isFalse(g) || f.node == g.node) return false;  // f = ~g here is not false
        if (f.mark != 0 && g.mark != 0) {  // f <= g is ~g <= ~f
            const Vorna_Edge nf = negate(g);
            g = negate(f);
            f = nf;
        }
        Vorna_Edge r;
        if (cache_.find(kOpLeq, edgeKey(f), edgeKey(g), 0, 0, r)) return isTrue(r);
        const int v = orderOf(f.node) <= orderOf(g.node) ? f.node->v : g.node->v;
        const bool holds = leq(cofactor(f, v, false), cofactor(g, v, false)) &&
                           leq(cofactor(f, v, true), cofactor(g, v, true));
        cache_.store(kOpLeq, edgeKey(f), edgeKey(g), 0, 0, holds ? vorna_termTrue : vorna_termFalse);
        return holds;
    }

private:
    static Vorna_Edge cofactor(Vorna_Edge e, int v, bool value) {
        if (e.node->v != v) return e;
        return value ? thenOf(e) : elseOf(e);
    }

    OpCache &cache_;
};

// Exact unsigned numbers in decimal limbs of nine digits, little end
// first, so that printing them needs no division.
class Decimal {
public:
    explicit Decimal(std::uint32_t small = 0) {
        if (small != 0) limbs_.push_back(small);  // below 10^9
    }

    Decimal &operator+=(const Decimal &o) {
        if (o.limbs_.size() > limbs_.size()) limbs_.resize(o.limbs_.size(), 0);
        std::uint32_t carry = 0;
        for (std::size_t i = 0; i < limbs_.size(); ++i) {
            const std::uint32_t sum = limbs_[i] + (i < o.limbs_.size() ? o.limbs_[i] : 0) + carry;
            carry = sum >= kBase ? 1 : 0;
            limbs_[i] = sum - carry * kBase;
        }
        if (carry != 0) limbs_.push_back(carry);
        return *this;
    }

    // This number times 2^k, at most 29 doublings per pass.
    Decimal times2pow(int k) const {
        Decimal d = *this;
        while (k > 0 && !d.limbs_.empty()) {
            const int s = std::min(k, 29);
            std::uint64_t carry = 0;
            for (std::uint32_t &limb : d.limbs_) {
                const std::uint64_t x = (std::uint64_t(limb) << s) + carry;
                limb = static_cast<std::uint32_t>(x % kBase);
                carry = x / kBase;
            }
            for (; carry != 0; carry /= kBase) d.limbs_.push_back(static_cast<std::uint32_t>(carry % kBase));
            k -= s;
        }
        return d;
    }

    std::string str() const {
        if (limbs_.empty()) return "0";
        std::string out = std::to_string(limbs_.back());
        for (std::size_t i = limbs_.size() - 1; i-- > 0;) {
            const std::string digits = std::to_string(limbs_[i]);
            out.append(9 - digits.size(), '0').append(digits);
        }
        return out;
    }

private:
    static constexpr std::uint32_t kBase = 1000000000u;
    std::vector<std::uint32_t> limbs_;  // empty for zero
};

inline double times2pow(double x, int k) { return std::ldexp(x, k); }
inline Decimal times2pow(const Decimal &x, int k) { return x.times2pow(k); }

// Counts over a diagram, in doubles or exactly: with ranks, the satisfying
// assignments of a set of variables (a node at rank r counts over the set's
// variables from rank r on, and an edge that skips set variables doubles
// its count for each); without, the paths to true.  Both polarities of
// every node are counted, each a sum of non-negative terms, so that a
// complemented edge never costs a subtraction.
template <class Number>
class Counter {
public:
    // rankOf: by variable index, the rank in the set from the root down, -1
    // outside it; empty for path counts.
    Counter(std::vector<int> rankOf, int setSize, const char *what)
        : rankOf_(std::move(rankOf)), size_(setSize), what_(what) {
        counts_.push_back(Counts{Number(0), Number(1)});  // slot 0: the terminal node, true
    }

    Number edge(Vorna_Edge e) {
        const Counts &c = counts_[node(e.node)];
        return times2pow(e.mark != 0 ? c.no : c.yes, rank(e.node));
    }

private:
    struct Counts {
        Number no, yes;  // assignments (or paths) that make the node's function false, true
    };

    int rank(const Vorna_Node *n) const {
        if (rankOf_.empty()) return 0;
        if (n == terminal()) return size_;
        const int r = rankOf_[static_cast<std::size_t>(n->v)];
        if (r < 0) throw std::invalid_argument(message(what_, "the function depends on a variable outside the set"));
        return r;
    }
    int gap(const Vorna_Node *from, const Vorna_Node *to) const {
        return rankOf_.empty() ? 0 : rank(to) - rank(from) - 1;
    }

    std::size_t node(const Vorna_Node *n) {
        if (n == terminal()) return 0;
        if (const std::size_t *hit = memo_.find(nodeKey(n))) return *hit;
        const std::size_t lo = node(n->f.node), hi = node(n->t.node);
        const int gapLo = gap(n, n->f.node), gapHi = gap(n, n->t.node);
        const bool m = n->f.mark != 0;
        Counts c{times2pow(m ? counts_[lo].yes : counts_[lo].no, gapLo),
                 times2pow(m ? counts_[lo].no : counts_[lo].yes, gapLo)};
        c.no += times2pow(counts_[hi].no, gapHi);
        c.yes += times2pow(counts_[hi].yes, gapHi);
        counts_.push_back(std::move(c));
        memo_.insert(nodeKey(n), counts_.size() - 1);
        return counts_.size() - 1;
    }

    std::vector<int> rankOf_;
    int size_;
    const char *what_;
    std::vector<Counts> counts_;
    Memo<std::size_t> memo_;
};

// Ranks of the set's variables, by variable index.
inline std::vector<int> ranksOf(const Cube &vars) {
    const std::vector<int> indices = vars.indices();
    std::vector<int> rankOf(static_cast<std::size_t>(vornaVariableTable.size), -1);
    for (std::size_t r = 0; r < indices.size(); ++r) rankOf[static_cast<std::size_t>(indices[r])] = static_cast<int>(r);
    return rankOf;
}

template <class Number>
Number countOverSet(const Bdd &f, const Cube &vars, const char *what) {
    const Vorna_Edge e = detail::edgeOf(f, what);
    Counter<Number> c(ranksOf(vars), static_cast<int>(vars.size()), what);
    return c.edge(e);
}

template <class Number>
Number countPaths(const Bdd &f, const char *what) {
    const Vorna_Edge e = detail::edgeOf(f, what);
    Counter<Number> c({}, 0, what);
    return c.edge(e);
}

}  // namespace detail

// f implies g (f <= g, f & ~g is false), decided without building f & ~g;
// the answers for pairs of cofactors are kept across calls.
inline bool leq(const Bdd &f, const Bdd &g) {
    const Vorna_Edge a = detail::edgeOf(f, "leq"), b = detail::edgeOf(g, "leq");
    detail::Implication i;
    return i.leq(a, b);
}

// The number of paths from the root to true, as a double (exact up to
// 2^53), and as exact decimal digits.
inline double path_count(const Bdd &f) { return detail::countPaths<double>(f, "path_count"); }
inline std::string path_count_exact(const Bdd &f) {
    return detail::countPaths<detail::Decimal>(f, "path_count_exact").str();
}

// The number of assignments of the variables in vars that satisfy f, as a
// double (exact up to 2^53, inf beyond its range), and as exact decimal
// digits.  f must depend on variables of vars only.
inline double satcount(const Bdd &f, const Cube &vars) { return detail::countOverSet<double>(f, vars, "satcount"); }
inline std::string satcount_exact(const Bdd &f, const Cube &vars) {
    return detail::countOverSet<detail::Decimal>(f, vars, "satcount_exact").str();
}

// One assignment of the variables in vars, root first, that some values of
// the other variables extend to a satisfying assignment of f; nothing for
// the constant false.
inline std::optional<std::vector<Literal>> pick_one(const Bdd &f, const Cube &vars) {
    Vorna_Edge e = detail::edgeOf(f, "pick_one");
    detail::requireSession();
    if (detail::isFalse(e)) return std::nullopt;
    std::vector<char> valueOfId(static_cast<std::size_t>(detail::state->variableCount()), 0);
    while (!detail::isConstant(e)) {
        // Only the constant false has no satisfying path.
        const Vorna_Edge lo = detail::elseOf(e);
        if (!detail::isFalse(lo)) {
            e = lo;
        } else {
            valueOfId[static_cast<std::size_t>(detail::state->idOfIndex(e.node->v))] = 1;
            e = detail::thenOf(e);
        }
    }
    std::vector<Literal> out;
    for (const Bdd &var : vars.variables()) {
        const int id = detail::state->idOfIndex(detail::variableIndex(var, "pick_one"));
        out.push_back(Literal{var, valueOfId[static_cast<std::size_t>(id)] != 0});
    }
    return out;
}

}  // namespace vorna

#endif  // VORNA_COUNT_HPP
