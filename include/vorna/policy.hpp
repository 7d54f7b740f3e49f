// vorna/policy.hpp - every decision of a session about memory and work:
// how far the store grows and when it collects, how large the operation
// cache is, when an automatic sift is due and how much it may swap.  Part
// of vorna.hpp; include that instead.
//
// The policy decides from counts alone (nodes, misses, bytes), never from
// the clock, so that the same calls do the same work in every run; the
// session (vorna/session.hpp) acts.
#ifndef VORNA_POLICY_HPP
#define VORNA_POLICY_HPP

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace vorna {
namespace detail {

class Policy {
public:
    // Tuning, chosen by measurement (docs/performance.md).
    static constexpr std::size_t kMinCollect = 1 << 20;  // full records with fewer nodes simply grow,
    static constexpr double kCollectGrowth = 2.0;     // ... and collect once the nodes are this many times what the last collection left
    static constexpr double kGrowBy = 0.5;            // records grow by this share when they run out
    static constexpr std::size_t kMinGrowth = 1 << 16;   // ... and by at least this many records
    static constexpr double kRoomAfterCollect = 1.0 / 16;  // a restart at the limit needs this share of the records free
    static constexpr int kMaxMemoryRestarts = 4;
    static constexpr int kMaxReorderRestarts = 4;     // automatic sifts that may stop one run
    static constexpr std::size_t kMinCacheEntries = 4096;  // the cache has at least this many entries,
    static constexpr std::size_t kCacheNodes = 8;     // ... one per this many node records,
    static constexpr double kCacheShare = 1.0 / 8;    // ... and takes at most this share of the limit
    static constexpr long kRecompute = 4;             // misses per node made (since the last look) that double the cache,
    static constexpr double kMinHitRate = 0.2;        // ... while at least this share of the look-ups hit,
    static constexpr double kCacheMaxPerRecord = 0.25;  // ... up to this many entries per node record
    static constexpr long kReorderStart = 4096;       // nodes at which automatic reordering first sifts
    static constexpr double kSiftLittleGain = 0.9;    // a sift that leaves more than this share gained little:
    static constexpr double kSiftBackOff = 4.0;       // ... the next one waits for this many times the nodes
    static constexpr double kAutoConvergeGain = 0.8;  // an automatic sift passes again while a pass leaves less than this share
    // An automatic sift swaps at most this many times per node made since
    // the last one: a bound for many variables that gain nothing, large
    // enough that a sift over a few hundred variables ends its pass (at 8
    // the EPFL adder, 256 inputs, was cut short sift after sift: 53 sifts,
    // 3.3 s, its largest output 1,463 nodes; at 128, 24 sifts, 0.14 s, 387).
    static constexpr long kSwapsPerNode = 128;

    Policy(std::size_t limit, bool growth, int steps) : limit_(limit), growth_(growth), steps_(steps) {}

    std::size_t limit() const { return limit_; }
    bool growth() const { return growth_; }
    int steps() const { return steps_; }

    // The memory limit when none is given: four fifths of physical memory,
    // and under an address-space or data limit (RLIMIT_AS, RLIMIT_DATA)
    // two thirds of what the limit leaves when the session starts, less
    // 32 MiB, so that what the accounting does not count (the program, the
    // heap's own overhead, per-call maps) fits in the rest and further
    // sessions find room.
    static std::size_t automaticLimit() {
        const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
        std::size_t limit = pages > 0 && page > 0 ? static_cast<std::size_t>(pages) / 5 * 4 * static_cast<std::size_t>(page)
                                                  : std::size_t(1) << 32;
        for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
            struct rlimit rl;
            if (getrlimit(resource, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) continue;
            const std::size_t cap = static_cast<std::size_t>(rl.rlim_cur), used = bytesInUse(resource);
            const std::size_t room = cap > used ? cap - used : 0;
            limit = std::min(limit, room / 3 * 2 > kLimitReserve ? room / 3 * 2 - kLimitReserve : 0);
        }
        return limit;
    }
    static constexpr std::size_t kLimitReserve = std::size_t(32) << 20;

    // What the process holds now against that limit: its address space, or
    // its data (with the stack), from /proc/self/statm; 0 where that cannot
    // be read.
    static std::size_t bytesInUse(int resource) {
        std::FILE *f = std::fopen("/proc/self/statm", "r");
        if (f == nullptr) return 0;
        unsigned long size = 0, resident = 0, shared = 0, text = 0, lib = 0, data = 0;
        const int got = std::fscanf(f, "%lu %lu %lu %lu %lu %lu", &size, &resident, &shared, &text, &lib, &data);
        std::fclose(f);
        if (got != 6) return 0;
        const long page = sysconf(_SC_PAGESIZE);
        return static_cast<std::size_t>(resource == RLIMIT_AS ? size : data) * static_cast<std::size_t>(page > 0 ? page : 4096);
    }

    // ---- storage ------------------------------------------------------------

    // Whether `more` bytes beside `held` stay within the limit.
    bool fits(std::size_t held, std::size_t more) const { return held <= limit_ && more <= limit_ - held; }

    // The records to grow to when they run out at `capacity`, within the
    // bytes the limit leaves (`room`, converted by bytesFor); `capacity`
    // when no growth fits.
    template <class BytesFor>
    static std::size_t recordsAfterGrowth(std::size_t capacity, double share, std::size_t room, BytesFor &&bytesFor) {
        std::size_t want = capacity + std::max<std::size_t>(kMinGrowth, static_cast<std::size_t>(share * static_cast<double>(capacity)));
        // Below the nodes where collections start, growth stops there: the
        // records fill once more and the collection comes first.
        if (capacity <= kMinCollect) want = std::min(want, kMinCollect + 1);
        // Cut to the room left: halve the step until it fits, down to a
        // few thousand records.
        while (want > capacity + 1024 && bytesFor(want) > room) want = capacity + (want - capacity) / 2;
        return bytesFor(want) <= room ? want : capacity;
    }

    // Whether full records should be collected rather than grown: when the
    // nodes have grown enough since the last collection to be mostly dead.
    static bool collectionPays(std::size_t nodes, std::size_t lastLive) {
        return static_cast<double>(nodes) >= kCollectGrowth * static_cast<double>(lastLive);
    }

    // ---- the operation cache ------------------------------------------------

    // The entries for a store of `records` records: one per kCacheNodes,
    // within the cache's share of the limit.
    std::size_t cacheEntriesFor(std::size_t records, std::size_t bytesPerEntry) const {
        // The least, as far as the cache's share of the limit allows.
        std::size_t entries = 4096;
        while (entries < kMinCacheEntries && 2 * entries * bytesPerEntry <= cacheRoom()) entries *= 2;
        while (entries * kCacheNodes < records && 2 * entries * bytesPerEntry <= cacheRoom()) entries *= 2;
        return entries;
    }
    std::size_t cacheRoom() const { return static_cast<std::size_t>(kCacheShare * static_cast<double>(limit_)); }
    // Whether the look-ups since the last look show an operation computing
    // again what the cache has lost: most of its misses made no node (their
    // results existed), and enough hit to show that the entries are worth
    // keeping (a recursion that mostly misses at any size, as the queens
    // do, gains nothing from more).
    static bool recomputes(long lookups, long misses, long made) {
        return misses > kRecompute * (made + 1) && static_cast<double>(lookups - misses) >= kMinHitRate * static_cast<double>(lookups);
    }

    // ---- reordering ---------------------------------------------------------

    void setReorderStart(long nodes) { reorderStart_ = nodes; }
    void setReordering(bool on) {
        reordering_ = on;
        if (on && reorderAt_ == 0) reorderAt_ = reorderStart_;
    }
    bool reordering() const { return reordering_; }
    void reorderedTo(long nodes, bool littleGain) {
        reorderAt_ = static_cast<long>((littleGain ? kSiftBackOff : 2.0) * static_cast<double>(nodes));
    }
    bool wantsReorder(long nodes) const { return reordering_ && nodes >= reorderAt_; }
    long reorderAt() const { return reordering_ ? reorderAt_ : LONG_MAX; }

private:
    std::size_t limit_;
    bool growth_;
    int steps_;
    bool reordering_ = false;
    long reorderAt_ = 0;
    long reorderStart_ = kReorderStart;
};

}  // namespace detail
}  // namespace vorna

#endif  // VORNA_POLICY_HPP
