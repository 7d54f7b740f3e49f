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
#include "vorna/ops.hpp"
#include "vorna/session.hpp"
#include "vorna/walk.hpp"

namespace vorna {
namespace detail {

// f implies g, memoised in the operation cache (a constant result stands
// for the answer).  Stops at the first pair of cofactors where f holds and
// g does not.
class Implication {
public:
    explicit Implication(State &st) : st_(st), s_(st.store()), cache_(st.cache()) {}

    bool leq(Edge f, Edge g) {
        if (f == kFalse || g == kTrue || f == g) return true;
        if (f == kTrue || g == kFalse || (f ^ g) == 1u) return false;  // f = ~g here is not false
        if (isComplemented(f) && isComplemented(g)) {  // f <= g is ~g <= ~f
            const Edge nf = negate(g);
            g = negate(f);
            f = nf;
        }
        Edge r;
        if (cache_.find(f, g, kLeq, r)) return r == kTrue;
        return (st_.deep() ? st_.deeper([&] { return leqMiss(f, g); }) : leqMiss(f, g)) == kTrue;
    }

private:
    static constexpr std::uint32_t kLeq = tag(kOpLeq);

    Edge leqMiss(Edge f, Edge g) {
        st_.tick();
        const std::uint32_t top = std::min(s_.level(f), s_.level(g));
        Edge f0, f1, g0, g1;
        cofactorsAt(s_, f, top, f0, f1);
        cofactorsAt(s_, g, top, g0, g1);
        const bool holds = leq(f0, g0) && leq(f1, g1);
        const Edge r = holds ? kTrue : kFalse;
        cache_.store(f, g, kLeq, r);
        return r;
    }

    State &st_;
    Store &s_;
    OpCache &cache_;
};

// Ranks of the set's variables, by variable number: -1 outside the set.
inline std::vector<long> ranksOf(const State &st, const Cube &vars, const char *what) {
    std::vector<long> rankOf(st.vars() + 1, -1);
    if (vars.empty()) return rankOf;
    if (Access::home(Access::anchor(vars)) != &st) {
        (void)Access::edge(Access::anchor(vars), what);
        throw std::invalid_argument(message(what, "a cube of another session"));
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> byLevel;  // (level, variable)
    for (int id : vars.ids()) {
        const auto v = static_cast<std::uint32_t>(id) + 1;
        byLevel.emplace_back(st.store().levelOfVar(v), v);
    }
    std::sort(byLevel.begin(), byLevel.end());
    for (std::size_t r = 0; r < byLevel.size(); ++r) rankOf[byLevel[r].second] = static_cast<long>(r);
    return rankOf;
}

template <class Number>
Number countOverSet(const Bdd &f, const Cube &vars, const char *what) {
    State &st = stateOf(f, what);
    const std::vector<long> rankOf = ranksOf(st, vars, what);
    const auto size = static_cast<std::uint32_t>(vars.size());
    const Store &s = st.store();
    return countEdge<Number>(
        st, Access::edge(f, what),
        [&](std::uint32_t index) -> std::uint32_t {
            if (index == 0) return size;
            const long r = rankOf[s.record(index).var];
            if (r < 0) throw std::invalid_argument(message(what, "the function depends on a variable outside the set"));
            return static_cast<std::uint32_t>(r);
        },
        true, what);
}

template <class Number>
Number countPaths(const Bdd &f, const char *what) {
    State &st = stateOf(f, what);
    return countEdge<Number>(st, Access::edge(f, what), [](std::uint32_t) { return std::uint32_t{0}; }, false, what);
}

}  // namespace detail

// f implies g (f <= g, f & ~g is false), decided without building f & ~g;
// the answers for pairs of cofactors are kept across calls.
inline bool leq(const Bdd &f, const Bdd &g) {
    detail::State &st = detail::stateOf(f, g, "leq");
    const detail::Edge a = detail::Access::edge(f, "leq"), b = detail::Access::edge(g, "leq");
    return st.run("leq", [&] { return detail::Implication(st).leq(a, b) ? detail::kTrue : detail::kFalse; }) ==
           detail::kTrue;
}

// The number of paths from the root to true, as a double (exact up to
// 2^53), and as exact decimal digits.
inline double path_count(const Bdd &f) { return detail::countPaths<double>(f, "path_count"); }
inline std::string path_count_exact(const Bdd &f) {
    return detail::countPaths<detail::BigNat>(f, "path_count_exact").decimal();
}

// The number of assignments of the variables in vars that satisfy f, as a
// double (exact up to 2^53, inf beyond its range), and as exact decimal
// digits.  f must depend on variables of vars only.
inline double satcount(const Bdd &f, const Cube &vars) { return detail::countOverSet<double>(f, vars, "satcount"); }
inline std::string satcount_exact(const Bdd &f, const Cube &vars) {
    return detail::countOverSet<detail::BigNat>(f, vars, "satcount_exact").decimal();
}

// One assignment of the variables in vars, root first, that some values of
// the other variables extend to a satisfying assignment of f; nothing for
// the constant false.
inline std::optional<std::vector<Literal>> pick_one(const Bdd &f, const Cube &vars) {
    detail::State &st = detail::stateOf(f, "pick_one");
    (void)detail::ranksOf(st, vars, "pick_one");
    const detail::Store &s = st.store();
    detail::Edge e = detail::Access::edge(f, "pick_one");
    if (e == detail::kFalse) return std::nullopt;
    std::vector<char> value(st.vars() + 1, 0);
    while (!detail::isConstant(e)) {
        // Only the constant false has no satisfying path.
        const detail::Edge lo = s.lo(e);
        if (lo != detail::kFalse) {
            e = lo;
        } else {
            value[s.var(e)] = 1;
            e = s.hi(e);
        }
    }
    std::vector<Literal> out;
    for (const Bdd &var : vars.variables()) out.push_back(Literal{var, value[detail::variableOf(st, var, "pick_one")] != 0});
    return out;
}

}  // namespace vorna

#endif  // VORNA_COUNT_HPP
