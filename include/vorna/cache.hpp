// vorna/cache.hpp - the operation cache: the results of the layer's
// recursions, kept across calls while the nodes they name exist.  Part of
// vorna.hpp; include that instead.
//
// A lossy table of 2^k entries of four 32-bit words {a, b, c, result}: the
// if-then-else keeps its three edges there, every other operation its one
// or two edges and a tag in c, which has its top bit set (an edge never
// has: vorna/detail.hpp) and holds the operation's code and a 24-bit number
// for the set of variables or the map it takes.  Nothing but edges and
// numbers is hashed, so the same calls find the same entries in every run,
// wherever memory lands.  An all-zero entry stands for nothing (no
// operation looks up three true edges), so fresh zero pages are an empty
// table.
#ifndef VORNA_CACHE_HPP
#define VORNA_CACHE_HPP

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>
#include <algorithm>

#include "vorna/detail.hpp"
#include "vorna/pages.hpp"

namespace vorna {
namespace detail {

// Operation codes of the cache; the layer's operations each take one.
enum Op : std::uint32_t {
    kOpAnd = 1,
    kOpXor,
    kOpExists,
    kOpAndExists,
    kOpCompose,
    kOpCofactor,
    kOpConstrain,
    kOpRestrict,
    kOpRelNext,
    kOpLeq,
    kOpFromLibrary,
    kOpTop,      // the results of whole operations (State::top), by the operator's own code
    kOpNextFree  // codes from here on are free for further operations
};

constexpr std::uint32_t kAuxBits = 24;
constexpr std::uint32_t kMaxAux = (std::uint32_t{1} << kAuxBits) - 1;
constexpr std::uint32_t tag(Op op, std::uint32_t aux = 0) {
    return 0x80000000u | static_cast<std::uint32_t>(op) << kAuxBits | (aux & kMaxAux);
}
constexpr bool isTag(std::uint32_t c) { return (c & 0x80000000u) != 0; }

class OpCache {
public:
    struct Entry {
        std::uint32_t a, b, c, r;
    };
    static_assert(sizeof(Entry) == 16, "four words an entry");

    static constexpr std::size_t kMinEntries = 4096;

    OpCache() { resize(kMinEntries); }
    // No table at all: an ended session's, which looks nothing up.
    explicit OpCache(int) {}

    bool find(std::uint32_t a, std::uint32_t b, std::uint32_t c, Edge &out) {
        ++lookups_;
        const Entry &e = table_[slot(a, b, c)];
        if (e.a != a || e.b != b || e.c != c) return false;
        ++hits_;
        out = e.r;
        return true;
    }
    void store(std::uint32_t a, std::uint32_t b, std::uint32_t c, Edge r) {
        Entry &e = table_[slot(a, b, c)];
        e.a = a;
        e.b = b;
        e.c = c;
        e.r = r;
        if (logging_) log(r);
    }

    // The results stored since logging started, while they fit in `room`
    // entries: what a running operation has computed, which a collection
    // in its middle keeps.  overflowed(): more were stored than kept.
    void startLog(std::size_t room) {
        log_.clear();
        logRoom_ = room;
        logging_ = true;
        overflowed_ = false;
    }
    void stopLog() {
        logging_ = false;
        log_.clear();
        if (log_.capacity() > kKeptLog) std::vector<Edge>().swap(log_);
    }
    const std::vector<Edge> &logged() const { return log_; }
    bool overflowed() const { return overflowed_; }
    std::size_t logBytes() const { return log_.capacity() * sizeof(Edge); }

    // Empty, with at least this many entries (a power of two).  Throws
    // std::bad_alloc, keeping the table as it was.
    void resize(std::size_t entries) {
        std::size_t n = kMinEntries;
        while (n < entries) n *= 2;
        PageArray<Entry> fresh(n);
        table_ = std::move(fresh);
        setMask(n);
    }
    // Twice or half the entries, those that land in the new table kept.
    // Throws std::bad_alloc, keeping the table as it was.
    void rehash(std::size_t entries) {
        PageArray<Entry> old(0);
        std::size_t oldMask = mask_;
        {
            std::size_t n = kMinEntries;
            while (n < entries) n *= 2;
            PageArray<Entry> fresh(n);
            old = std::move(table_);
            table_ = std::move(fresh);
            setMask(n);
        }
        for (std::size_t i = 0; i <= oldMask; ++i) {
            const Entry &e = old[i];
            if (!empty(e)) table_[slot(e.a, e.b, e.c)] = e;
        }
    }
    void clear() {
        table_.clear();
    }

    // Drops every entry that names a node `gone` says is no more.
    template <class Gone>
    void forget(Gone &&gone) {
        for (std::size_t i = 0; i <= mask_; ++i) {
            Entry &e = table_[i];
            if (empty(e)) continue;
            if (gone(e.a) || (!isTag(e.b) && gone(e.b)) || (!isTag(e.c) && gone(e.c)) || gone(e.r)) e = Entry{0, 0, 0, 0};
        }
    }
    // fn(const Entry &) for every entry in use.
    template <class Fn>
    void forEach(Fn &&fn) const {
        for (std::size_t i = 0; i <= mask_; ++i)
            if (!empty(table_[i])) fn(table_[i]);
    }

    std::size_t size() const { return mask_ + 1; }
    std::size_t bytes() const { return table_.bytes(); }
    static std::size_t bytesFor(std::size_t entries) { return PageArray<Entry>::bytesFor(entries); }
    long lookups() const { return lookups_; }
    long hits() const { return hits_; }
    long misses() const { return lookups_ - hits_; }

private:
    void setMask(std::size_t n) {
        mask_ = n - 1;
        shift_ = 64;
        for (std::size_t k = n; k > 1; k /= 2) --shift_;
    }
    static bool empty(const Entry &e) { return e.a == 0 && e.b == 0 && e.c == 0; }

    std::size_t slot(std::uint32_t a, std::uint32_t b, std::uint32_t c) const {
        // The top bits of the products depend on every bit of the key.
        const std::uint64_t h = (std::uint64_t{a} << 32 | b) * 0x9E3779B97F4A7C15ull ^
                                (std::uint64_t{c} * 0xC2B2AE3D27D4EB4Full);
        return static_cast<std::size_t>(h >> shift_);
    }

    static constexpr std::size_t kKeptLog = 1 << 16;  // log entries kept from one operation to the next

    [[gnu::cold]] void grownLog(Edge r) {
        if (log_.size() >= logRoom_) {
            overflowed_ = true;
            logging_ = false;
            return;
        }
        log_.reserve(std::min(logRoom_, 2 * log_.size() + 1024));
        log_.push_back(r);
    }
    void log(Edge r) {
        if (log_.size() < log_.capacity()) {
            log_.push_back(r);
        } else {
            grownLog(r);
        }
    }

    std::vector<Edge> log_;
    std::size_t logRoom_ = 0;
    bool logging_ = false, overflowed_ = false;
    PageArray<Entry> table_;
    std::size_t mask_ = 0;
    unsigned shift_ = 64;
    long lookups_ = 0, hits_ = 0;
};

}  // namespace detail
}  // namespace vorna

#endif  // VORNA_CACHE_HPP
