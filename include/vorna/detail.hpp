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

// Room for one more element, the capacity doubling (so that a push_back
// after it cannot fail, and n of them cost linear time).
template <class Container>
void roomForOne(Container &c) {
    if (c.size() == c.capacity()) c.reserve(c.size() < 8 ? 16 : 2 * c.size());
}

// "vorna: <operation>: <complaint>", built by appending.
inline std::string message(const char *what, const char *complaint) {
    std::string m = "vorna: ";
    m += what;
    m += ": ";
    m += complaint;
    return m;
}

// Open addressing with linear probing over keys of one word (node
// indices, or addresses); the key ~0 is never stored.  Lives for one call
// of one operation.
template <class V, class K = std::uint32_t>
class Memo {
public:
    Memo() : slots_(64) {}

    const V *find(K k) const {
        for (std::size_t i = hash(k) & mask();; i = (i + 1) & mask()) {
            const Slot &s = slots_[i];
            if (s.key == kEmpty) return nullptr;
            if (s.key == k) return &s.value;
        }
    }
    V *find(K k) {
        for (std::size_t i = hash(k) & mask();; i = (i + 1) & mask()) {
            Slot &s = slots_[i];
            if (s.key == kEmpty) return nullptr;
            if (s.key == k) return &s.value;
        }
    }

    // The key must not be present.  Pointers from find() do not survive.
    V &insert(K k, const V &value) {
        if (2 * (used_ + 1) > slots_.size()) grow();
        ++used_;
        return place(k, value);
    }

    std::size_t size() const { return used_; }
    // What the map holds, for the accounting of an operation's memory.
    std::size_t bytes() const { return slots_.capacity() * sizeof(Slot); }

private:
    static constexpr K kEmpty = static_cast<K>(~K{0});
    struct Slot {
        K key = kEmpty;
        V value{};
    };

    std::size_t mask() const { return slots_.size() - 1; }
    static std::size_t hash(K k) { return static_cast<std::size_t>(mix(static_cast<std::uint64_t>(k) * 0x9E3779B97F4A7C15ull)); }

    V &place(K k, const V &value) {
        std::size_t i = hash(k) & mask();
        while (slots_[i].key != kEmpty) i = (i + 1) & mask();
        slots_[i].key = k;
        slots_[i].value = value;
        return slots_[i].value;
    }

    void grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (const Slot &s : old)
            if (s.key != kEmpty) place(s.key, s.value);
    }

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

// A map from node indices below `universe` to values: a hash map while it
// is small, an array over every index once that takes less room, so that a
// walk over most of a store costs a few bytes per record and one over a
// small diagram only what it visits.
template <class V>
class NodeMap {
public:
    explicit NodeMap(std::size_t universe) : universe_(universe) {}

    V *find(std::uint32_t n) {
        if (!dense_.empty()) return present(n) ? &dense_[n] : nullptr;
        return sparse_.find(n);
    }
    const V *find(std::uint32_t n) const {
        if (!dense_.empty()) return present(n) ? &dense_[n] : nullptr;
        return sparse_.find(n);
    }
    // n must not be present.
    V &insert(std::uint32_t n, const V &value) {
        if (dense_.empty() && universe_ > 0 && sparse_.bytes() > universe_ * (sizeof(V) + 1)) densify();
        ++size_;
        if (dense_.empty()) return sparse_.insert(n, value);
        bits_[n / 64] |= std::uint64_t{1} << (n % 64);
        dense_[n] = value;
        return dense_[n];
    }
    std::size_t size() const { return size_; }
    std::size_t bytes() const {
        return dense_.empty() ? sparse_.bytes() : dense_.capacity() * sizeof(V) + bits_.capacity() * sizeof(std::uint64_t);
    }

private:
    bool present(std::uint32_t n) const { return ((bits_[n / 64] >> (n % 64)) & 1u) != 0; }
    void densify() {
        std::vector<V> dense(universe_);
        std::vector<std::uint64_t> bits((universe_ + 63) / 64, 0);
        for (std::uint32_t n = 0; n < universe_; ++n)
            if (const V *v = sparse_.find(n)) {
                dense[n] = *v;
                bits[n / 64] |= std::uint64_t{1} << (n % 64);
            }
        dense_.swap(dense);
        bits_.swap(bits);
        sparse_ = Memo<V>();
    }

    std::size_t universe_;
    std::size_t size_ = 0;
    Memo<V> sparse_;
    std::vector<V> dense_;
    std::vector<std::uint64_t> bits_;
};

}  // namespace detail
}  // namespace vorna

#endif  // VORNA_DETAIL_HPP
