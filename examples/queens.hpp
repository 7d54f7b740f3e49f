// The N-queens problem as one Boolean function: one variable per square,
// row by row, true exactly for the placements of N queens that attack no
// other.  Shared by the queens example and the tests of the C++ layer.
#ifndef VORNA_EXAMPLES_QUEENS_HPP
#define VORNA_EXAMPLES_QUEENS_HPP

#include <string>
#include <vector>

#include "vorna.hpp"

namespace vorna_examples {

// Rows from the last to the first: row i holds a queen, and a queen on
// (i, j) excludes the squares after it in its row and in the rows below it
// on its column and diagonals.  Each pair of squares is excluded once, and
// the product so far only speaks of rows i to n - 1, so it stays as small as
// the set of partial solutions.  The partial products no handle holds any
// more are reclaimed by the session when storage runs low.
inline vorna::Bdd queens(vorna::Session &s, int n) {
    std::vector<std::vector<vorna::Bdd>> x(n, std::vector<vorna::Bdd>(n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) x[i][j] = s.var(std::string("x") + std::to_string(i) + "_" + std::to_string(j));

    vorna::Bdd board = s.one();
    for (int i = n - 1; i >= 0; --i) {
        vorna::Bdd row = s.zero();
        for (int j = 0; j < n; ++j) row |= x[i][j];
        for (int j = 0; j < n; ++j) {
            vorna::Bdd free = s.one();
            for (int l = j + 1; l < n; ++l) free &= ~x[i][l];
            for (int k = i + 1; k < n; ++k) {
                const int d = k - i;
                free &= ~x[k][j];
                if (j + d < n) free &= ~x[k][j + d];
                if (j - d >= 0) free &= ~x[k][j - d];
            }
            row &= vorna::implies(x[i][j], free);
        }
        board &= row;
    }
    return board;
}

}  // namespace vorna_examples

#endif
