// Satisfying counts of the N-queens problem against the known numbers of
// solutions: 92 for 8 queens (12 queens, 14200, is a scale test:
// tests/scale/test_scale.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "queens.hpp"
#include "vorna.hpp"

namespace {

using vorna_examples::queens;

// A placement is a solution when every row has exactly one queen and no two
// queens share a column or a diagonal.
bool isSolution(const std::vector<bool> &squares, int n) {
    std::vector<int> column(n, -1);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (squares[i * n + j]) {
                if (column[i] != -1) return false;
                column[i] = j;
            }
    for (int i = 0; i < n; ++i) {
        if (column[i] < 0) return false;
        for (int k = 0; k < i; ++k)
            if (column[k] == column[i] || column[k] - column[i] == k - i || column[k] - column[i] == i - k)
                return false;
    }
    return true;
}

TEST(CppQueens, SmallBoardsAgainstBruteForceCounts) {
    // The known numbers of solutions for n = 1 to 6; every cube is one of
    // them, checked square by square.
    const char *const known[] = {"1", "0", "0", "2", "10", "4"};
    for (int n = 1; n <= 6; ++n) {
        vorna::Session s;
        const vorna::Bdd board = queens(s, n);
        EXPECT_EQ(board.satcount_exact(n * n), known[n - 1]) << n;
        int cubes = 0;
        board.for_each_cube([&](const std::vector<vorna::Literal> &c) {
            ++cubes;
            std::vector<bool> squares(n * n, false);
            for (const vorna::Literal &l : c) squares[l.var.level()] = l.value;
            EXPECT_TRUE(isSolution(squares, n));
        });
        EXPECT_EQ(std::to_string(cubes), known[n - 1]) << n;  // each solution fixes every square
    }
}

TEST(CppQueens, EightQueens) {
    vorna::Session s;
    const vorna::Bdd board = queens(s, 8);
    EXPECT_EQ(board.satcount_exact(64), "92");
    EXPECT_EQ(board.satcount(64), 92.0);
    const auto one = board.pick_one(64);
    ASSERT_TRUE(one.has_value());
    EXPECT_TRUE(isSolution(*one, 8));
}

}  // namespace
