// The independent oracle of the tests, the soak program and the fuzzers:
// Boolean functions over n variables as truth tables packed into 64-bit
// words.
//
// Bit a of a table is the function's value under assignment a, where bit i
// of a is the value of the variable at position i (positions are creation
// order unless a caller maps them otherwise).  Diagrams are read by walking
// their nodes directly, so a comparison never trusts the operations under
// test: the library's node records (evaluate, truthTableOf, fromDiagram),
// and a C++ session's store through the public node view of vorna::Bdd
// (StoredDiagram, truthTableOf, tableOver, valueAt), which runs none of the
// layer's operations.
//
// One implementation, two shapes: TruthTable has its width at run time (the
// unit tests, a few variables), PackedTable<N> a fixed width in an array
// (the soak program and the fuzzers, which update their tables millions of
// times and hash them).
#ifndef VORNA_TESTS_TRUTH_TABLE_H
#define VORNA_TESTS_TRUTH_TABLE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vorna.h"
#include "vorna.hpp"

namespace vorna_test {

// The operations, on Derived's words (a std::vector or a std::array of
// uint64_t).  Below six variables one word holds the table, its bits from
// rows() on kept 0.
template <class Derived, class Words>
class BasicTable {
public:
    int vars() const { return n_; }
    std::size_t rows() const { return std::size_t(1) << n_; }

    bool at(std::size_t a) const { return ((w_[a >> 6] >> (a & 63)) & 1) != 0; }
    bool operator[](std::size_t a) const { return at(a); }
    void set(std::size_t a, bool value) {
        const std::uint64_t bit = std::uint64_t(1) << (a & 63);
        w_[a >> 6] = value ? w_[a >> 6] | bit : w_[a >> 6] & ~bit;
    }
    // The number of satisfying assignments.
    int count() const {
        int c = 0;
        for (std::uint64_t w : w_) c += __builtin_popcountll(w);
        return c;
    }
    std::size_t ones() const { return static_cast<std::size_t>(count()); }

    bool operator==(const BasicTable &o) const { return n_ == o.n_ && w_ == o.w_; }
    bool operator!=(const BasicTable &o) const { return !(*this == o); }

    Derived operator~() const {
        Derived t = blank(n_);
        for (std::size_t i = 0; i < w_.size(); ++i) t.w_[i] = ~w_[i] & mask(n_);
        return t;
    }
    Derived operator&(const Derived &o) const { return ite(self(), o, blank(n_)); }
    Derived operator|(const Derived &o) const { return ite(self(), ~blank(n_), o); }
    Derived operator^(const Derived &o) const { return ite(self(), ~o, o); }

    static Derived ite(const Derived &f, const Derived &g, const Derived &h) {
        if (f.n_ != g.n_ || f.n_ != h.n_) throw std::logic_error("truth tables of different widths");
        Derived t = blank(f.n_);
        for (std::size_t i = 0; i < t.w_.size(); ++i) t.w_[i] = (f.w_[i] & g.w_[i]) | (~f.w_[i] & h.w_[i]);
        return t;
    }

    // The cofactor for the variable at position p set to value (spread over
    // both halves, so the result does not depend on p).
    Derived restrict(int p, bool value) const {
        if (p < 0 || p >= n_) throw std::logic_error("truth table: no variable at this position");
        Derived t = blank(n_);
        if (p < 6) {
            const std::uint64_t m = variableWord(p);
            const int shift = 1 << p;
            for (std::size_t i = 0; i < w_.size(); ++i) {
                if (value) {
                    const std::uint64_t hi = w_[i] & m;
                    t.w_[i] = hi | (hi >> shift);
                } else {
                    const std::uint64_t lo = w_[i] & ~m;
                    t.w_[i] = lo | (lo << shift);
                }
            }
        } else {
            const std::size_t bit = std::size_t(1) << (p - 6);
            for (std::size_t i = 0; i < w_.size(); ++i) t.w_[i] = w_[value ? (i | bit) : (i & ~bit)];
        }
        return t;
    }
    Derived compose(int p, const Derived &g) const { return ite(g, restrict(p, true), restrict(p, false)); }
    Derived exists(int p) const { return restrict(p, true) | restrict(p, false); }
    Derived forall(int p) const { return restrict(p, true) & restrict(p, false); }
    bool dependsOn(int p) const { return restrict(p, true) != restrict(p, false); }

    std::size_t hash() const {
        std::uint64_t h = 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(n_);
        for (std::uint64_t w : w_) h = (h ^ w) * 0x100000001B3ull;
        return static_cast<std::size_t>(h);
    }

protected:
    explicit BasicTable(int n) : n_(n), w_(Derived::wordsFor(n)) {}

    static Derived blank(int n) { return Derived::withWidth(n); }
    static std::uint64_t mask(int n) {
        return n >= 6 ? ~std::uint64_t(0) : (std::uint64_t(1) << (std::size_t(1) << n)) - 1;
    }
    static std::uint64_t variableWord(int p) {
        static constexpr std::uint64_t kMasks[6] = {0xAAAAAAAAAAAAAAAAull, 0xCCCCCCCCCCCCCCCCull,
                                                     0xF0F0F0F0F0F0F0F0ull, 0xFF00FF00FF00FF00ull,
                                                     0xFFFF0000FFFF0000ull, 0xFFFFFFFF00000000ull};
        return kMasks[p];
    }
    // The variable at position p over n variables.
    static Derived variableOf(int n, int p) {
        if (p < 0 || p >= n) throw std::logic_error("truth table: no variable at this position");
        Derived t = blank(n);
        for (std::size_t i = 0; i < t.w_.size(); ++i)
            t.w_[i] = p < 6 ? variableWord(p) & mask(n) : (((i >> (p - 6)) & 1) != 0 ? ~std::uint64_t(0) : 0);
        return t;
    }
    static Derived constantOf(int n, bool value) { return value ? ~blank(n) : blank(n); }

    // The function of edge e, read from the node records; the variable of
    // index i at position positionOf(i).  memo maps a node to its own
    // (uncomplemented) function.
    template <class Position>
    static Derived read(Vorna_Edge e, int n, std::unordered_map<const Vorna_Node *, Derived> &memo,
                        const Position &positionOf) {
        const Derived node = readNode(e.node, n, memo, positionOf);
        return e.mark != 0 ? ~node : node;
    }

private:
    template <class Position>
    static Derived readNode(const Vorna_Node *node, int n, std::unordered_map<const Vorna_Node *, Derived> &memo,
                            const Position &positionOf) {
        auto it = memo.find(node);
        if (it != memo.end()) return it->second;
        Derived value = node->v == 0 ? constantOf(n, true)
                                     : ite(variableOf(n, positionOf(node->v)), read(node->t, n, memo, positionOf),
                                           read(node->f, n, memo, positionOf));
        return memo.emplace(node, value).first->second;
    }
    const Derived &self() const { return static_cast<const Derived &>(*this); }

    int n_;

protected:
    Words w_;
};

// A table whose width is chosen at run time.
class TruthTable : public BasicTable<TruthTable, std::vector<std::uint64_t>> {
public:
    explicit TruthTable(int nvars = 0, bool value = false) : BasicTable(nvars) {
        if (value) *this = ~*this;
    }
    static TruthTable variable(int nvars, int position) { return variableOf(nvars, position); }

    static std::vector<std::uint64_t> wordsFor(int n) {
        return std::vector<std::uint64_t>(n > 6 ? std::size_t(1) << (n - 6) : 1, 0);
    }
    static TruthTable withWidth(int n) { return TruthTable(n); }
};

// A table of fixed width N, in an array.
template <int N>
class PackedTable : public BasicTable<PackedTable<N>, std::array<std::uint64_t, (N > 6 ? (1 << (N - 6)) : 1)>> {
    using Base = BasicTable<PackedTable<N>, std::array<std::uint64_t, (N > 6 ? (1 << (N - 6)) : 1)>>;
    friend Base;

public:
    PackedTable() : Base(N) {}
    static PackedTable constant(bool value) { return Base::constantOf(N, value); }
    static PackedTable variable(int position) { return Base::variableOf(N, position); }

    // The function of edge e; variable index i sits at position i - 1
    // (variables made in order by a fresh library).
    static PackedTable fromDiagram(Vorna_Edge e, std::unordered_map<const Vorna_Node *, PackedTable> &memo) {
        return Base::read(e, N, memo, [](int v) { return v - 1; });
    }

    static std::array<std::uint64_t, (N > 6 ? (1 << (N - 6)) : 1)> wordsFor(int) { return {}; }
    static PackedTable withWidth(int) { return PackedTable(); }
};

// The value of edge e under assignment a, read from the node records: an
// edge stands for its node's function, negated when its mark is 1; the
// terminal node is true.  positionOf maps a variable index to its position.
inline bool evaluate(Vorna_Edge e, std::uint64_t a, const std::vector<int> &positionOf) {
    bool negated = e.mark != 0;
    const Vorna_Node *n = e.node;
    while (n->v != 0) {
        const Vorna_Edge next = ((a >> positionOf.at(static_cast<std::size_t>(n->v))) & 1) != 0 ? n->t : n->f;
        negated ^= next.mark != 0;
        n = next.node;
    }
    return !negated;
}

// The truth table of e over nvars variables.  With variables made in order
// by a fresh library, variable index i + 1 sits at position i.
inline TruthTable truthTableOf(Vorna_Edge e, int nvars) {
    std::vector<int> positionOf(static_cast<std::size_t>(nvars) + 1, -1);
    for (int i = 0; i < nvars; ++i) positionOf[static_cast<std::size_t>(i) + 1] = i;
    TruthTable t(nvars);
    for (std::size_t a = 0; a < t.rows(); ++a) t.set(a, evaluate(e, a, positionOf));
    return t;
}

// ---------------------------------------------------------------------------
// Diagrams of the C++ layer, read from the session's store
// ---------------------------------------------------------------------------

// The nodes under some roots as the session stores them, read through the
// node view alone (is_constant, negated, low, high, node_id, level,
// var_name): no
// operation of the layer runs, so what is computed from them is a witness
// independent of the layer's recursions.  The nodes are numbered here
// children first; 0 is the terminal (the constant true).  The walk is
// iterative, so diagrams of any depth can be read.
class StoredDiagram {
public:
    struct Node {
        int position = -1;       // the variable's position in the order now; -1 for the terminal
        std::string name;        // the variable's name
        std::uint32_t lo = 0;    // the stored else child, a node of this list ...
        bool loNegated = false;  // ... and whether the edge to it is complemented
        std::uint32_t hi = 0;    // the stored then child
        bool hiNegated = false;  // a then edge is never complemented: defect() says so when it is
        std::uint32_t id = 0;    // node_id() in the session
    };
    struct Edge {
        std::uint32_t node = 0;
        bool negated = false;
    };

    explicit StoredDiagram(const vorna::Bdd &f) : StoredDiagram(std::vector<vorna::Bdd>{f}) {}
    explicit StoredDiagram(const std::vector<vorna::Bdd> &roots) {
        nodes_.push_back(Node{});
        at_.emplace(0u, 0u);
        for (const vorna::Bdd &f : roots) roots_.push_back(Edge{read(f), f.negated()});
    }

    const std::vector<Node> &nodes() const { return nodes_; }
    const std::vector<Edge> &roots() const { return roots_; }
    // Distinct nodes under the roots, the terminal included.
    std::size_t size() const { return nodes_.size(); }

    // The value of root k when the variable at position p has the value
    // byPosition[p].
    bool value(const std::vector<bool> &byPosition, std::size_t k = 0) const {
        Edge e = roots_.at(k);
        bool negated = e.negated;
        for (std::uint32_t n = e.node; n != 0;) {
            const Node &node = nodes_[n];
            if (byPosition.at(static_cast<std::size_t>(node.position))) {
                negated ^= node.hiNegated;
                n = node.hi;
            } else {
                negated ^= node.loNegated;
                n = node.lo;
            }
        }
        return !negated;
    }

    // The table of root k where bit bitOf(node) of a row is the value of the
    // variable the node tests, for a function bitOf of a Node; a node whose
    // bit is -1 or not below nvars must not occur.
    template <class BitOf>
    TruthTable tableBy(BitOf &&bitOf, int nvars, std::size_t k = 0) const {
        std::vector<int> bits(nodes_.size(), -1);
        for (std::size_t i = 1; i < nodes_.size(); ++i) {
            bits[i] = bitOf(nodes_[i]);
            if (bits[i] < 0 || bits[i] >= nvars)
                throw std::logic_error("truth table: the diagram tests a variable outside the table");
        }
        TruthTable t(nvars);
        for (std::size_t a = 0; a < t.rows(); ++a) {
            const Edge e = roots_.at(k);
            bool negated = e.negated;
            for (std::uint32_t n = e.node; n != 0;) {
                const Node &node = nodes_[n];
                if (((a >> bits[n]) & 1) != 0) {
                    negated ^= node.hiNegated;
                    n = node.hi;
                } else {
                    negated ^= node.loNegated;
                    n = node.lo;
                }
            }
            t.set(a, !negated);
        }
        return t;
    }
    // Bit bitOfPosition[p] the value of the variable at position p.
    TruthTable table(const std::vector<int> &bitOfPosition, int nvars, std::size_t k = 0) const {
        return tableBy(
            [&](const Node &n) {
                const auto p = static_cast<std::size_t>(n.position);
                return p < bitOfPosition.size() ? bitOfPosition[p] : -1;
            },
            nvars, k);
    }

    // What makes the nodes not a reduced ordered diagram with complement
    // edges in canonical form, or "" when nothing does: every child lies
    // below its parent, no node has equal children, no then edge is
    // complemented, and no two nodes have the same variable and children.
    std::string defect() const {
        std::unordered_map<std::string, std::uint32_t> seen;
        for (std::uint32_t i = 1; i < nodes_.size(); ++i) {
            const Node &n = nodes_[i];
            const std::string where = "node " + std::to_string(n.id) + ": ";
            if (n.hiNegated) return where + "a complemented then edge";
            if (n.lo == n.hi && !n.loNegated) return where + "equal children";
            for (std::uint32_t c : {n.lo, n.hi})
                if (c != 0 && nodes_[c].position <= n.position) return where + "a child not below it";
            const std::string key = std::to_string(n.position) + "/" + std::to_string(nodes_[n.lo].id) + "/" +
                                    std::to_string(n.loNegated) + "/" + std::to_string(nodes_[n.hi].id);
            const auto [it, fresh] = seen.emplace(key, n.id);
            if (!fresh) return where + "the same as node " + std::to_string(it->second);
        }
        return "";
    }

private:
    // f's node, read with everything below it.
    std::uint32_t read(const vorna::Bdd &f) {
        struct Frame {
            vorna::Bdd f;
            bool expanded;
        };
        std::vector<Frame> stack{{f, false}};
        while (!stack.empty()) {
            Frame &top = stack.back();
            if (top.f.is_constant() || at_.count(top.f.node_id()) != 0) {
                stack.pop_back();
            } else if (!top.expanded) {
                top.expanded = true;
                vorna::Bdd lo = top.f.low(), hi = top.f.high();  // top is not valid after the pushes
                stack.push_back(Frame{std::move(hi), false});
                stack.push_back(Frame{std::move(lo), false});
            } else {
                const vorna::Bdd lo = top.f.low(), hi = top.f.high();
                Node n;
                n.position = top.f.level();
                n.name = top.f.var_name();
                n.lo = at_.at(lo.is_constant() ? 0u : lo.node_id());
                n.loNegated = lo.negated();
                n.hi = at_.at(hi.is_constant() ? 0u : hi.node_id());
                n.hiNegated = hi.negated();
                n.id = top.f.node_id();
                at_.emplace(n.id, static_cast<std::uint32_t>(nodes_.size()));
                nodes_.push_back(n);
                stack.pop_back();
            }
        }
        return f.is_constant() ? 0u : at_.at(f.node_id());
    }

    std::vector<Node> nodes_;
    std::vector<Edge> roots_;
    std::unordered_map<std::uint32_t, std::uint32_t> at_;  // node_id -> index in nodes_
};

// The truth table of f over nvars variables, bit p of a row being the
// value of the variable at position p of f's session's order now.
inline TruthTable truthTableOf(const vorna::Bdd &f, int nvars) {
    std::vector<int> bitOf(static_cast<std::size_t>(nvars));
    for (int p = 0; p < nvars; ++p) bitOf[static_cast<std::size_t>(p)] = p;
    return StoredDiagram(f).table(bitOf, nvars);
}

// The truth table of f over the variables x, bit i of a row being the value
// of x[i], whatever the positions of the variables; f must not depend on
// any other variable.
inline TruthTable tableOver(const vorna::Bdd &f, const std::vector<vorna::Bdd> &x) {
    std::vector<int> bitOf;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const auto p = static_cast<std::size_t>(x[i].level());
        if (p >= bitOf.size()) bitOf.resize(p + 1, -1);
        bitOf[p] = static_cast<int>(i);
    }
    return StoredDiagram(f).table(bitOf, static_cast<int>(x.size()));
}

// The truth table of f over nvars variables named prefix + "0", prefix +
// "1", ..., bit i of a row being the value of the one whose name ends in i,
// whatever the order.
inline TruthTable tableByName(const vorna::Bdd &f, int nvars, const std::string &prefix = "x") {
    return StoredDiagram(f).tableBy(
        [&](const StoredDiagram::Node &n) {
            if (n.name.compare(0, prefix.size(), prefix) != 0) return -1;
            return std::stoi(n.name.substr(prefix.size()));
        },
        nvars);
}

// The value of f when the variable at position p has the value byPosition[p].
inline bool valueAt(const vorna::Bdd &f, const std::vector<bool> &byPosition) {
    return StoredDiagram(f).value(byPosition);
}

}  // namespace vorna_test

#endif
