// Milner's scheduler as a transition relation: n cyclers in a ring pass
// one token.  A cycler that holds the token and whose task has ended
// starts its task again and keeps the token; a cycler that keeps the token
// passes it to the next one; a running task may end at any time.  One
// transition happens at a time, the others keep their state.
//
// Per cycler i three state variables: c_i (the token is waiting at i),
// t_i (task i runs) and h_i (cycler i keeps the token after starting).
// Each has a next-state partner right below it, so the order from the root
// is c_0 c_0' t_0 t_0' h_0 h_0' c_1 c_1' ...  The initial state has the
// token waiting at cycler 0 and nothing else set.  The reachable states
// are n * 2^(n + 1): the token at one of 2n places (waiting or kept at one
// of the n cyclers), each task running or not.
//
// One template for every library: Value needs &, | and ^, and the caller
// gives negation.  Shared by the reach example, its test and the reach
// benchmark.
#ifndef VORNA_EXAMPLES_MILNER_HPP
#define VORNA_EXAMPLES_MILNER_HPP

#include <string>
#include <vector>

namespace vorna_examples {

// The names of the 6n variables in their order.
inline std::vector<std::string> milnerNames(int n) {
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i)
        for (const char *base : {"c", "t", "h"}) {
            names.push_back(base + std::to_string(i));
            names.push_back(base + std::to_string(i) + "'");
        }
    return names;
}

template <class Value>
struct Milner {
    std::vector<Value> current, next;  // c_i, t_i, h_i at 3i, 3i + 1, 3i + 2
    Value initial, relation;
};

// vars: the variables of milnerNames(n), in that order; one: the constant
// true; negate: Value -> Value.
template <class Value, class Negate>
Milner<Value> milner(int n, const std::vector<Value> &vars, const Value &one, const Negate &negate) {
    Milner<Value> m;
    for (std::size_t k = 0; k < vars.size(); k += 2) {
        m.current.push_back(vars[k]);
        m.next.push_back(vars[k + 1]);
    }
    const int state = 3 * n;
    // What one transition says about one state variable: its value now and
    // next (-1: either); the state variables it does not name keep theirs.
    struct Change {
        int var, now, then;
    };
    auto literal = [&](const Value &v, int value) { return value != 0 ? v : negate(v); };
    auto transition = [&](const std::vector<Change> &changes) {
        Value t = one;  // built from the bottom: every step adds a level above
        for (int k = state - 1; k >= 0; --k) {
            const Value &now = m.current[static_cast<std::size_t>(k)], &then = m.next[static_cast<std::size_t>(k)];
            Value factor = negate(now ^ then);  // kept
            for (const Change &c : changes)
                if (c.var == k) {
                    factor = one;
                    if (c.now >= 0) factor = factor & literal(now, c.now);
                    if (c.then >= 0) factor = factor & literal(then, c.then);
                }
            t = factor & t;
        }
        return t;
    };
    auto c = [](int i) { return 3 * i; };
    auto t = [](int i) { return 3 * i + 1; };
    auto h = [](int i) { return 3 * i + 2; };
    m.relation = negate(one);
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        const Value start = transition({{c(i), 1, 0}, {t(i), 0, 1}, {h(i), -1, 1}});
        const Value pass = transition({{h(i), 1, 0}, {c(j), -1, 1}});
        const Value end = transition({{t(i), 1, 0}});
        m.relation = m.relation | start | pass | end;
    }
    m.initial = one;
    for (int k = state - 1; k >= 0; --k) m.initial = literal(m.current[static_cast<std::size_t>(k)], k == 0 ? 1 : 0) & m.initial;
    return m;
}

}  // namespace vorna_examples

#endif
