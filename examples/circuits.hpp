// circuits.hpp - standard circuit families of any width, written as ISCAS-style
// .bench netlists (the format examples/netlist.hpp reads).
//
//   adder N       a + b of two N-bit numbers, ripple carry: outputs s0 .. sN
//   multiplier N  a * b of two N-bit numbers (N >= 2), an array of ripple-carry
//                 rows: outputs p0 .. p(2N-1)
//   comparator N  a < b, a = b and a > b of two unsigned N-bit numbers:
//                 outputs lt, eq, gt
//   parity N      the exclusive or of x0 .. x(N-1), a balanced tree of
//                 two-input gates: output p
//   priority N    priority encoder of the requests r0 .. r(N-1) (N >= 2), the
//                 highest index winning: outputs valid and y0 .. y(K-1), the
//                 winner's index in K = ceil(log2 N) bits (0 when none)
//
// Bit 0 is the least significant.  The inputs of the two-operand families are
// declared interleaved (a0, b0, a1, b1, ...) or grouped (a0 .. a(N-1), then
// b0 .. b(N-1)); a reader that makes one variable per input in declaration
// order gets small diagrams for adders and comparators from the first order
// and exponentially large ones from the second.
//
// Header-only, C++17, no dependencies.
#ifndef VORNA_CIRCUITS_HPP
#define VORNA_CIRCUITS_HPP

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace circuits {

enum class Family { Adder, Multiplier, Comparator, Parity, Priority };
enum class InputOrder { Interleaved, Grouped };

struct FamilyInfo {
    Family family;
    const char *name;
    int minWidth;
};

inline const std::vector<FamilyInfo> &families() {
    static const std::vector<FamilyInfo> all = {
        {Family::Adder, "adder", 1},         {Family::Multiplier, "multiplier", 2},
        {Family::Comparator, "comparator", 1}, {Family::Parity, "parity", 1},
        {Family::Priority, "priority", 2},
    };
    return all;
}

// The family of a name; throws std::invalid_argument for an unknown one.
inline const FamilyInfo &family(const std::string &name) {
    for (const FamilyInfo &f : families())
        if (name == f.name) return f;
    throw std::invalid_argument("unknown circuit family '" + name + "'");
}

namespace detail {

// A netlist being written: inputs, outputs and gates, each gate a fresh
// signal named n<number>.  An empty signal name stands for the constant 0
// and is folded away, so that no constant ever reaches the file.
class Writer {
public:
    using Signal = std::string;

    Signal input(const std::string &name) {
        inputs_ += "INPUT(" + name + ")\n";
        return name;
    }
    void output(const std::string &name, const Signal &s) {
        if (s.empty()) throw std::logic_error("output " + name + " is constant");
        outputs_ += "OUTPUT(" + name + ")\n";
        gates_ += name + " = BUFF(" + s + ")\n";
    }
    Signal gate(const char *type, const std::vector<Signal> &in) {
        const Signal s = "n" + std::to_string(++count_);
        gates_ += s + " = " + type + "(";
        for (std::size_t i = 0; i < in.size(); ++i) gates_ += (i > 0 ? ", " : "") + in[i];
        gates_ += ")\n";
        return s;
    }
    Signal NOT(const Signal &a) { return gate("NOT", {a}); }
    Signal AND(const Signal &a, const Signal &b) {
        return a.empty() || b.empty() ? Signal() : gate("AND", {a, b});
    }
    Signal OR(const Signal &a, const Signal &b) {
        return a.empty() ? b : b.empty() ? a : gate("OR", {a, b});
    }
    Signal XOR(const Signal &a, const Signal &b) {
        return a.empty() ? b : b.empty() ? a : gate("XOR", {a, b});
    }
    // Sum and carry of three bits, any of them the constant 0.
    std::pair<Signal, Signal> fullAdder(const Signal &a, const Signal &b, const Signal &c) {
        const Signal half = XOR(a, b);
        return {XOR(half, c), OR(AND(a, b), AND(half, c))};
    }
    std::string text(const std::string &title) const {
        return "# " + title + "\n" + inputs_ + outputs_ + gates_;
    }

private:
    std::string inputs_, outputs_, gates_;
    int count_ = 0;
};

using Signal = Writer::Signal;
using Word = std::vector<Signal>;  // bit 0 first

// Two n-bit operands a and b, declared in the order asked for.
inline std::pair<Word, Word> operands(Writer &w, int n, InputOrder order) {
    Word a(static_cast<std::size_t>(n)), b(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (order == InputOrder::Interleaved) {
            a[i] = w.input("a" + std::to_string(i));
            b[i] = w.input("b" + std::to_string(i));
        }
    }
    if (order == InputOrder::Grouped) {
        for (std::size_t i = 0; i < a.size(); ++i) a[i] = w.input("a" + std::to_string(i));
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = w.input("b" + std::to_string(i));
    }
    return {a, b};
}

// x + y by ripple carry; the result is one bit longer than the longer word.
inline Word add(Writer &w, const Word &x, const Word &y) {
    const std::size_t n = std::max(x.size(), y.size());
    Word sum(n + 1);
    Signal carry;
    for (std::size_t i = 0; i < n; ++i) {
        const auto [s, c] = w.fullAdder(i < x.size() ? x[i] : Signal(), i < y.size() ? y[i] : Signal(),
                                        carry);
        sum[i] = s;
        carry = c;
    }
    sum[n] = carry;
    return sum;
}

inline void adder(Writer &w, int n, InputOrder order) {
    const auto [a, b] = operands(w, n, order);
    const Word s = add(w, a, b);
    for (std::size_t i = 0; i < s.size(); ++i) w.output("s" + std::to_string(i), s[i]);
}

// Row i of the array is a AND b_i, shifted by i; each row is added to the
// sum of the rows before it.
inline void multiplier(Writer &w, int n, InputOrder order) {
    const auto [a, b] = operands(w, n, order);
    Word product;
    for (std::size_t i = 0; i < b.size(); ++i) {
        Word row(i);  // i constant zeros, then the partial products
        for (const Signal &aj : a) row.push_back(w.AND(aj, b[i]));
        product = add(w, product, row);  // after row i: n + i + 1 bits
    }
    for (std::size_t i = 0; i < product.size(); ++i) w.output("p" + std::to_string(i), product[i]);
}

// From the most significant bit down: a > b when a higher bit decides for a
// while all bits above it are equal.
inline void comparator(Writer &w, int n, InputOrder order) {
    const auto [a, b] = operands(w, n, order);
    Signal lt, gt, eq;
    for (std::size_t k = a.size(); k-- > 0;) {
        const Signal notA = w.NOT(a[k]), notB = w.NOT(b[k]);
        const Signal aWins = w.AND(a[k], notB), bWins = w.AND(notA, b[k]);
        const Signal same = w.gate("XNOR", {a[k], b[k]});
        if (k + 1 == a.size()) {
            gt = aWins, lt = bWins, eq = same;
            continue;
        }
        gt = w.OR(gt, w.AND(eq, aWins));
        lt = w.OR(lt, w.AND(eq, bWins));
        eq = w.AND(eq, same);
    }
    w.output("lt", lt);
    w.output("eq", eq);
    w.output("gt", gt);
}

inline Signal xorTree(Writer &w, const Word &x, std::size_t from, std::size_t to) {
    if (to - from == 1) return x[from];
    const std::size_t mid = from + (to - from) / 2;
    return w.XOR(xorTree(w, x, from, mid), xorTree(w, x, mid, to));
}

inline void parity(Writer &w, int n) {
    Word x(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = w.input("x" + std::to_string(i));
    w.output("p", xorTree(w, x, 0, x.size()));
}

// wins_i = r_i AND NOT (r_(i+1) OR ... OR r_(N-1)); bit k of the index is
// the disjunction of the wins_i whose index has bit k set.
inline void priority(Writer &w, int n) {
    Word r(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = w.input("r" + std::to_string(i));
    Word wins(r.size());
    Signal above;  // the disjunction of the requests above i
    for (std::size_t i = r.size(); i-- > 0;) {
        wins[i] = above.empty() ? r[i] : w.AND(r[i], w.NOT(above));
        above = w.OR(above, r[i]);
    }
    w.output("valid", above);
    int bits = 0;
    while ((std::size_t(1) << bits) < r.size()) ++bits;
    for (int k = 0; k < bits; ++k) {
        Signal y;
        for (std::size_t i = 0; i < r.size(); ++i)
            if ((i >> k) & 1u) y = w.OR(y, wins[i]);
        w.output("y" + std::to_string(k), y);
    }
}

}  // namespace detail

// The .bench text of a family at a width; throws std::invalid_argument for a
// width below the family's least.
inline std::string bench(const FamilyInfo &f, int width, InputOrder order = InputOrder::Interleaved) {
    if (width < f.minWidth)
        throw std::invalid_argument(std::string(f.name) + " needs a width of at least " +
                                    std::to_string(f.minWidth));
    detail::Writer w;
    switch (f.family) {
        case Family::Adder: detail::adder(w, width, order); break;
        case Family::Multiplier: detail::multiplier(w, width, order); break;
        case Family::Comparator: detail::comparator(w, width, order); break;
        case Family::Parity: detail::parity(w, width); break;
        case Family::Priority: detail::priority(w, width); break;
    }
    std::string title = std::string(f.name) + " " + std::to_string(width);
    if (f.family == Family::Adder || f.family == Family::Multiplier || f.family == Family::Comparator)
        title += order == InputOrder::Interleaved ? ", inputs interleaved" : ", inputs grouped";
    return w.text(title + " (written by gencircuit)");
}

}  // namespace circuits

#endif  // VORNA_CIRCUITS_HPP
