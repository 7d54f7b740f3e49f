// vorna/cache.hpp - the operation cache: the results of the layer's
// recursions, kept across calls.  Part of vorna.hpp; include that instead.
#ifndef VORNA_CACHE_HPP
#define VORNA_CACHE_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vorna.h"
#include "vorna/detail.hpp"

namespace vorna {
namespace detail {

// Operation codes of the cache; the layer's operations each take one.
enum Op : std::uint32_t {
    kOpAnd = 1,
    kOpXor,
    kOpIte,
    kOpExists,
    kOpAndExists,
    kOpCompose,
    kOpCofactor,
    kOpConstrain,
    kOpRestrict,
    kOpRelNext,
    kOpLeq,
    kOpNextFree  // codes from here on are free for further operations
};

// A lossy table of 2^k entries keyed by an operation code, up to three
// edges and a 32-bit argument.  Registered with Vorna_AddCache, it drops
// every entry that names a node that is not live before the collector
// reclaims it; a move carries its entries over to the new addresses.
class OpCache {
public:
    struct Entry {
        std::uintptr_t a = 0, b = 0, c = 0;  // edge keys, 0 for none; a is never 0 in a valid entry
        std::uintptr_t r = 0;                // the result's edge key
        std::uint32_t op = 0, aux = 0;
    };

    explicit OpCache(std::size_t entries) { resize(entries); }

    // Empties the table and gives it at least this many entries.
    void resize(std::size_t entries) {
        std::size_t n = 1;
        while (n < entries) n *= 2;
        table_ = Table<Entry>(n);
        mask_ = n - 1;
    }
    void clear() { std::fill(table_.begin(), table_.end(), Entry()); }

    bool find(std::uint32_t op, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c, std::uint32_t aux,
              Vorna_Edge &out) {
        ++lookups_;
        if (op >= kOpExists) ++memoLookups_;
        const Entry &e = table_[slot(op, a, b, c, aux)];
        if (e.a != a || e.b != b || e.c != c || e.op != op || e.aux != aux) return false;
        ++hits_;
        if (op >= kOpExists) ++memoHits_;
        out = edgeOfKey(e.r);
        // Between a generation and its collection a result may be stale; it
        // has not been reclaimed yet, so it can be brought back.
        if (!isLive(out.node)) Vorna_Fresh(out);
        return true;
    }
    void store(std::uint32_t op, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c, std::uint32_t aux,
               Vorna_Edge r) {
        Entry &e = table_[slot(op, a, b, c, aux)];
        e.a = a;
        e.b = b;
        e.c = c;
        e.op = op;
        e.aux = aux;
        e.r = edgeKey(r);
    }
    void store(const Entry &e) { table_[slot(e.op, e.a, e.b, e.c, e.aux)] = e; }

    // Drops every entry that names a node that is neither fortified nor
    // current: the collector may reclaim it, and a new node may take its
    // address.
    void clean() {
        const int now = vornaCount;
        auto dead = [now](std::uintptr_t k) {
            if (k == 0) return false;
            const int c = edgeOfKey(k).node->count;
            return c != 0 && c != now;
        };
        for (Entry &e : table_)
            if (e.a != 0 && (dead(e.a) || dead(e.b) || dead(e.c) || dead(e.r))) e = Entry();
    }

    // fn(const Entry &) for every valid entry.
    template <class Fn>
    void forEach(Fn &&fn) const {
        for (const Entry &e : table_)
            if (e.a != 0) fn(e);
    }

    std::size_t valid() const {
        std::size_t n = 0;
        for (const Entry &e : table_) n += e.a != 0 ? 1 : 0;
        return n;
    }
    std::size_t size() const { return table_.size(); }
    std::size_t bytes() const { return table_.size() * sizeof(Entry); }
    static std::size_t bytesFor(std::size_t entries) {
        std::size_t n = 1;
        while (n < entries) n *= 2;
        return n * sizeof(Entry);
    }
    // The counts of look-ups and hits go on from another table's.
    void continueCounts(const OpCache &from) {
        lookups_ = from.lookups_;
        hits_ = from.hits_;
        memoLookups_ = from.memoLookups_;
        memoHits_ = from.memoHits_;
    }
    long lookups() const { return lookups_; }
    long hits() const { return hits_; }
    // Those of the memoised operations beyond the connectives
    // (quantification, substitution, image steps, ...), whose results
    // fixed-point loops reuse across calls.
    long memoMisses() const { return memoLookups_ - memoHits_; }

private:
    std::size_t slot(std::uint32_t op, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c,
                     std::uint32_t aux) const {
        std::uint64_t h = std::uint64_t(a) * 0x9E3779B97F4A7C15ull;
        h ^= std::uint64_t(b) * 0xC2B2AE3D27D4EB4Full;
        h ^= std::uint64_t(c) * 0x165667B19E3779F9ull;
        h ^= (std::uint64_t(op) << 32 | aux) * 0xD6E8FEB86659FD93ull;
        return static_cast<std::size_t>(mix(h)) & mask_;
    }

    Table<Entry> table_;
    std::size_t mask_ = 0;
    long lookups_ = 0, hits_ = 0;
    long memoLookups_ = 0, memoHits_ = 0;
};

}  // namespace detail
}  // namespace vorna

#endif  // VORNA_CACHE_HPP
