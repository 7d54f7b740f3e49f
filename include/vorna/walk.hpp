// vorna/walk.hpp - walks over diagrams without recursion, and the exact
// numbers the counts are made of.  Part of vorna.hpp; include that
// instead.
//
// A walk keeps its own stack and visits each node once, so that a diagram
// 10^5 levels deep needs no deep stack.  Counting walks visit children
// before parents and give a child's number back once its last parent in
// the diagram has read it, so that a chain of n levels holds a few numbers
// at a time rather than n.
#ifndef VORNA_WALK_HPP
#define VORNA_WALK_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "vorna/detail.hpp"
#include "vorna/store.hpp"

namespace vorna {
namespace detail {

// Visits every node the roots reach once, each root's nodes else side
// first: fn(index).  The terminal is index 0.
template <class Fn>
void forEachNode(const Store &s, const std::vector<Edge> &roots, Fn &&fn) {
    NodeMap<char> seen(s.used());
    std::vector<std::uint32_t> stack;
    for (Edge r : roots) {
        stack.push_back(indexOf(r));
        while (!stack.empty()) {
            const std::uint32_t n = stack.back();
            stack.pop_back();
            if (seen.find(n) != nullptr) continue;
            seen.insert(n, 1);
            fn(n);
            if (n == 0) continue;
            stack.push_back(indexOf(s.record(n).hi));
            stack.push_back(indexOf(s.record(n).lo));
        }
    }
}

// Visits every node below root children first, each once: post(index)
// after both children (the terminal too, first).  Beside each node it
// keeps how many of the diagram's nodes point to it (twice for a node that
// is both children of one), so that a value kept for the node may go once
// they have all read it (consume), and a word for the caller (user).
class PostOrder {
public:
    explicit PostOrder(const Store &s) : s_(s), info_(s.used()) {}

    template <class Fn>
    void run(Edge root, Fn &&post) {
        // First pass: the parents of every node within the diagram.
        std::vector<std::uint32_t> stack{indexOf(root)};
        info_.insert(indexOf(root), Info{});
        while (!stack.empty()) {
            const std::uint32_t n = stack.back();
            stack.pop_back();
            if (n == 0) continue;
            for (const Edge c : {s_.record(n).lo, s_.record(n).hi}) {
                if (Info *i = info_.find(indexOf(c))) {
                    ++i->parents;
                } else {
                    info_.insert(indexOf(c), Info{1, 0, 0});
                    stack.push_back(indexOf(c));
                }
            }
        }
        // Second pass: children first.
        struct Frame {
            std::uint32_t n;
            bool expanded;
        };
        std::vector<Frame> frames{{indexOf(root), false}};
        while (!frames.empty()) {
            Frame &f = frames.back();
            const std::uint32_t n = f.n;
            Info &i = *info_.find(n);
            if (i.done != 0) {
                frames.pop_back();
            } else if (n != 0 && !f.expanded) {
                f.expanded = true;
                const Node &c = s_.record(n);
                const std::uint32_t hi = indexOf(c.hi), lo = indexOf(c.lo);
                frames.push_back(Frame{hi, false});
                frames.push_back(Frame{lo, false});
            } else {
                frames.pop_back();
                i.done = 1;
                post(n);
            }
        }
    }
    // One parent has read n's value: whether it was the last.
    bool consume(std::uint32_t n) { return --info_.find(n)->parents == 0; }
    std::uint32_t &user(std::uint32_t n) { return info_.find(n)->user; }
    std::size_t bytes() const { return info_.bytes(); }

private:
    struct Info {
        std::uint32_t parents = 0;
        std::uint32_t done = 0;
        std::uint32_t user = 0;
    };
    const Store &s_;
    NodeMap<Info> info_;
};

// An exact natural number in 32-bit words, little end first, as long as
// it needs.
class BigNat {
public:
    BigNat() = default;
    explicit BigNat(std::uint32_t small) {
        if (small != 0) w_.push_back(small);
    }
    static BigNat power(std::size_t k) {  // 2^k
        BigNat b;
        b.w_.assign(k / 32 + 1, 0);
        b.w_.back() = std::uint32_t{1} << (k % 32);
        return b;
    }

    bool zero() const { return w_.empty(); }
    std::size_t bytes() const { return w_.capacity() * sizeof(std::uint32_t); }

    BigNat &operator+=(const BigNat &o) {
        if (o.w_.size() > w_.size()) w_.resize(o.w_.size(), 0);
        std::uint64_t carry = 0;
        for (std::size_t i = 0; i < w_.size(); ++i) {
            const std::uint64_t d = std::uint64_t{w_[i]} + (i < o.w_.size() ? o.w_[i] : 0) + carry;
            w_[i] = static_cast<std::uint32_t>(d);
            carry = d >> 32;
            if (carry == 0 && i >= o.w_.size()) break;
        }
        if (carry != 0) w_.push_back(static_cast<std::uint32_t>(carry));
        return *this;
    }
    // *this - o, for o <= *this.
    BigNat &operator-=(const BigNat &o) {
        std::uint64_t borrow = 0;
        for (std::size_t i = 0; i < w_.size(); ++i) {
            const std::uint64_t d = std::uint64_t{w_[i]} - (i < o.w_.size() ? o.w_[i] : 0) - borrow;
            w_[i] = static_cast<std::uint32_t>(d);
            borrow = (d >> 32) & 1u;
            if (borrow == 0 && i >= o.w_.size()) break;
        }
        trim();
        return *this;
    }
    // This number times 2^k.
    BigNat shifted(std::size_t k) const {
        if (w_.empty()) return BigNat();
        BigNat r;
        const std::size_t words = k / 32;
        const unsigned bits = static_cast<unsigned>(k % 32);
        r.w_.assign(words + w_.size() + 1, 0);
        for (std::size_t i = 0; i < w_.size(); ++i) {
            const std::uint64_t x = std::uint64_t{w_[i]} << bits;
            r.w_[words + i] |= static_cast<std::uint32_t>(x);
            r.w_[words + i + 1] |= static_cast<std::uint32_t>(x >> 32);
        }
        r.trim();
        return r;
    }
    std::string decimal() const {
        std::vector<std::uint32_t> x = w_;
        std::string digits;
        while (!x.empty()) {
            std::uint64_t rest = 0;  // x /= 10^9, rest = x mod 10^9
            for (std::size_t i = x.size(); i-- > 0;) {
                const std::uint64_t cur = (rest << 32) | x[i];
                x[i] = static_cast<std::uint32_t>(cur / 1000000000u);
                rest = cur % 1000000000u;
            }
            while (!x.empty() && x.back() == 0) x.pop_back();
            for (int k = 0; k < 9; ++k, rest /= 10) digits.push_back(static_cast<char>('0' + rest % 10));
        }
        while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
        if (digits.empty()) digits = "0";
        return std::string(digits.rbegin(), digits.rend());
    }

private:
    void trim() {
        while (!w_.empty() && w_.back() == 0) w_.pop_back();
    }
    std::vector<std::uint32_t> w_;
};

}  // namespace detail
}  // namespace vorna

#endif  // VORNA_WALK_HPP
