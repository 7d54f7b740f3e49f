// The ripple-carry sum of two words of variables, built through the C++
// layer: the adder the sifting and ordering tests build in orders good and
// bad (bits 0 .. n-1 of the sum, then the carry out), and the assignments
// its checks evaluate it at.
#ifndef VORNA_TEST_ADDERS_H
#define VORNA_TEST_ADDERS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vorna.hpp"

namespace vorna_test {

inline std::vector<vorna::Bdd> adder(vorna::Session &s, const std::vector<vorna::Bdd> &a,
                                     const std::vector<vorna::Bdd> &b) {
    std::vector<vorna::Bdd> out;
    vorna::Bdd carry = s.zero();
    for (std::size_t i = 0; i < a.size(); ++i) {
        out.push_back(a[i] ^ b[i] ^ carry);
        carry = (a[i] & b[i]) | (carry & (a[i] ^ b[i]));
    }
    out.push_back(carry);
    return out;
}

// The values by position in s's order of an assignment that gives a the
// number x and b the number y (bit i to a[i] and b[i]), every other
// variable false: the argument eval takes.
inline std::vector<bool> adderValues(const vorna::Session &s, const std::vector<vorna::Bdd> &a,
                                     const std::vector<vorna::Bdd> &b, std::uint64_t x, std::uint64_t y) {
    std::vector<bool> values(static_cast<std::size_t>(s.var_count()), false);
    for (std::size_t i = 0; i < a.size(); ++i) {
        values[static_cast<std::size_t>(s.position(a[i]))] = (x >> i & 1) != 0;
        values[static_cast<std::size_t>(s.position(b[i]))] = (y >> i & 1) != 0;
    }
    return values;
}

}  // namespace vorna_test

#endif
