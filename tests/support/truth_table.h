// An independent oracle: Boolean functions over n variables as truth tables.
//
// Bit a of the table is the function's value under assignment a, where bit i
// of a is the value of the variable at position i (positions are creation
// order).  evaluate() reads a diagram by walking its node records directly,
// so a comparison never trusts the library's own operations.
#ifndef VORNA_TESTS_TRUTH_TABLE_H
#define VORNA_TESTS_TRUTH_TABLE_H

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "vorna.h"

namespace vorna_test {

class TruthTable {
public:
    explicit TruthTable(int nvars = 0, bool value = false)
        : n_(nvars), bits_(std::size_t(1) << nvars, value) {}

    static TruthTable variable(int nvars, int position) {
        TruthTable t(nvars);
        for (std::size_t a = 0; a < t.bits_.size(); ++a) t.bits_[a] = (a >> position) & 1;
        return t;
    }

    int vars() const { return n_; }
    std::size_t rows() const { return bits_.size(); }
    bool operator[](std::size_t a) const { return bits_[a]; }
    void set(std::size_t a, bool v) { bits_[a] = v; }

    bool operator==(const TruthTable &o) const { return n_ == o.n_ && bits_ == o.bits_; }
    bool operator!=(const TruthTable &o) const { return !(*this == o); }

    TruthTable operator~() const { return map([](bool a) { return !a; }); }
    TruthTable operator&(const TruthTable &o) const { return zip(o, [](bool a, bool b) { return a && b; }); }
    TruthTable operator|(const TruthTable &o) const { return zip(o, [](bool a, bool b) { return a || b; }); }
    TruthTable operator^(const TruthTable &o) const { return zip(o, [](bool a, bool b) { return a != b; }); }

    static TruthTable ite(const TruthTable &f, const TruthTable &g, const TruthTable &h) {
        TruthTable t(f.n_);
        for (std::size_t a = 0; a < t.bits_.size(); ++a) t.bits_[a] = f.bits_[a] ? g.bits_[a] : h.bits_[a];
        return t;
    }

    // The cofactor for the variable at position p set to value.
    TruthTable restrict(int p, bool value) const {
        TruthTable t(n_);
        const std::size_t bit = std::size_t(1) << p;
        for (std::size_t a = 0; a < bits_.size(); ++a) t.bits_[a] = bits_[value ? (a | bit) : (a & ~bit)];
        return t;
    }

    TruthTable compose(int p, const TruthTable &g) const { return ite(g, restrict(p, true), restrict(p, false)); }
    TruthTable exists(int p) const { return restrict(p, true) | restrict(p, false); }
    TruthTable forall(int p) const { return restrict(p, true) & restrict(p, false); }

    bool dependsOn(int p) const { return restrict(p, true) != restrict(p, false); }

    std::size_t ones() const {
        std::size_t c = 0;
        for (bool b : bits_) c += b;
        return c;
    }

private:
    template <class F>
    TruthTable map(F f) const {
        TruthTable t(n_);
        for (std::size_t a = 0; a < bits_.size(); ++a) t.bits_[a] = f(bits_[a]);
        return t;
    }
    template <class F>
    TruthTable zip(const TruthTable &o, F f) const {
        if (o.n_ != n_) throw std::logic_error("truth tables of different widths");
        TruthTable t(n_);
        for (std::size_t a = 0; a < bits_.size(); ++a) t.bits_[a] = f(bits_[a], o.bits_[a]);
        return t;
    }

    int n_;
    std::vector<bool> bits_;
};

// The value of edge e under assignment a, read from the node records: an
// edge stands for its node's function, negated when its mark is 1; the
// terminal node is true.  positionOf maps a variable index to its position.
inline bool evaluate(Vorna_Edge e, std::uint64_t a, const std::vector<int> &positionOf) {
    bool negated = e.mark != 0;
    const Vorna_Node *n = e.node;
    while (n->v != 0) {
        const Vorna_Edge next = ((a >> positionOf.at(n->v)) & 1) ? n->t : n->f;
        negated ^= next.mark != 0;
        n = next.node;
    }
    return !negated;
}

// The truth table of e over nvars variables.  With variables made in order
// by a fresh library, variable index i + 1 sits at position i.
inline TruthTable truthTableOf(Vorna_Edge e, int nvars) {
    std::vector<int> positionOf(nvars + 1, -1);
    for (int i = 0; i < nvars; ++i) positionOf[i + 1] = i;
    TruthTable t(nvars);
    for (std::size_t a = 0; a < t.rows(); ++a) t.set(a, evaluate(e, a, positionOf));
    return t;
}

}  // namespace vorna_test

#endif
