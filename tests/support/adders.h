// The ripple-carry sum of two words of variables, built through the C++
// layer: the adder the sifting and ordering tests build in orders good and
// bad (bits 0 .. n-1 of the sum, then the carry out).
#ifndef VORNA_TEST_ADDERS_H
#define VORNA_TEST_ADDERS_H

#include <cstddef>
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

}  // namespace vorna_test

#endif
