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

#include "queens.hpp"
#include "vorna.hpp"

namespace {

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

    vorna::Session s;
    const auto start = std::chrono::steady_clock::now();
    const vorna::Bdd board = vorna_examples::queens(s, n);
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
