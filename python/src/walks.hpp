// walks.hpp - walks over diagrams that the Python package needs and the
// C++ layer does not offer: the function written as an expression that
// add_expr reads, and the nodes written for the JSON file.  They work on the
// raw edges of handles they are given, which stay live and in place for the
// call (they make no handle and no node, and call no Python code).
#ifndef VORNA_PYTHON_WALKS_HPP
#define VORNA_PYTHON_WALKS_HPP

#include <string>
#include <vector>

#include "vorna.hpp"

namespace vorna_python {

// A name as add_expr reads it: bare when it is an identifier of the grammar
// and no keyword, otherwise in double quotes with \" and \\ escaped.
inline bool isBareName(const std::string &name) {
    static const char *const keywords[] = {"TRUE", "FALSE", "True", "False", "exists", "forall", "ite"};
    if (name.empty()) return false;
    for (const char *k : keywords)
        if (name == k) return false;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    auto inner = [&](char c) {
        return letter(c) || (c >= '0' && c <= '9') || c == '.' || c == '\'' || c == '[' || c == ']';
    };
    if (!letter(name[0])) return false;
    for (char c : name)
        if (!inner(c)) return false;
    return true;
}

inline std::string exprName(const std::string &name) {
    if (isBareName(name)) return name;
    std::string q = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\') q.push_back('\\');
        q.push_back(c);
    }
    q.push_back('"');
    return q;
}

// The function as an expression of ~ & ^ | over its variables, the
// complements pushed down to the variables.  A node becomes the shortest of
// x & H, ~x & L, x | L, ~x | H, x ^ L and x & H | ~x & L that its
// cofactors H and L allow.  The text is a tree: shared nodes are written
// once per path, so its length can grow with the paths of the diagram.
// Every text reads the same in both conventions add_expr knows: ^ and |
// never meet without parentheses (one convention binds ^ more tightly than
// |, the other less), and & binds more tightly than both in either.
class ExpressionWriter {
public:
    std::string edge(Vorna_Edge e) { return text(e).s; }

private:
    // The text's outermost operator: how it must be put in parentheses
    // inside another.
    enum Level { kAtom, kAnd, kXor, kOr };
    struct Text {
        std::string s;
        Level level;
    };

    // Bare inside `within` when it binds at least as tightly in both
    // conventions: an atom, a conjunction, or the same operator.
    static std::string operand(const Text &t, Level within) {
        return t.level <= kAnd || t.level == within ? t.s : "(" + t.s + ")";
    }

    Text text(Vorna_Edge e) {
        using namespace vorna::detail;
        if (isTrue(e)) return {"TRUE", kAtom};
        if (isFalse(e)) return {"FALSE", kAtom};
        if (const std::size_t *hit = memo_.find(edgeKey(e))) return texts_[*hit];
        Text t = compose(exprName(vornaVariableTable.table[e.node->v].name), thenOf(e), elseOf(e));
        memo_.insert(edgeKey(e), texts_.size());
        texts_.push_back(t);
        return t;
    }

    Text compose(const std::string &x, Vorna_Edge hiEdge, Vorna_Edge loEdge) {
        using namespace vorna::detail;
        const std::string notX = "~" + x;
        if (isTrue(hiEdge) && isFalse(loEdge)) return {x, kAtom};
        if (isFalse(hiEdge) && isTrue(loEdge)) return {notX, kAtom};
        if (isFalse(loEdge)) return {x + " & " + operand(text(hiEdge), kAnd), kAnd};
        if (isFalse(hiEdge)) return {notX + " & " + operand(text(loEdge), kAnd), kAnd};
        if (isTrue(hiEdge)) return {x + " | " + operand(text(loEdge), kOr), kOr};
        if (isTrue(loEdge)) return {notX + " | " + operand(text(hiEdge), kOr), kOr};
        if (sameEdge(hiEdge, negate(loEdge))) return {x + " ^ " + operand(text(loEdge), kXor), kXor};
        return {x + " & " + operand(text(hiEdge), kAnd) + " | " + notX + " & " + operand(text(loEdge), kAnd), kOr};
    }

    vorna::detail::Memo<std::size_t> memo_;  // edge key -> index into texts_
    std::vector<Text> texts_;
};

// The JSON file's nodes in the layout of the common interface: id 1 is the
// terminal, so the nodes the roots reach are numbered from 2, children
// first.  A child is written as its node's id, negative when complemented,
// or as "T" and "F" for the constants; a root as an id, the constants as 1
// and -1.  Then edges are never complemented in the library, so high is
// regular, as the interface's writers keep it.
class JsonNodes {
public:
    explicit JsonNodes(const std::vector<Vorna_Edge> &roots) : numbering_(roots) {}

    // The lines "K": [level, low, high], joined by ",\n"; level(node) is
    // the node's level in the manager.
    template <class LevelOf>
    std::string text(LevelOf level) const {
        const std::vector<const Vorna_Node *> &nodes = numbering_.nodes();
        std::string out;
        out.reserve(nodes.size() * 24);
        for (std::size_t i = 1; i < nodes.size(); ++i) {
            if (i > 1) out += ",\n";
            out += '"';
            out += std::to_string(i + 1);
            out += "\": [";
            out += std::to_string(level(nodes[i]));
            out += ", ";
            out += child(nodes[i]->f);
            out += ", ";
            out += child(nodes[i]->t);
            out += ']';
        }
        return out;
    }

    // A child as the file writes it: "T", "F" or a signed id.
    std::string child(Vorna_Edge e) const {
        if (vorna::detail::isConstant(e)) return e.mark != 0 ? "\"F\"" : "\"T\"";
        return root(e);
    }

    // A root as the file writes it: a signed id, the terminal's being 1.
    std::string root(Vorna_Edge e) const {
        // The numbering gives the terminal 0 and the nodes 1, 2, ...
        const std::string id = std::to_string(numbering_.of(e.node) + 1);
        return e.mark != 0 ? "-" + id : id;
    }

private:
    vorna::detail::file::Numbering numbering_;
};

}  // namespace vorna_python

#endif  // VORNA_PYTHON_WALKS_HPP
