// queens: the N-queens problem as one Boolean function.
//
// One variable per square, row by row; the function is true exactly for
// the placements of N queens that attack no other.  The program prints the
// number of solutions (satcount_exact over the N*N variables), the size of
// the diagram, the time taken and the first solution.
//
// usage: queens [N] [--dot FILE]     (N defaults to 8)
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "vorna.hpp"

namespace {

// Rows from the last to the first: row i holds a queen, and a queen on
// (i, j) excludes the squares after it in its row and in the rows below it
// on its column and diagonals.  Each pair of squares is excluded once, and
// the product so far only speaks of rows i to n - 1, so it stays as small as
// the set of partial solutions.  It is kept across generations; the
// collector reclaims the partial products.
vorna::Bdd queens(vorna::Session &s, int n) {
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
        s.new_generation(board);
    }
    return board;
}

int usage() {
    std::cerr << "usage: queens [N] [--dot FILE]\n";
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    int n = 8;
    std::string dotFile;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--dot" && a + 1 < argc) {
            dotFile = argv[++a];
        } else if (!arg.empty() && arg.find_first_not_of("0123456789") == std::string::npos) {
            n = std::atoi(arg.c_str());
        } else {
            return usage();
        }
    }
    if (n < 1 || n > 16) {
        std::cerr << "queens: N must lie between 1 and 16\n";
        return 2;
    }

    vorna::Options options;
    options.block_size = n >= 11 ? 1000003 : 100003;
    options.ite_cache_size = n >= 11 ? 4000037 : 1000003;
    vorna::Session s(options);
    const auto start = std::chrono::steady_clock::now();
    const vorna::Bdd board = queens(s, n);
    const std::string solutions = board.satcount_exact(n * n);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::cout << n << "-queens: " << solutions << " solutions, " << board.node_count() << " nodes, "
              << seconds << " s\n";
    if (const auto one = board.pick_one(n * n)) {
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) std::cout << ((*one)[i * n + j] ? " Q" : " .");
            std::cout << "\n";
        }
    }
    if (!dotFile.empty()) {
        std::ofstream out(dotFile);
        vorna::to_dot(out, board, std::to_string(n) + "-queens", {"queens", true});
        if (!out) {
            std::cerr << "queens: cannot write " << dotFile << "\n";
            return 1;
        }
    }
    return 0;
}
