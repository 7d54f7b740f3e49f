// Automatic reordering over many variables: a conjunction and a parity of
// n variables, each one node a level in every order, built with
// Options::reordering on.  Sifting cannot shrink them, and a sift that
// moves every variable through every level makes n^2 swaps; the session's
// sifts must be bounded by their cost, so that the build ends after work
// that grows with n, not n^2: the statistics' count of swaps is checked
// against that, and the functions against their definitions.  Shared by
// tests/test_cpp_reorder_many.cpp (100,000 variables) and, in the scale
// program, tests/scale/test_reorder_many.cpp (400,000).
#ifndef VORNA_TESTS_MANY_VARIABLES_H
#define VORNA_TESTS_MANY_VARIABLES_H

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "vorna.hpp"

namespace vorna_test {

// Swaps of adjacent levels allowed per variable, over every sift of the
// build: a few hundred, against the n per variable and sift of sifting
// each variable through every level.
constexpr long kSwapsPerVariable = 256;

inline void expectManyVariablesEnd(int n) {
    vorna::Options o;
    o.reordering = true;
    vorna::Session s(o);
    std::vector<vorna::Bdd> x;
    for (int i = 0; i < n; ++i) x.push_back(s.var("x" + std::to_string(i)));
    // From the last variable up, so that every step makes one node at the
    // top (the other way round every step walks down the whole chain).
    vorna::Bdd all = s.one(), odd = s.zero();
    for (std::size_t i = x.size(); i-- > 0;) {
        all = x[i] & all;
        odd = x[i] ^ odd;
    }

    EXPECT_EQ(all.node_count(), n + 1);
    EXPECT_EQ(odd.node_count(), n + 1);
    std::mt19937 rng(static_cast<unsigned>(n));
    std::vector<bool> values(static_cast<std::size_t>(n), true);
    EXPECT_TRUE(all.eval(values));
    EXPECT_EQ(odd.eval(values), n % 2 == 1);
    for (int trial = 0; trial < 20; ++trial) {
        bool every = true, parity = false;
        const bool dense = trial % 2 == 0;  // all but a few true, or random
        for (std::size_t i = 0; i < values.size(); ++i) {
            const bool v = dense ? rng() % 4096 != 0 : rng() % 2 == 0;
            values[static_cast<std::size_t>(s.position(x[i]))] = v;
            every = every && v;
            parity = parity != v;
        }
        ASSERT_EQ(all.eval(values), every) << trial;
        ASSERT_EQ(odd.eval(values), parity) << trial;
    }

    const vorna::SessionStatistics st = s.statistics();
    EXPECT_GE(st.reorderings, 1) << "no sift ran";
    EXPECT_LE(st.reorder_swaps, kSwapsPerVariable * n)
        << st.reorderings << " sifts of " << n << " variables made " << st.reorder_swaps << " swaps";
}

}  // namespace vorna_test

#endif
