// vorna.hpp - the C++ layer: Boolean functions as reduced ordered binary
// decision diagrams with complement edges, in sessions of their own.
//
// Header-only, C++17 or later.  This is the one header to include; the
// pieces live in include/vorna/ (docs/internals.md has the map).
//
//  - vorna::Session keeps diagrams in a store of its own (20-byte nodes, a
//    unique table per variable, an operation cache) and manages its
//    memory: handles keep their functions, dead nodes are collected as the
//    store fills, and the variable order can be sifted in place.  Any
//    number of sessions may live at once (vorna/session.hpp).
//  - vorna::Bdd is a handle to one Boolean function with the operators
//    ~ & | ^ - == != (vorna/handle.hpp, vorna/apply.hpp).
//  - Quantification over sets of variables and the relational product,
//    memoised across calls; support, eval, satisfying counts, picking and
//    the enumeration of cubes (vorna/ops.hpp).
//  - Renaming, vector composition, cubes of literals and cofactors by them,
//    the care-set simplifications constrain and restrict
//    (vorna/transform.hpp); image and preimage steps (vorna/image.hpp);
//    implication, path counts, counts and picks over a set of variables
//    (vorna/count.hpp); saving and loading diagrams (vorna/io.hpp);
//    to_dot writes diagrams for Graphviz (vorna/dot.hpp).
//  - vorna::raw converts functions between a session and the C library of
//    vorna.h (vorna/raw.hpp), the only piece that names the library.
//
// Errors of use throw: std::logic_error for an empty Bdd or one of an ended
// session, std::invalid_argument for bad arguments (Bdds of two sessions
// among them), vorna::memory_limit_error when the memory limit is reached.
// See docs/cpp.md.
#ifndef VORNA_HPP
#define VORNA_HPP

#if __cplusplus < 201703L
// Stops here, with one message, rather than deep inside std::optional.
#error "vorna.hpp needs C++17 or later: compile with -std=c++17 (the CMake target vorna::vorna asks for it)"
#else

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
    std::size_t operator()(const vorna::Bdd &b) const { return b.hash(); }
};
}  // namespace std

#endif  // C++17
#endif  // VORNA_HPP
