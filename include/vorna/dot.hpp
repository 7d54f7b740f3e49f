// vorna/dot.hpp - diagrams for Graphviz.  Part of vorna.hpp; include that
// instead.
#ifndef VORNA_DOT_HPP
#define VORNA_DOT_HPP

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "vorna/ops.hpp"
#include "vorna/walk.hpp"

namespace vorna {

// ===========================================================================
// Graphviz output
// ===========================================================================

struct DotOptions {
    std::string graph_name = "bdd";
    bool legend = false;  // a key to the three kinds of edge
};

// Writes the diagrams as one DOT graph, with their nodes shared: a node
// is a circle labelled with its variable's name, nodes of one variable
// share a rank, the single terminal node is a box "1", then edges are
// solid, else edges dashed, and a complemented edge (the else edge of a
// node, or a root edge) ends in a filled dot, the usual drawing of a
// complement mark; the false constant is the complemented edge to "1".
// Each root hangs from a plain-text label.
inline void to_dot(std::ostream &os, const std::vector<std::pair<std::string, Bdd>> &roots,
                   const DotOptions &options = DotOptions()) {
    auto quote = [](const std::string &s) {
        std::string q = "\"";
        for (char c : s) {
            if (c == '"' || c == '\\') q.push_back('\\');
            q.push_back(c);
        }
        return q + "\"";
    };
    if (roots.empty()) {
        os << "digraph " << quote(options.graph_name) << " {\n}\n";
        return;
    }
    detail::State &st = detail::stateOf(roots.front().second, "to_dot");
    const detail::Store &s = st.store();
    std::vector<detail::Edge> edges;
    edges.reserve(roots.size());
    for (const auto &r : roots) edges.push_back(detail::edgeIn(st, r.second, "to_dot"));
    detail::NodeMap<int> ids(s.used());
    std::vector<std::uint32_t> nodes;
    detail::forEachNode(s, edges, [&](std::uint32_t n) {
        ids.insert(n, static_cast<int>(nodes.size()));
        nodes.push_back(n);
    });
    auto id = [&](std::uint32_t n) {
        std::string name = "n";  // appended, not "n" + ...: g++ 12 warns on that at -O2
        name += std::to_string(*ids.find(n));
        return name;
    };
    auto arrow = [](detail::Edge e) { return detail::isComplemented(e) ? "dot" : "none"; };

    os << "digraph " << quote(options.graph_name) << " {\n";
    os << "  // then edges solid, else edges dashed, a filled dot marks a complemented edge\n";
    os << "  ordering=out;\n";
    for (std::size_t i = 0; i < roots.size(); ++i)
        os << "  r" << i << " [label=" << quote(roots[i].first) << ", shape=plaintext];\n";
    std::vector<std::vector<std::uint32_t>> byLevel;
    for (const std::uint32_t n : nodes) {
        if (n == 0) {
            os << "  " << id(n) << " [label=\"1\", shape=box];\n";
            continue;
        }
        const std::uint32_t v = s.record(n).var;
        os << "  " << id(n) << " [label=" << quote(st.variables().name(v)) << ", shape=circle];\n";
        const std::size_t level = s.levelOfVar(v);
        if (byLevel.size() <= level) byLevel.resize(level + 1);
        byLevel[level].push_back(n);
    }
    os << "  { rank=source;";
    for (std::size_t i = 0; i < roots.size(); ++i) os << " r" << i << ";";
    os << " }\n";
    for (const auto &level : byLevel) {
        if (level.empty()) continue;
        os << "  { rank=same;";
        for (const std::uint32_t n : level) os << " " << id(n) << ";";
        os << " }\n";
    }
    for (std::size_t i = 0; i < roots.size(); ++i)
        os << "  r" << i << " -> " << id(detail::indexOf(edges[i])) << " [style=solid, arrowhead=" << arrow(edges[i])
           << "];\n";
    for (const std::uint32_t n : nodes) {
        if (n == 0) continue;
        const detail::Node &c = s.record(n);
        os << "  " << id(n) << " -> " << id(detail::indexOf(c.lo)) << " [style=dashed, arrowhead=" << arrow(c.lo) << "];\n";
        os << "  " << id(n) << " -> " << id(detail::indexOf(c.hi)) << " [style=solid, arrowhead=" << arrow(c.hi) << "];\n";
    }
    if (options.legend) {
        os << "  subgraph cluster_legend {\n"
              "    label=\"\"; style=rounded; color=gray;\n"
              "    node [shape=plaintext];\n"
              "    k0 [label=\"then\"]; k1 [label=\"else\"]; k2 [label=\"complement\"];\n"
              "    k0e [label=\"\"]; k1e [label=\"\"]; k2e [label=\"\"];\n"
              "    { rank=same; k0; k1; k2; }\n"
              "    k0 -> k1 -> k2 [style=invis];\n"
              "    k0 -> k0e [style=solid, arrowhead=none];\n"
              "    k1 -> k1e [style=dashed, arrowhead=none];\n"
              "    k2 -> k2e [style=solid, arrowhead=dot];\n"
              "  }\n";
    }
    os << "}\n";
}

inline void to_dot(std::ostream &os, const Bdd &f, const std::string &name = "f",
                   const DotOptions &options = DotOptions()) {
    to_dot(os, std::vector<std::pair<std::string, Bdd>>{{name, f}}, options);
}

}  // namespace vorna

#endif  // VORNA_DOT_HPP
