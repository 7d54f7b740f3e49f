// vorna/raw.hpp - the one way between handles and the C interface's raw
// edges, for code that mixes the C functions with the C++ layer.  Part of
// vorna.hpp; include that instead.
//
// A raw edge is the library's own reference to a node: nothing keeps its
// node.  It is valid only while a handle of the same function exists, and
// only until the next operation of the layer (a move gives every node a
// new address, a reordering too).  A raw call that makes nodes (Vorna_ITE,
// say) is fine between two operations of the layer; its result is kept only
// once raw::bdd takes it into a handle.  Never call Vorna_IncCounter,
// Vorna_Garbage or Vorna_Exit in a session: the session refreshes its
// roots, not edges it does not know.
#ifndef VORNA_RAW_HPP
#define VORNA_RAW_HPP

#include <stdexcept>

#include "vorna.h"
#include "vorna/handle.hpp"
#include "vorna/session.hpp"

namespace vorna {
namespace raw {

// The edge of f; the null edge for an empty Bdd.  Throws std::logic_error
// for a Bdd of an ended session.
inline Vorna_Edge edge(const Bdd &f) {
    if (f.is_null()) return vorna_termNull;
    return detail::edgeOf(f, "raw::edge");
}

// A handle of a live edge; the null edge gives an empty Bdd.  Throws
// std::logic_error when no session is live or the edge's node is not live.
inline Bdd bdd(Vorna_Edge e) {
    if (e.node == nullptr) return Bdd();
    detail::requireSession();
    if (!detail::isLive(e.node)) throw std::logic_error("vorna: raw::bdd: the edge is not live");
    return detail::wrap(e, "raw::bdd");
}

}  // namespace raw

inline Bdd::Bdd(Vorna_Edge e) { *this = raw::bdd(e); }

}  // namespace vorna

#endif  // VORNA_RAW_HPP
