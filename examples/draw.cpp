// draw: pictures of small diagrams.
//
// Writes NAME.dot into the output folder and, when Graphviz's dot program is
// installed, NAME.svg and NAME.png made from it.  The diagrams:
//   full_adder  the carry (the majority of x, y, z) and the sum (x ^ y ^ z)
//               of a full adder, drawn together: they share the node of z
//   majority    the majority of x, y and z alone
//   queens4     the 4-queens problem, one variable per square
//
// usage: draw [full_adder|majority|queens4] [--out DIR]
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "vorna.hpp"

extern char **environ;

namespace {

using Roots = std::vector<std::pair<std::string, vorna::Bdd>>;

vorna::Bdd majority(const vorna::Bdd &x, const vorna::Bdd &y, const vorna::Bdd &z) {
    return (x & y) | (x & z) | (y & z);
}

Roots fullAdder(vorna::Session &s) {
    const vorna::Bdd x = s.var("x"), y = s.var("y"), z = s.var("z");
    return {{"carry", majority(x, y, z)}, {"sum", x ^ y ^ z}};
}

Roots majorityOnly(vorna::Session &s) {
    const vorna::Bdd x = s.var("x"), y = s.var("y"), z = s.var("z");
    return {{"majority", majority(x, y, z)}};
}

Roots queens4(vorna::Session &s) {
    const int n = 4;
    std::vector<std::vector<vorna::Bdd>> q(n, std::vector<vorna::Bdd>(n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) q[i][j] = s.var(std::string("q") + std::to_string(i) + std::to_string(j));
    vorna::Bdd board = s.one();
    for (int i = 0; i < n; ++i) {
        vorna::Bdd row = s.zero();
        for (int j = 0; j < n; ++j) row |= q[i][j];
        board &= row;
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k)
                for (int l = 0; l < n; ++l) {
                    const bool attacks = (k != i || l != j) &&
                                         (k == i || l == j || k - i == l - j || k - i == j - l);
                    if (attacks) board &= ~(q[i][j] & q[k][l]);
                }
    }
    return {{"4-queens", board}};
}

// Runs dot without a shell; false when it cannot be started or fails.
bool runDot(const std::string &format, const std::string &in, const std::string &out) {
    std::vector<std::string> args = {"dot", "-T" + format, in, "-o", out};
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, "dot", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int usage() {
    std::cerr << "usage: draw [full_adder|majority|queens4] [--out DIR]\n";
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    std::string name = "full_adder", dir = ".";
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--out" && a + 1 < argc) dir = argv[++a];
        else if (arg == "full_adder" || arg == "majority" || arg == "queens4") name = arg;
        else return usage();
    }

    vorna::Session s;
    const Roots roots = name == "full_adder" ? fullAdder(s) : name == "majority" ? majorityOnly(s) : queens4(s);

    const std::string base = dir + "/" + name;
    {
        std::ofstream out(base + ".dot");
        vorna::to_dot(out, roots, {name, true});
        if (!out) {
            std::cerr << "draw: cannot write " << base << ".dot\n";
            return 1;
        }
    }
    std::cout << "wrote " << base << ".dot";
    for (const char *format : {"svg", "png"}) {
        if (!runDot(format, base + ".dot", base + "." + format)) {
            std::cout << "\n(no " << format << ": Graphviz's dot is not installed or failed)\n";
            return 0;
        }
        std::cout << ", " << base << "." << format;
    }
    std::cout << "\n";
    return 0;
}
