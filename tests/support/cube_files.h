// Many functions with an oracle that costs nothing to keep: random cubes
// (conjunctions of literals over distinct variables), for the tests of
// files and of scale.  A cube's function is known from its literals alone:
// it holds at an assignment exactly when every literal does.
#ifndef VORNA_TESTS_CUBE_FILES_H
#define VORNA_TESTS_CUBE_FILES_H

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "vorna.hpp"

namespace vorna_test {

struct CubeLiteral {
    int var;  // the variable "v<var>"
    bool value;
};
using CubeLiterals = std::vector<CubeLiteral>;

inline std::string cubeVariable(int i) { return "v" + std::to_string(i); }

// `count` cubes of `length` literals each over the variables v0 .. v<vars-1>,
// drawn from the seed.
inline std::vector<CubeLiterals> randomCubes(unsigned seed, std::size_t count, int vars, int length) {
    std::mt19937 rng(seed);
    std::vector<int> pool(static_cast<std::size_t>(vars));
    for (int i = 0; i < vars; ++i) pool[static_cast<std::size_t>(i)] = i;
    std::vector<CubeLiterals> cubes(count);
    for (CubeLiterals &c : cubes) {
        for (int k = 0; k < length; ++k) {
            const std::size_t j = static_cast<std::size_t>(k) + rng() % (pool.size() - static_cast<std::size_t>(k));
            std::swap(pool[static_cast<std::size_t>(k)], pool[j]);
            c.push_back(CubeLiteral{pool[static_cast<std::size_t>(k)], (rng() & 1u) != 0});
        }
    }
    return cubes;
}

// The variables v0 .. v<vars-1> of the live session, made in that order
// where missing.
inline std::vector<vorna::Bdd> cubeVariables(vorna::Session &s, int vars) {
    std::vector<vorna::Bdd> x;
    for (int i = 0; i < vars; ++i) x.push_back(s.var(cubeVariable(i)));
    return x;
}

inline vorna::Bdd cubeOf(const CubeLiterals &c, const std::vector<vorna::Bdd> &x) {
    std::vector<vorna::Literal> literals;
    for (const CubeLiteral &l : c) literals.push_back(vorna::Literal{x[static_cast<std::size_t>(l.var)], l.value});
    return vorna::cube(literals);
}

// Checks f against the cube at two assignments drawn from the seed: one
// that meets every literal (f holds) and the same with one literal turned
// (f fails).  Values go by the session's positions, read by name.
class CubeChecker {
public:
    CubeChecker(vorna::Session &s, int vars) : position_(static_cast<std::size_t>(vars), -1) {
        const std::vector<std::string> names = s.var_names();
        for (std::size_t p = 0; p < names.size(); ++p)
            for (int i = 0; i < vars; ++i)
                if (names[p] == cubeVariable(i)) position_[static_cast<std::size_t>(i)] = static_cast<int>(p);
        width_ = names.size();
    }

    bool holds(const vorna::Bdd &f, const CubeLiterals &c, unsigned seed) const {
        std::mt19937 rng(seed);
        std::vector<bool> values(width_);
        for (std::size_t p = 0; p < width_; ++p) values[p] = (rng() & 1u) != 0;
        for (const CubeLiteral &l : c) values[at(l.var)] = l.value;
        if (!f.eval(values)) return false;
        const CubeLiteral &turned = c[rng() % c.size()];
        values[at(turned.var)] = !turned.value;
        return !f.eval(values);
    }

private:
    std::size_t at(int var) const { return static_cast<std::size_t>(position_[static_cast<std::size_t>(var)]); }

    std::vector<int> position_;  // by variable number
    std::size_t width_ = 0;
};

}  // namespace vorna_test

#endif
