// walks.hpp - walks over one diagram that the Python package needs and the
// C++ layer does not offer: a hash of the function that no move or order
// changes, and the function written as an expression that add_expr reads.
// Each keeps a map of its own for one call and works on the raw edges of
// handles it is given, which stay live and in place for the call (it makes
// no handle and no node).
#ifndef VORNA_PYTHON_WALKS_HPP
#define VORNA_PYTHON_WALKS_HPP

#include <cstdint>
#include <string>
#include <vector>

#include "vorna.hpp"

namespace vorna_python {

// The value of the function's multilinear extension at a point chosen per
// variable, modulo the prime 2^61 - 1: a function of the function alone
// (equal functions get equal values whatever their diagrams), unlike a
// node's address, which changes when the session moves house.  Distinct
// functions collide with probability about (variables) / 2^61.
class Signature {
public:
    std::uint64_t edge(Vorna_Edge e) {
        const std::uint64_t s = node(e.node);
        return e.mark ? sub(1, s) : s;
    }

private:
    static constexpr std::uint64_t kPrime = (std::uint64_t(1) << 61) - 1;

    static std::uint64_t add(std::uint64_t a, std::uint64_t b) {
        const std::uint64_t s = a + b;  // both below 2^61: no overflow
        return s >= kPrime ? s - kPrime : s;
    }
    static std::uint64_t sub(std::uint64_t a, std::uint64_t b) { return add(a, kPrime - b); }
    static std::uint64_t mul(std::uint64_t a, std::uint64_t b) {
        __extension__ using Wide = unsigned __int128;
        const Wide p = static_cast<Wide>(a) * b;
        return add(static_cast<std::uint64_t>(p & kPrime), static_cast<std::uint64_t>(p >> 61));
    }
    // The point's coordinate for a variable: from its identity, which the
    // session keeps across moves and orders.
    static std::uint64_t coordinate(int index) {
        const auto id = static_cast<std::uint64_t>(vorna::detail::state->idOfIndex(index));
        return vorna::detail::mix((id + 1) * 0x9E3779B97F4A7C15ull) % kPrime;
    }

    // x * hi + (1 - x) * lo.
    std::uint64_t node(const Vorna_Node *n) {
        if (n == vorna::detail::terminal()) return 1;
        if (const std::uint64_t *hit = memo_.find(vorna::detail::nodeKey(n))) return *hit;
        const std::uint64_t x = coordinate(n->v);
        const std::uint64_t hi = edge(n->t), lo = edge(n->f);
        const std::uint64_t s = add(mul(x, hi), mul(sub(1, x), lo));
        memo_.insert(vorna::detail::nodeKey(n), s);
        return s;
    }

    vorna::detail::Memo<std::uint64_t> memo_;
};

// A name as add_expr reads it: bare when it is an identifier of the grammar
// and no keyword, otherwise in double quotes with \" and \\ escaped.
inline bool isBareName(const std::string &name) {
    if (name.empty() || name == "TRUE" || name == "FALSE" || name == "exists" || name == "forall") return false;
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
class ExpressionWriter {
public:
    std::string edge(Vorna_Edge e) { return text(e).s; }

private:
    // Binding strength of the text's outermost operator: how it must be
    // put in parentheses inside another.
    enum Level { kAtom, kAnd, kXor, kOr };
    struct Text {
        std::string s;
        Level level;
    };

    static std::string operand(const Text &t, Level within) {
        return t.level <= within ? t.s : "(" + t.s + ")";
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

}  // namespace vorna_python

#endif  // VORNA_PYTHON_WALKS_HPP
