// vorna/roots.hpp - the root table: one record per function that handles
// hold.  Part of vorna.hpp; include that instead.
//
// A handle (vorna::Bdd) points at a root {edge, reference count}; copies
// share it.  The handle only counts: a root whose count falls to zero
// stays in the table, dead, until the table sweeps it (when it needs a
// free root, and before the session walks the roots), so dropping a handle
// costs one decrement.  A dead root is revived when its edge is asked for
// again before a sweep.
#ifndef VORNA_ROOTS_HPP
#define VORNA_ROOTS_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "vorna.h"
#include "vorna/detail.hpp"

namespace vorna {
namespace detail {

// One function held by handles: the edge and the number of handles.
struct Root {
    union {
        Vorna_Node *node;
        Root *nextFree;  // while free
    };
    std::uint32_t refs;
    unsigned char mark;
    unsigned char used;  // 1 from acquire to the sweep that frees it
};

// Roots live in chunks that never move, so a handle may point at its root.
// There is one root per function held: handles of the same function share
// it, so a root's address names the function for as long as any handle
// holds it, across generations, moves and new orders (std::hash<Bdd>).
class Roots {
public:
    static constexpr std::size_t kChunk = 1024;

    // The root of e, with one more reference.
    Root *acquire(Vorna_Edge e) {
        const std::uintptr_t key = edgeKey(e);
        std::size_t i = slot(key);
        for (; index_[i] != nullptr; i = (i + 1) & mask_) {
            Root *r = index_[i];
            if (r->node == e.node && r->mark == e.mark) {
                ++r->refs;
                return r;
            }
        }
        if (free_ == nullptr) {
            // The dead roots first; when they were fewer than a quarter,
            // a quarter more chunks, so that sweeps stay rare.
            const std::size_t freed = sweep();
            if (freed < (used_ + freed) / 4 + 1) grow(chunks_.size() / 4 + 1);
            for (i = slot(key); index_[i] != nullptr; i = (i + 1) & mask_) {}
        }
        Root *r = free_;
        free_ = r->nextFree;
        r->node = e.node;
        r->mark = e.mark;
        r->refs = 1;
        r->used = 1;
        ++used_;
        index_[i] = r;
        return r;
    }

    // Frees every dead root; returns how many.  The roots in use keep
    // their addresses.
    std::size_t sweep() {
        std::size_t freed = 0;
        for (auto &chunk : chunks_)
            for (std::size_t i = 0; i < kChunk; ++i) {
                Root &r = chunk[i];
                if (r.used == 0 || r.refs != 0) continue;
                unindex(&r);
                r.used = 0;
                r.nextFree = free_;
                free_ = &r;
                --used_;
                ++freed;
            }
        return freed;
    }

    // fn(Root &) for every root that handles hold, always in the same
    // order.  Sweep first when the dead ones must not stay.
    template <class Fn>
    void forEach(Fn &&fn) {
        for (auto &chunk : chunks_)
            for (std::size_t i = 0; i < kChunk; ++i)
                if (chunk[i].refs != 0) fn(chunk[i]);
    }
    // After a sweep and fn giving roots new edges (a move): distinct roots
    // must still hold distinct edges, as distinct functions do in any order.
    template <class Fn>
    void repoint(Fn &&fn) {
        forEach(fn);
        reindex(index_.size());
    }
    // Roots taken and not yet swept, dead ones included.
    std::size_t used() const { return used_; }
    // Roots that handles hold: a walk over the chunks.
    std::size_t held() const {
        std::size_t n = 0;
        for (const auto &chunk : chunks_)
            for (std::size_t i = 0; i < kChunk; ++i) n += chunk[i].refs != 0 ? 1 : 0;
        return n;
    }
    // What the roots take: their chunks and the index (at most half full,
    // so up to four slots per root just after it doubles), counted from
    // the first chunk on, which comes with the first handle and is never
    // given back.
    std::size_t bytes() const {
        return std::max<std::size_t>(chunks_.size(), 1) * kChunk * sizeof(Root) + index_.size() * sizeof(void *);  // a pointer a slot
    }

private:
    std::size_t slot(std::uintptr_t key) const { return static_cast<std::size_t>(mix(key * 0x9E3779B97F4A7C15ull)) & mask_; }

    void grow(std::size_t chunks) {
        for (std::size_t c = 0; c < chunks; ++c) {
            std::unique_ptr<Root[]> chunk(new Root[kChunk]);
            for (std::size_t i = 0; i < kChunk; ++i) {
                chunk[i].refs = 0;
                chunk[i].mark = 0;
                chunk[i].used = 0;
                chunk[i].nextFree = i + 1 < kChunk ? &chunk[i + 1] : free_;
            }
            free_ = &chunk[0];
            chunks_.push_back(std::move(chunk));
        }
        // Linear probing wants a power of two and a load of at most one
        // half: the smallest such index for every root the chunks can hold.
        std::size_t slots = index_.size();
        while (slots < 2 * kChunk * chunks_.size()) slots *= 2;
        if (slots != index_.size()) reindex(slots);
    }

    void reindex(std::size_t slots) {
        std::vector<Root *>(slots, nullptr).swap(index_);
        mask_ = slots - 1;
        for (auto &chunk : chunks_)
            for (std::size_t k = 0; k < kChunk; ++k) {
                Root &r = chunk[k];
                if (r.used == 0) continue;
                std::size_t i = slot(edgeKey(makeEdge(r.node, r.mark)));
                while (index_[i] != nullptr) i = (i + 1) & mask_;
                index_[i] = &r;
            }
    }

    // Linear probing without tombstones: the entries after the hole that
    // could not sit at their own slot move back into it.
    void unindex(const Root *r) noexcept {
        std::size_t i = slot(edgeKey(makeEdge(r->node, r->mark)));
        while (index_[i] != r) i = (i + 1) & mask_;
        for (std::size_t j = (i + 1) & mask_; index_[j] != nullptr; j = (j + 1) & mask_) {
            const std::size_t home = slot(edgeKey(makeEdge(index_[j]->node, index_[j]->mark)));
            // Does home lie cyclically in (i, j]?  Then the entry stays.
            if (i <= j ? (i < home && home <= j) : (i < home || home <= j)) continue;
            index_[i] = index_[j];
            i = j;
        }
        index_[i] = nullptr;
    }

    std::vector<std::unique_ptr<Root[]>> chunks_;
    Root *free_ = nullptr;
    std::size_t used_ = 0;
    std::vector<Root *> index_ = std::vector<Root *>(2 * kChunk, nullptr);
    std::size_t mask_ = 2 * kChunk - 1;
};

}  // namespace detail
}  // namespace vorna

#endif  // VORNA_ROOTS_HPP
