// The reach example: the reachable states of Milner's scheduler against
// the closed form n * 2^(n + 1), and for small rings against an explicit
// search of the scheduler's rules, state by state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "reach.hpp"
#include "vorna.hpp"

namespace {

// A state as 3n bits: c_i at 3i, t_i at 3i + 1, h_i at 3i + 2.
using State = std::uint32_t;

std::set<State> searchExplicitly(int n) {
    auto bit = [](int k) { return State(1) << k; };
    std::set<State> seen = {bit(0)};
    std::vector<State> todo = {bit(0)};
    while (!todo.empty()) {
        const State s = todo.back();
        todo.pop_back();
        std::vector<State> successors;
        for (int i = 0; i < n; ++i) {
            const int c = 3 * i, t = 3 * i + 1, h = 3 * i + 2, cNext = 3 * ((i + 1) % n);
            if ((s & bit(c)) && !(s & bit(t))) successors.push_back((s & ~bit(c)) | bit(t) | bit(h));  // start
            if (s & bit(h)) successors.push_back((s & ~bit(h)) | bit(cNext));                          // pass
            if (s & bit(t)) successors.push_back(s & ~bit(t));                                         // end
        }
        for (State next : successors)
            if (seen.insert(next).second) todo.push_back(next);
    }
    return seen;
}

TEST(CppReach, MilnersSchedulerReachesTheClosedForm) {
    for (int n : {1, 2, 3, 5, 8, 20, 40}) {
        vorna::Session s;
        const vorna_examples::Reached r = vorna_examples::reachMilner(s, n);
        const unsigned long long expected = static_cast<unsigned long long>(n) << (n + 1);
        EXPECT_EQ(vorna::satcount_exact(r.states, r.current), std::to_string(expected)) << n << " cyclers";
        EXPECT_EQ(vorna::satcount(r.states, r.current), std::ldexp(double(n), n + 1));
    }
}

TEST(CppReach, TheReachableSetIsThatOfTheRules) {
    for (int n = 1; n <= 4; ++n) {
        vorna::Session s;
        const vorna_examples::Reached r = vorna_examples::reachMilner(s, n);
        const std::set<State> expected = searchExplicitly(n);
        const std::vector<vorna::Bdd> current = r.current.variables();
        for (State st = 0; st < (State(1) << (3 * n)); ++st) {
            std::vector<vorna::Literal> assignment;
            for (int k = 0; k < 3 * n; ++k) assignment.push_back({current[static_cast<std::size_t>(k)], ((st >> k) & 1) != 0});
            ASSERT_EQ(vorna::cofactor(r.states, assignment).is_one(), expected.count(st) == 1)
                << n << " cyclers, state " << st;
        }
    }
}

}  // namespace
