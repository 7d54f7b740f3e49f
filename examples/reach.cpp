// reach [N] - the reachable states of Milner's scheduler with N cyclers
// (default 64), found by image steps until a fixed point (see milner.hpp
// and reach.hpp); prints their number, exactly, beside the model's closed
// form N * 2^(N + 1), with the steps, the nodes and the time.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>

#include "reach.hpp"
#include "vorna.hpp"

int main(int argc, char **argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 64;
    if (argc > 2 || n < 1) {
        std::cerr << "usage: reach [N]   (N >= 1 cyclers, default 64)\n";
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    vorna::Session s;
    const vorna_examples::Reached r = vorna_examples::reachMilner(s, n);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // n * 2^(n + 1) is a double without rounding up to far beyond the
    // sizes within reach.
    const bool closed = vorna::satcount(r.states, r.current) == std::ldexp(double(n), n + 1);
    std::cout << "cyclers: " << n << "\n"
              << "reachable states: " << vorna::satcount_exact(r.states, r.current) << "\n"
              << "equal to the closed form n * 2^(n + 1): " << (closed ? "yes" : "no") << "\n"
              << "image steps: " << r.steps << "\n"
              << "nodes: relation " << r.relation_nodes << ", reachable states " << r.states.node_count() << "\n"
              << "seconds: " << seconds << "\n";
    return closed ? 0 : 1;
}
