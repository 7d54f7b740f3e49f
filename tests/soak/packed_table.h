// A truth table over N variables packed into 64-bit words, for the soak
// program and the fuzzer, which update their oracle millions of times.
// Bit a is the function's value under assignment a, where bit i of a is the
// value of the variable at position i (creation order).  fromDiagram() reads
// a diagram by walking its node records, never through the library's
// operations.
#ifndef VORNA_TESTS_PACKED_TABLE_H
#define VORNA_TESTS_PACKED_TABLE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "vorna.h"

namespace vorna_test {

template <int N>
class PackedTable {
    static_assert(N >= 6 && N <= 20, "at least one full word");

public:
    static constexpr int kWords = 1 << (N - 6);

    static PackedTable constant(bool value) {
        PackedTable t;
        t.w_.fill(value ? ~std::uint64_t(0) : 0);
        return t;
    }

    static PackedTable variable(int position) {
        static constexpr std::uint64_t kMasks[6] = {
            0xAAAAAAAAAAAAAAAAull, 0xCCCCCCCCCCCCCCCCull, 0xF0F0F0F0F0F0F0F0ull,
            0xFF00FF00FF00FF00ull, 0xFFFF0000FFFF0000ull, 0xFFFFFFFF00000000ull};
        PackedTable t;
        for (int i = 0; i < kWords; ++i)
            t.w_[i] = position < 6 ? kMasks[position]
                                   : (((i >> (position - 6)) & 1) ? ~std::uint64_t(0) : 0);
        return t;
    }

    // The value under assignment a, and the number of satisfying assignments.
    bool at(std::size_t a) const { return ((w_[a >> 6] >> (a & 63)) & 1) != 0; }
    void set(std::size_t a, bool value) {
        const std::uint64_t bit = std::uint64_t(1) << (a & 63);
        w_[a >> 6] = value ? w_[a >> 6] | bit : w_[a >> 6] & ~bit;
    }
    int count() const {
        int n = 0;
        for (std::uint64_t w : w_) n += __builtin_popcountll(w);
        return n;
    }

    bool operator==(const PackedTable &o) const { return w_ == o.w_; }
    bool operator!=(const PackedTable &o) const { return w_ != o.w_; }

    PackedTable operator~() const {
        PackedTable t;
        for (int i = 0; i < kWords; ++i) t.w_[i] = ~w_[i];
        return t;
    }

    static PackedTable ite(const PackedTable &f, const PackedTable &g, const PackedTable &h) {
        PackedTable t;
        for (int i = 0; i < kWords; ++i) t.w_[i] = (f.w_[i] & g.w_[i]) | (~f.w_[i] & h.w_[i]);
        return t;
    }

    // The cofactor for the variable at position p set to value (spread over
    // both halves, so the result does not depend on p).
    PackedTable restrict(int p, bool value) const {
        PackedTable t;
        if (p < 6) {
            const std::uint64_t m = variable(p).w_[0];
            const int shift = 1 << p;
            for (int i = 0; i < kWords; ++i) {
                if (value) {
                    const std::uint64_t hi = w_[i] & m;
                    t.w_[i] = hi | (hi >> shift);
                } else {
                    const std::uint64_t lo = w_[i] & ~m;
                    t.w_[i] = lo | (lo << shift);
                }
            }
        } else {
            const int bit = 1 << (p - 6);
            for (int i = 0; i < kWords; ++i) t.w_[i] = w_[value ? (i | bit) : (i & ~bit)];
        }
        return t;
    }

    PackedTable compose(int p, const PackedTable &g) const {
        return ite(g, restrict(p, true), restrict(p, false));
    }
    PackedTable exists(int p) const { return ite(restrict(p, true), constant(true), restrict(p, false)); }
    PackedTable forall(int p) const { return ite(restrict(p, true), restrict(p, false), constant(false)); }

    std::size_t hash() const {
        std::uint64_t h = 0x9E3779B97F4A7C15ull;
        for (std::uint64_t w : w_) h = (h ^ w) * 0x100000001B3ull;
        return static_cast<std::size_t>(h);
    }

    // The function of edge e, read from the node records; variable index i
    // sits at position i - 1 (variables made in order by a fresh library).
    // memo maps a node to its own (uncomplemented) function.
    static PackedTable fromDiagram(Vorna_Edge e,
                                   std::unordered_map<const Vorna_Node *, PackedTable> &memo) {
        const PackedTable &node = ofNode(e.node, memo);
        return e.mark ? ~node : node;
    }

private:
    static const PackedTable &ofNode(const Vorna_Node *n,
                                     std::unordered_map<const Vorna_Node *, PackedTable> &memo) {
        auto it = memo.find(n);
        if (it != memo.end()) return it->second;
        PackedTable value;
        if (n->v == 0) {
            value = constant(true);
        } else {
            const PackedTable hi = fromDiagram(n->t, memo);
            const PackedTable lo = fromDiagram(n->f, memo);
            value = ite(variable(n->v - 1), hi, lo);
        }
        return memo.emplace(n, value).first->second;
    }

    std::array<std::uint64_t, kWords> w_{};
};

}  // namespace vorna_test

#endif
