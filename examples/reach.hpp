// Reachability in Milner's scheduler (milner.hpp) with vorna: breadth
// first, one image step of the new states at a time, until no new state
// turns up.  Shared by the reach example and its test.
#ifndef VORNA_EXAMPLES_REACH_HPP
#define VORNA_EXAMPLES_REACH_HPP

#include <string>
#include <vector>

#include "milner.hpp"
#include "vorna.hpp"

namespace vorna_examples {

struct Reached {
    vorna::Bdd states;        // over the current-state variables
    vorna::Cube current;      // those variables
    int steps = 0;            // image steps taken
    int relation_nodes = 0;
};

inline Reached reachMilner(vorna::Session &s, int n) {
    std::vector<vorna::Bdd> vars;
    for (const std::string &name : milnerNames(n)) vars.push_back(s.var(name));
    const Milner<vorna::Bdd> m = milner(n, vars, s.one(), [](const vorna::Bdd &f) { return ~f; });

    Reached r;
    r.current = vorna::Cube(m.current);
    r.relation_nodes = m.relation.node_count();
    vorna::Bdd reached = m.initial, frontier = m.initial;
    while (!frontier.is_zero()) {
        // The successors of the new states, renamed back to the current
        // variables; those not seen before are the next frontier.
        const vorna::Bdd image = vorna::rel_next(frontier, m.relation, m.current, m.next);
        frontier = vorna::diff(image, reached);
        reached |= frontier;
        ++r.steps;
    }
    r.states = reached;
    return r;
}

}  // namespace vorna_examples

#endif
