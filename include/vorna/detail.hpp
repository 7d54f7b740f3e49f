// vorna/detail.hpp - what every piece of the C++ layer shares: the
// exception of the memory limit, the message format, the edge encoding, a
// mixing function and a flat hash map for one call of one operation.  Part
// of vorna.hpp; include that instead.
#ifndef VORNA_DETAIL_HPP
#define VORNA_DETAIL_HPP

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorna {

// Thrown when an operation would take the session's storage past its
// memory limit (Options::memory_limit), and when the sizes asked for cannot
// be had at all.  The operation that throws is undone: its result is
// dropped, and every Bdd made before it keeps its function.
class memory_limit_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace detail {

// An edge is a node's index shifted left, with the complement in the low
// bit: 0 is the constant true (the terminal node, index 0), 1 is false.
// Indices stay below 2^30, so an edge never has its top bit set and the
// operation cache can tell an edge from an operation's tag.
using Edge = std::uint32_t;
constexpr Edge kTrue = 0;
constexpr Edge kFalse = 1;
constexpr std::uint32_t kMaxNodes = (std::uint32_t{1} << 30) - 1;

constexpr std::uint32_t indexOf(Edge e) { return e >> 1; }
constexpr bool isConstant(Edge e) { return e <= 1; }
constexpr bool isComplemented(Edge e) { return (e & 1u) != 0; }
constexpr Edge regular(Edge e) { return e & ~Edge{1}; }
constexpr Edge negate(Edge e) { return e ^ 1u; }
// e, complemented once more when m is 1.
constexpr Edge withMark(Edge e, std::uint32_t m) { return e ^ (m & 1u); }

inline std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    return x;
}

// "vorna: <operation>: <complaint>", built by appending.
inline std::string message(const char *what, const char *complaint) {
    std::string m = "vorna: ";
    m += what;
    m += ": ";
    m += complaint;
    return m;
}

// Open addressing with linear probing over keys of one or two words; the
// first word is never ~0.  Lives for one call of one operation.
template <class V>
class Memo {
public:
    Memo() : slots_(64) {}

    const V *find(std::uint64_t a, std::uint64_t b = 0) const {
        for (std::size_t i = hash(a, b) & mask();; i = (i + 1) & mask()) {
            const Slot &s = slots_[i];
            if (s.a == kEmpty) return nullptr;
            if (s.a == a && s.b == b) return &s.value;
        }
    }

    V *find(std::uint64_t a, std::uint64_t b = 0) {
        for (std::size_t i = hash(a, b) & mask();; i = (i + 1) & mask()) {
            Slot &s = slots_[i];
            if (s.a == kEmpty) return nullptr;
            if (s.a == a && s.b == b) return &s.value;
        }
    }

    // The key must not be present.  Pointers from find() do not survive.
    void insert(std::uint64_t a, std::uint64_t b, const V &value) {
        if (2 * (used_ + 1) > slots_.size()) grow();
        place(a, b, value);
        ++used_;
    }
    void insert(std::uint64_t a, const V &value) { insert(a, 0, value); }

    std::size_t size() const { return used_; }
    // What the map holds, for the accounting of an operation's memory.
    std::size_t bytes() const { return slots_.capacity() * sizeof(Slot); }

private:
    static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
    struct Slot {
        std::uint64_t a = kEmpty, b = 0;
        V value{};
    };

    std::size_t mask() const { return slots_.size() - 1; }

    static std::size_t hash(std::uint64_t a, std::uint64_t b) {
        return static_cast<std::size_t>(mix((a * 0x9E3779B97F4A7C15ull) ^ (b * 0xC2B2AE3D27D4EB4Full)));
    }

    void place(std::uint64_t a, std::uint64_t b, const V &value) {
        std::size_t i = hash(a, b) & mask();
        while (slots_[i].a != kEmpty) i = (i + 1) & mask();
        slots_[i].a = a;
        slots_[i].b = b;
        slots_[i].value = value;
    }

    void grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (const Slot &s : old)
            if (s.a != kEmpty) place(s.a, s.b, s.value);
    }

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

}  // namespace detail
}  // namespace vorna

#endif  // VORNA_DETAIL_HPP
