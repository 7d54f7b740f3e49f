// vorna/raw.hpp - the one way between sessions and the C library, for code
// that mixes the C functions with the C++ layer.  Part of vorna.hpp;
// include that instead.  No other header of the layer names the library:
// a program that never calls these functions never starts it.
//
// Sessions keep their diagrams in stores of their own; the library has one
// global state of its own.  These functions convert a function from one to
// the other, node by node:
//  - raw::edge(f) builds f in the library (Vorna_FoaNode where the
//    library's order agrees with the session's at a node, Vorna_ITE where
//    it does not) and returns the library's edge.  The variables are the
//    library's of the same names, made (last in its order) when missing.
//  - raw::bdd(s, e) builds the library's function e in the session s (made
//    directly where the orders agree, with if-then-else where they do not),
//    the missing variables made last in s's order.
// Who starts and ends the library: the first conversion starts it
// (Vorna_Init, with the size globals as they are then) unless it has been
// started before in this process; nothing here ever ends it.  A program
// that ends the library itself (Vorna_Exit) must start it again before the
// next conversion.  A converted edge is the caller's, by the library's own
// rules: it lives in the library's current generation, so it stays valid
// until the caller starts a new generation (Vorna_IncCounter) without
// refreshing or fortifying it; the session knows nothing of it.
// Threads: the conversions hold the library's lock below while they touch
// the library, so that conversions in different threads (each with its
// own session) are safe; the caller's own calls of the library functions
// on converted edges are the caller's to order with them
// (raw::library_lock() gives the same lock).
// What is checked: the first conversion throws std::runtime_error where
// the library could not start (it needs an unlimited stack, and ends the
// process when the hard stack limit cannot be lifted: checked first).
// raw::bdd throws std::invalid_argument for a library variable whose name
// a session cannot have, before it makes any variable, and
// std::logic_error for an edge when the library has never been started,
// and for an edge that is not live (a node of a past generation, stale or
// reclaimed: the library's Vorna_isOK).  An edge of a library that was ended and started again
// since, or an address that was never an edge, cannot be told from a live
// one: that is undefined.
#ifndef VORNA_RAW_HPP
#define VORNA_RAW_HPP

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "vorna.h"
#include "vorna/apply.hpp"
#include "vorna/handle.hpp"
#include "vorna/session.hpp"
#include "vorna/walk.hpp"

namespace vorna {
namespace raw {

using Edge = vorna::detail::Edge;

// The lock around the C library, whose state is one per process: the one
// process-wide object of the layer, because what it guards is.
inline std::mutex &library_lock() {
    static std::mutex lock;  // NOLINT: the library itself is process-wide
    return lock;
}

namespace detail {

inline bool started() { return vornaNodeTable.table != nullptr; }
// Starts the library unless it runs.  It lifts the stack limit as it
// starts and ends the process where it cannot: that is checked here first,
// and refused with std::runtime_error.
inline void start(const char *what) {
    if (started()) return;
    struct rlimit limit {};
    if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_max != RLIM_INFINITY) {
        struct rlimit unlimited = {RLIM_INFINITY, RLIM_INFINITY};
        if (setrlimit(RLIMIT_STACK, &unlimited) != 0)
            throw std::runtime_error(std::string("vorna: ") + what +
                                     ": the C library cannot start: it needs an unlimited stack, and the hard "
                                     "stack limit (" + std::to_string(limit.rlim_max) + " bytes) cannot be lifted");
    }
    Vorna_Init();
}
inline int orderOf(const Vorna_Node *n) { return vornaVariableTable.table[n->v].order; }
inline std::uint64_t key(const Vorna_Node *n) { return reinterpret_cast<std::uintptr_t>(n); }

}  // namespace detail

// The library's edge of f's function; the null edge for an empty Bdd.
// Throws std::logic_error for a Bdd of an ended session.
inline Vorna_Edge edge(const Bdd &f) {
    if (f.is_null()) return vorna_termNull;
    vorna::detail::State &st = vorna::detail::stateOf(f, "raw::edge");
    const vorna::detail::Store &s = st.store();
    const std::lock_guard<std::mutex> guard(library_lock());
    detail::start("raw::edge");
    vorna::detail::Memo<Vorna_Edge> done;  // node -> the library's edge of its regular function
    done.insert(0, vorna_termTrue);
    std::vector<int> varOf(st.vars() + 1, 0);  // session variable -> library index
    vorna::detail::PostOrder walk(s);
    walk.run(vorna::detail::Access::edge(f, "raw::edge"), [&](std::uint32_t n) {
        if (n == 0) return;
        const vorna::detail::Node c = s.record(n);
        int &v = varOf[c.var];
        if (v == 0) v = Vorna_FoaTerminal(st.variables().name(c.var).c_str()).node->v;
        const Vorna_Edge lo0 = *done.find(vorna::detail::indexOf(c.lo));
        const Vorna_Edge lo = c.lo & 1u ? Vorna_NOT(lo0) : lo0;
        const Vorna_Edge hi = *done.find(vorna::detail::indexOf(c.hi));
        const int order = vornaVariableTable.table[v].order;
        const Vorna_Edge e = order < detail::orderOf(lo.node) && order < detail::orderOf(hi.node)
                                 ? Vorna_FoaNode(v, lo, hi)
                                 : Vorna_ITE(vornaVariableTable.table[v].term, hi, lo);
        done.insert(n, e);
    });
    const vorna::detail::Edge root = vorna::detail::Access::edge(f, "raw::edge");
    const Vorna_Edge r = *done.find(vorna::detail::indexOf(root));
    return root & 1u ? Vorna_NOT(r) : r;
}

// The library's function e as a function of the session s; the null edge
// gives an empty Bdd.  Throws std::logic_error when the library has never
// been started or e is not live.
inline Bdd bdd(Session &s, Vorna_Edge e) {
    if (e.node == nullptr) return Bdd();
    vorna::detail::State &st = vorna::detail::stateOf(s.one(), "raw::bdd");
    std::vector<const Vorna_Node *> order;  // children first
    std::vector<std::uint32_t> vars;        // by position in order: the session's variable
    {
        const std::lock_guard<std::mutex> guard(library_lock());
        if (!detail::started()) throw std::logic_error("vorna: raw::bdd: the C library has not been started");
        if (Vorna_isOK(e) == 0) throw std::logic_error("vorna: raw::bdd: the edge is not live");
        vorna::detail::Memo<char, std::uint64_t> seen;
        struct Frame {
            const Vorna_Node *n;
            bool expanded;
        };
        std::vector<Frame> stack{{e.node, false}};
        while (!stack.empty()) {
            Frame &top = stack.back();
            const Vorna_Node *n = top.n;
            if (n->v == 0 || seen.find(detail::key(n)) != nullptr) {
                stack.pop_back();
            } else if (!top.expanded) {
                top.expanded = true;
                stack.push_back(Frame{n->t.node, false});
                stack.push_back(Frame{n->f.node, false});
            } else {
                stack.pop_back();
                seen.insert(detail::key(n), 1);
                order.push_back(n);
            }
        }
        // The names now, in the library's order; the variables after the lock.
        std::vector<std::pair<int, std::string>> names;
        names.reserve(order.size());
        for (const Vorna_Node *n : order) names.emplace_back(vornaVariableTable.table[n->v].order, vornaVariableTable.table[n->v].name);
        std::vector<std::pair<int, std::string>> sorted = names;
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        // Every name checked before any variable is made, so that a
        // refused one leaves the session as it was.
        for (const auto &entry : sorted)
            if (!st.variables().find(entry.second)) Session::checkName(entry.second, "vorna::raw::bdd");
        for (const auto &entry : sorted) (void)s.var(entry.second);
        for (const auto &entry : names) vars.push_back(st.variables().find(entry.second));
    }
    // The nodes in the session, children first; each counted until the
    // end, so that a restart keeps them.
    vorna::detail::Memo<std::size_t, std::uint64_t> at;
    for (std::size_t i = 0; i < order.size(); ++i) at.insert(detail::key(order[i]), i);
    std::vector<Edge> built(order.size(), vorna::detail::kTrue);
    std::size_t made = 0;
    // Released through the session's record, which outlives a session
    // ended from a hook while this ran.
    struct Release {
        vorna::detail::Home &h;
        std::vector<Edge> &built;
        std::size_t &made;
        ~Release() {
            for (std::size_t i = 0; i < made; ++i) h.release(built[i]);
        }
    } release{st, built, made};
    auto edgeOf = [&](Vorna_Edge c) {
        const Edge x = c.node->v == 0 ? vorna::detail::kTrue : built[*at.find(detail::key(c.node))];
        return c.mark != 0 ? vorna::detail::negate(x) : x;
    };
    const Edge r = st.run("raw::bdd", [&] {
        vorna::detail::Boolean b(st);
        while (made < order.size()) {
            const Vorna_Node *n = order[made];
            st.tick();
            const Edge x = b.join(vars[made], edgeOf(n->f), edgeOf(n->t));
            st.store().retain(x);
            built[made++] = x;
        }
        return edgeOf(e);
    });
    return st.wrap(r);
}

}  // namespace raw
}  // namespace vorna

#endif  // VORNA_RAW_HPP
