// vorna/detail.hpp - edge helpers, a flat hash map and the exception types
// of the C++ layer.  Part of vorna.hpp; include that instead.
#ifndef VORNA_DETAIL_HPP
#define VORNA_DETAIL_HPP

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "vorna.h"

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

inline Vorna_Node *terminal() { return vorna_termTrue.node; }
inline bool isConstant(Vorna_Edge e) { return e.node == terminal(); }
inline bool isTrue(Vorna_Edge e) { return e.node == terminal() && e.mark == 0; }
inline bool isFalse(Vorna_Edge e) { return e.node == terminal() && e.mark != 0; }
inline bool sameEdge(Vorna_Edge a, Vorna_Edge b) { return a.node == b.node && a.mark == b.mark; }
inline Vorna_Edge makeEdge(Vorna_Node *n, unsigned char mark) {
    Vorna_Edge e;
    e.node = n;
    e.mark = mark;
    return e;
}
inline Vorna_Edge negate(Vorna_Edge e) {
    e.mark = e.mark ? 0 : 1;
    return e;
}
inline Vorna_Edge transferMark(Vorna_Edge e, unsigned char mark) {
    e.mark = (e.mark != 0) != (mark != 0) ? 1 : 0;
    return e;
}
// The cofactors of the function e stands for, its own mark applied.
inline Vorna_Edge thenOf(Vorna_Edge e) { return transferMark(e.node->t, e.mark); }
inline Vorna_Edge elseOf(Vorna_Edge e) { return transferMark(e.node->f, e.mark); }
// The position of variable index v in the order; the constant sorts last.
inline int orderOfIndex(int v) { return vornaVariableTable.table[v].order; }
inline int orderOf(const Vorna_Node *n) { return orderOfIndex(n->v); }
inline Vorna_Edge variableEdge(int v) { return vornaVariableTable.table[v].term; }
// Fortified or stamped with the current generation.
inline bool isLive(const Vorna_Node *n) { return n->count == 0 || n->count == vornaCount; }

// Node records hold pointers, so the low bit of a node's address is free
// for the mark.
inline std::uintptr_t edgeKey(Vorna_Edge e) {
    return reinterpret_cast<std::uintptr_t>(e.node) | (e.mark ? 1u : 0u);
}
inline Vorna_Edge edgeOfKey(std::uintptr_t k) {
    // A key is a node's address with the mark in its low bit: the address
    // comes back whole.
    return makeEdge(reinterpret_cast<Vorna_Node *>(k & ~std::uintptr_t(1)),  // NOLINT(performance-no-int-to-ptr)
                    static_cast<unsigned char>(k & 1u));
}
inline std::uintptr_t nodeKey(const Vorna_Node *n) { return reinterpret_cast<std::uintptr_t>(n); }

inline std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    return x;
}

// Open addressing with linear probing over keys of one or two words; the
// first word is never 0.  Lives for one call of one operation.
template <class V>
class Memo {
public:
    Memo() : slots_(64) {}

    const V *find(std::uintptr_t a, std::uintptr_t b = 0) const {
        for (std::size_t i = hash(a, b) & mask();; i = (i + 1) & mask()) {
            const Slot &s = slots_[i];
            if (s.a == 0) return nullptr;
            if (s.a == a && s.b == b) return &s.value;
        }
    }

    // The key must not be present.  Pointers from find() do not survive.
    void insert(std::uintptr_t a, std::uintptr_t b, const V &value) {
        if (2 * (used_ + 1) > slots_.size()) grow();
        place(a, b, value);
        ++used_;
    }
    void insert(std::uintptr_t a, const V &value) { insert(a, 0, value); }

    std::size_t size() const { return used_; }

private:
    struct Slot {
        std::uintptr_t a = 0, b = 0;
        V value{};
    };

    std::size_t mask() const { return slots_.size() - 1; }

    static std::size_t hash(std::uintptr_t a, std::uintptr_t b) {
        return static_cast<std::size_t>(
            mix((std::uint64_t(a) * 0x9E3779B97F4A7C15ull) ^ (std::uint64_t(b) * 0xC2B2AE3D27D4EB4Full)));
    }

    void place(std::uintptr_t a, std::uintptr_t b, const V &value) {
        std::size_t i = hash(a, b) & mask();
        while (slots_[i].a != 0) i = (i + 1) & mask();
        slots_[i].a = a;
        slots_[i].b = b;
        slots_[i].value = value;
    }

    void grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (const Slot &s : old)
            if (s.a != 0) place(s.a, s.b, s.value);
    }

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

// A zeroed array of trivially copyable records for the layer's large
// tables: from 2 MiB on it is mapped on its own with the advice to back it
// by huge pages, since its look-ups go anywhere in it and small pages would
// cost a page walk nearly every time.  Throws std::bad_alloc.
template <class T>
class Table {
public:
    Table() = default;
    explicit Table(std::size_t n) : n_(n) {
        if (n == 0) return;
        bytes_ = n * sizeof(T);
        if (bytes_ >= kHuge) {
            bytes_ = (bytes_ + kHuge - 1) / kHuge * kHuge;
            void *p = mmap(nullptr, bytes_ + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED) throw std::bad_alloc();
            // Aligned to a huge page, and the slack before and after given back.
            const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(p);
            const std::uintptr_t aligned = (start + kHuge - 1) / kHuge * kHuge;
            if (aligned > start) munmap(p, aligned - start);
            if (kHuge > aligned - start)
                munmap(reinterpret_cast<void *>(aligned + bytes_),  // NOLINT(performance-no-int-to-ptr)
                       kHuge - (aligned - start));
            map_ = reinterpret_cast<void *>(aligned);  // NOLINT(performance-no-int-to-ptr)
            (void)madvise(map_, bytes_, MADV_HUGEPAGE);
            data_ = static_cast<T *>(map_);
        } else {
            data_ = static_cast<T *>(::operator new(bytes_));
            std::memset(static_cast<void *>(data_), 0, bytes_);
        }
    }
    ~Table() { release(); }
    Table(const Table &) = delete;
    Table &operator=(const Table &) = delete;
    Table(Table &&o) noexcept { take(o); }
    Table &operator=(Table &&o) noexcept {
        if (this != &o) {
            release();
            take(o);
        }
        return *this;
    }

    T &operator[](std::size_t i) { return data_[i]; }
    const T &operator[](std::size_t i) const { return data_[i]; }
    T *begin() { return data_; }
    T *end() { return data_ + n_; }
    const T *begin() const { return data_; }
    const T *end() const { return data_ + n_; }
    std::size_t size() const { return n_; }

private:
    static constexpr std::size_t kHuge = std::size_t(2) << 20;

    void release() noexcept {
        if (map_ != nullptr) {
            munmap(map_, bytes_);
        } else if (data_ != nullptr) {
            ::operator delete(data_);
        }
        data_ = nullptr;
        map_ = nullptr;
        n_ = 0;
    }
    void take(Table &o) noexcept {
        data_ = o.data_;
        map_ = o.map_;
        n_ = o.n_;
        bytes_ = o.bytes_;
        o.data_ = nullptr;
        o.map_ = nullptr;
        o.n_ = 0;
    }

    T *data_ = nullptr;
    void *map_ = nullptr;
    std::size_t n_ = 0, bytes_ = 0;
};

// "vorna: <operation>: <complaint>", built by appending.
inline std::string message(const char *what, const char *complaint) {
    std::string m = "vorna: ";
    m += what;
    m += ": ";
    m += complaint;
    return m;
}

// A variable's own edge: uncomplemented, else false, then true.
inline bool isVariableEdge(Vorna_Edge e) {
    return e.node != nullptr && e.node != terminal() && e.mark == 0 && isTrue(e.node->t) &&
           isFalse(e.node->f);
}

}  // namespace detail
}  // namespace vorna

#endif  // VORNA_DETAIL_HPP
