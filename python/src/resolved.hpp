// resolved.hpp - arguments resolved once per manager: the cube of the
// names exist and forall are given, the literals and renamings of let.  A
// program passes the same names again and again (the constants of its
// code), and turning them into variables costs more than the operation's
// cached result.  The entries are keyed by the objects themselves, exact
// str (and the bools, and a marker that stands for a kind of value) only,
// whose addresses no other object can take while the entry holds them; a
// different object with the same text is a miss.
#ifndef VORNA_PYTHON_RESOLVED_HPP
#define VORNA_PYTHON_RESOLVED_HPP

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "errors.hpp"

namespace vorna_python {

template <class V>
class Resolved {
public:
    static constexpr std::size_t kSlots = 64;
    static constexpr std::size_t kMaxKey = 8;  // objects per key

    Resolved() = default;
    Resolved(const Resolved &) = delete;
    Resolved &operator=(const Resolved &) = delete;
    ~Resolved() { clear(); }

    // Whether the objects can be a key: few, and exact str, bools or the
    // marker (an object that lives as long as the module, standing for a
    // kind of value).
    static bool cacheable(PyObject *const *key, std::size_t n, PyObject *marker = nullptr) {
        if (n == 0 || n > kMaxKey) return false;
        for (std::size_t i = 0; i < n; ++i)
            if (!PyUnicode_CheckExact(key[i]) && key[i] != Py_True && key[i] != Py_False && key[i] != marker) return false;
        return true;
    }

    V *find(PyObject *const *key, std::size_t n) {
        Slot &s = slots_[slot(key, n)];
        if (s.size != n) return nullptr;
        for (std::size_t i = 0; i < n; ++i)
            if (s.key[i] != key[i]) return nullptr;
        return &s.value;
    }

    void store(PyObject *const *key, std::size_t n, V value) {
        Slot &s = slots_[slot(key, n)];
        release(s);
        for (std::size_t i = 0; i < n; ++i) {
            Py_INCREF(key[i]);
            s.key[i] = key[i];
        }
        s.size = n;
        s.value = std::move(value);
    }

    void clear() {
        for (Slot &s : slots_) release(s);
    }

private:
    struct Slot {
        std::array<PyObject *, kMaxKey> key{};
        std::size_t size = 0;
        V value{};
    };

    static std::size_t slot(PyObject *const *key, std::size_t n) {
        std::uint64_t h = n;
        for (std::size_t i = 0; i < n; ++i)
            h = (h ^ reinterpret_cast<std::uintptr_t>(key[i])) * 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(h >> 58) & (kSlots - 1);
    }

    // Exact str, bools and the marker: releasing them runs no Python code.
    static void release(Slot &s) {
        for (std::size_t i = 0; i < s.size; ++i) Py_DECREF(s.key[i]);
        s.size = 0;
        s.value = V{};
    }

    std::array<Slot, kSlots> slots_;
};

}  // namespace vorna_python

#endif  // VORNA_PYTHON_RESOLVED_HPP
