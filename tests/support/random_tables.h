// Random Boolean functions for the tests of the C++ layer's operations:
// drawn as truth tables (the oracle's form) and turned into diagrams by
// Shannon expansion with vorna::ite alone, so that a test of an operation
// starts from a function the operation under test did not build (their
// tables are read back with truth_table.h's tableOver).
#ifndef VORNA_TESTS_RANDOM_TABLES_H
#define VORNA_TESTS_RANDOM_TABLES_H

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "truth_table.h"
#include "vorna.hpp"

namespace vorna_test {

// A table whose rows are true with probability `density`; 0 and 1 give the
// constants.
inline TruthTable randomTable(std::mt19937 &rng, int nvars, double density = 0.5) {
    std::bernoulli_distribution row(density);
    TruthTable t(nvars);
    for (std::size_t a = 0; a < t.rows(); ++a) t.set(a, row(rng));
    return t;
}

// A density for the next random table: mostly near a half, sometimes
// sparse or dense, so that small and constant functions occur too.
inline double randomDensity(std::mt19937 &rng) {
    static const double densities[] = {0.5, 0.5, 0.5, 0.2, 0.8, 0.05, 0.95, 0.0, 1.0};
    return densities[rng() % (sizeof densities / sizeof densities[0])];
}

// The function of the table, where x[p] is the variable of position p of
// the table (of bit p of a row).
inline vorna::Bdd fromTable(const TruthTable &t, const std::vector<vorna::Bdd> &x, int p = 0, std::size_t row = 0) {
    if (p == t.vars()) return t[row] ? x[0] | ~x[0] : x[0] & ~x[0];
    const vorna::Bdd hi = fromTable(t, x, p + 1, row | (std::size_t(1) << p));
    const vorna::Bdd lo = fromTable(t, x, p + 1, row);
    return vorna::ite(x[static_cast<std::size_t>(p)], hi, lo);
}

}  // namespace vorna_test

#endif
