// vorna.hpp - the C++ layer over the vorna C interface.
//
// Header-only, C++17 or later, built on the exported functions and records
// of vorna.h alone: it adds no symbol to libvorna.so.1.  This is the one
// header to include; the pieces live in include/vorna/.
//
//  - vorna::Session starts the library and manages its memory: handles
//    keep their functions, generations start when node storage runs low,
//    the tables grow with the live diagrams, and one session is live at a
//    time (vorna/session.hpp).
//  - vorna::Bdd is a handle to one Boolean function with the operators
//    ~ & | ^ - == != (vorna/handle.hpp, vorna/apply.hpp).
//  - Operations the C interface lacks: quantification over sets of
//    variables and the relational product, memoised across calls; support,
//    eval, satisfying counts, picking and the enumeration of cubes
//    (vorna/ops.hpp).
//  - to_dot writes diagrams for Graphviz (vorna/dot.hpp).
//  - Renaming, vector composition, cubes of literals and cofactors by them,
//    the care-set simplifications constrain and restrict
//    (vorna/transform.hpp); image and preimage steps (vorna/image.hpp);
//    implication, path counts, counts and picks over a set of variables
//    (vorna/count.hpp); saving and loading diagrams (vorna/io.hpp).
//
// Errors of use throw: std::logic_error for an empty Bdd or one of an ended
// session, std::invalid_argument for bad arguments, vorna::memory_limit_error
// when the memory limit is reached.  Nothing the layer hands down reaches
// the library's own fatal checks.  See docs/cpp.md.
#ifndef VORNA_HPP
#define VORNA_HPP

#if __cplusplus < 201703L
// Stops here, with one message, rather than deep inside std::optional.
#error "vorna.hpp needs C++17 or later: compile with -std=c++17 (the CMake target vorna::vorna asks for it)"
#else

#include "vorna.h"
#include "vorna/apply.hpp"
#include "vorna/count.hpp"
#include "vorna/detail.hpp"
#include "vorna/dot.hpp"
#include "vorna/handle.hpp"
#include "vorna/image.hpp"
#include "vorna/io.hpp"
#include "vorna/ops.hpp"
#include "vorna/raw.hpp"
#include "vorna/session.hpp"
#include "vorna/transform.hpp"

namespace std {
template <>
struct hash<vorna::Bdd> {
    std::size_t operator()(const vorna::Bdd &b) const {
        return b.hash();
    }
};
}  // namespace std

#endif  // C++17
#endif  // VORNA_HPP
