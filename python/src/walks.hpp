// walks.hpp - walks over diagrams that the Python package needs and the
// C++ layer does not offer: the function written as an expression that
// add_expr reads, the nodes written for the JSON file, and a function
// rebuilt in another manager.  They read the diagrams through the layer's
// node view (negated, low, high, node_id, level), keep their own stacks
// (a diagram may be as deep as it has variables), and call no Python code.
#ifndef VORNA_PYTHON_WALKS_HPP
#define VORNA_PYTHON_WALKS_HPP

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "objects.hpp"
#include "vorna.hpp"

namespace vorna_python {

// A node's key in the walks' memos: its id and an edge's complement.
inline std::uint64_t edgeKey(const vorna::Bdd &b) {
    return static_cast<std::uint64_t>(b.node_id()) << 1 | (b.negated() ? 1u : 0u);
}

// The node an edge points to, as the uncomplemented function.
inline vorna::Bdd regular(const vorna::Bdd &b) { return b.negated() ? ~b : b; }

// ===========================================================================
// Expressions
// ===========================================================================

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
    std::string text(const vorna::Bdd &f) {
        if (f.is_one()) return "TRUE";
        if (f.is_zero()) return "FALSE";
        std::vector<vorna::Bdd> stack{f};
        while (!stack.empty()) {
            const vorna::Bdd b = stack.back();
            if (memo_.count(edgeKey(b)) != 0) {
                stack.pop_back();
                continue;
            }
            const vorna::Bdd hi = b.then_branch(), lo = b.else_branch();
            bool ready = true;
            for (const vorna::Bdd *c : needed(hi, lo)) {
                if (c != nullptr && memo_.count(edgeKey(*c)) == 0) {
                    stack.push_back(*c);
                    ready = false;
                }
            }
            if (!ready) continue;
            memo_.emplace(edgeKey(b), texts_.size());
            texts_.push_back(compose(exprName(b.var_name()), hi, lo));
            stack.pop_back();
        }
        return texts_[memo_.at(edgeKey(f))].s;
    }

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

    // The cofactors whose texts compose reads: those that are no
    // constant, and only L for x ^ L.
    static std::array<const vorna::Bdd *, 2> needed(const vorna::Bdd &hi, const vorna::Bdd &lo) {
        const vorna::Bdd *l = lo.is_constant() ? nullptr : &lo;
        if (hi.is_constant() || hi == ~lo) return {nullptr, l};
        return {&hi, l};
    }

    const Text &of(const vorna::Bdd &b) const { return texts_[memo_.at(edgeKey(b))]; }

    Text compose(const std::string &x, const vorna::Bdd &hi, const vorna::Bdd &lo) const {
        const std::string notX = "~" + x;
        if (hi.is_one() && lo.is_zero()) return {x, kAtom};
        if (hi.is_zero() && lo.is_one()) return {notX, kAtom};
        if (lo.is_zero()) return {x + " & " + operand(of(hi), kAnd), kAnd};
        if (hi.is_zero()) return {notX + " & " + operand(of(lo), kAnd), kAnd};
        if (hi.is_one()) return {x + " | " + operand(of(lo), kOr), kOr};
        if (lo.is_one()) return {notX + " | " + operand(of(hi), kOr), kOr};
        if (hi == ~lo) return {x + " ^ " + operand(of(lo), kXor), kXor};
        return {x + " & " + operand(of(hi), kAnd) + " | " + notX + " & " + operand(of(lo), kAnd), kOr};
    }

    std::unordered_map<std::uint64_t, std::size_t> memo_;  // edge key -> index into texts_
    std::vector<Text> texts_;
};

// ===========================================================================
// The JSON file's nodes
// ===========================================================================

// The nodes in the layout of the common interface: id 1 is the terminal,
// so the nodes the roots reach are numbered from 2, children first.  A
// child is written as its node's id, negative when complemented, or as "T"
// and "F" for the constants; a root as an id, the constants as 1 and -1.
// The store keeps then edges regular, so high is never negative, as the
// interface's writers keep it.
class JsonNodes {
public:
    explicit JsonNodes(const std::vector<vorna::Bdd> &roots) {
        for (const vorna::Bdd &root : roots) visit(root);
    }

    // The lines "K": [level, low, high], joined by ",\n".
    const std::string &text() const { return text_; }

    // A root as the file writes it: a signed id, the terminal's being 1.
    std::string root(const vorna::Bdd &e) const {
        const std::string id = e.is_constant() ? "1" : std::to_string(number_.at(e.node_id()));
        return e.negated() ? "-" + id : id;
    }

private:
    // A child as the file writes it: "T", "F" or a signed id.
    std::string child(const vorna::Bdd &e) const {
        if (e.is_constant()) return e.is_zero() ? "\"F\"" : "\"T\"";
        return root(e);
    }

    // Numbers the nodes below root, children first, and writes their lines.
    void visit(const vorna::Bdd &root) {
        if (root.is_constant()) return;
        std::vector<std::pair<vorna::Bdd, bool>> stack{{regular(root), false}};  // (node, children done)
        while (!stack.empty()) {
            auto [node, expanded] = stack.back();
            if (number_.count(node.node_id()) != 0) {
                stack.pop_back();
                continue;
            }
            const vorna::Bdd low = node.low(), high = node.high();
            if (!expanded) {
                stack.back().second = true;
                for (const vorna::Bdd *c : {&high, &low})
                    if (!c->is_constant() && number_.count(c->node_id()) == 0) stack.emplace_back(regular(*c), false);
                continue;
            }
            stack.pop_back();
            const long long k = static_cast<long long>(number_.size()) + 2;
            number_.emplace(node.node_id(), k);
            if (!text_.empty()) text_ += ",\n";
            text_ += '"';
            text_ += std::to_string(k);
            text_ += "\": [";
            text_ += std::to_string(node.level());
            text_ += ", ";
            text_ += child(low);
            text_ += ", ";
            text_ += child(high);
            text_ += ']';
        }
    }

    std::unordered_map<std::uint32_t, long long> number_;  // node id -> the file's id
    std::string text_;
};

// ===========================================================================
// A function in another manager
// ===========================================================================

// Rebuilds functions of one manager in another, node by node: each node
// becomes the node of the variable of the same name over its children
// rebuilt, made directly where the target's order has the variable above
// both children (make_node), joined by if-then-else elsewhere.  The target
// first declares the variables it lacks, in the source's order, after its
// own.  Nodes shared by the functions of one transfer are rebuilt once.
class Transfer {
public:
    Transfer(const Manager &from, Manager &to, const char *what)
        : from_(from), to_(to), what_(what), targetOf_(static_cast<std::size_t>(from.count()), -1) {}

    vorna::Bdd operator()(const vorna::Bdd &root) {
        declare(root);
        if (root.is_constant()) return root.is_one() ? to_.session().one() : to_.session().zero();
        std::vector<std::pair<vorna::Bdd, bool>> stack{{regular(root), false}};  // (node, children pushed)
        while (!stack.empty()) {
            // A signal handler run at a safe point of the target's operations
            // may close the source.
            if (!from_.isOpen()) raise(PyExc_RuntimeError, message(what_, "the function's BDD manager is closed"));
            auto [node, expanded] = stack.back();
            if (made(node)) {
                stack.pop_back();
                continue;
            }
            const vorna::Bdd low = node.low(), high = node.high();
            if (!expanded) {
                stack.back().second = true;
                for (const vorna::Bdd *c : {&high, &low})
                    if (!c->is_constant() && !made(*c)) stack.emplace_back(regular(*c), false);
                continue;
            }
            stack.pop_back();
            const vorna::Bdd lo = rebuilt(low), hi = rebuilt(high);
            const vorna::Bdd &var = to_.variable(targetOf_[static_cast<std::size_t>(from_.topOf(node))]).bdd;
            const std::size_t id = node.node_id();
            if (id >= made_.size()) made_.resize(std::max<std::size_t>(id + 1, 2 * made_.size()));
            made_[id] = var.level() < std::min(lo.level(), hi.level()) ? vorna::make_node(var, lo, hi) : vorna::ite(var, hi, lo);
        }
        return rebuilt(root);
    }

private:
    // The variables of root that the target lacks, declared in the
    // source's order; every variable of root mapped to the target's.
    void declare(const vorna::Bdd &root) {
        std::vector<PyObject *> names;
        std::vector<int> ids;
        for (int level : root.support().positions()) {
            const int id = from_.idAt(level);
            if (targetOf_[static_cast<std::size_t>(id)] >= 0) continue;
            ids.push_back(id);
            names.push_back(from_.nameOf(id));
        }
        const std::vector<int> mapped = to_.declare(names.data(), static_cast<Py_ssize_t>(names.size()), what_);
        for (std::size_t i = 0; i < ids.size(); ++i) targetOf_[static_cast<std::size_t>(ids[i])] = mapped[i];
    }

    bool made(const vorna::Bdd &node) const { return node.node_id() < made_.size() && !made_[node.node_id()].is_null(); }

    vorna::Bdd rebuilt(const vorna::Bdd &e) const {
        if (e.is_constant()) return e.is_one() ? to_.session().one() : to_.session().zero();
        const vorna::Bdd &r = made_[e.node_id()];
        return e.negated() ? ~r : r;
    }

    const Manager &from_;
    Manager &to_;
    const char *what_;
    std::vector<int> targetOf_;                           // source id -> target id, -1 until declared
    std::vector<vorna::Bdd> made_;  // by source node id: its function in the target, or empty
};

}  // namespace vorna_python

#endif  // VORNA_PYTHON_WALKS_HPP
