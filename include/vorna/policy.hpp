// vorna/policy.hpp - when the session collects, grows, and acts inside an
// operation: its thresholds and the sizes it moves to.  Part of vorna.hpp;
// include that instead.
//
// The policy decides; the session (vorna/session.hpp) acts.  The policy
// reads the library's tables and the sizes the session passes in, and
// changes nothing but its own thresholds and vornaBlockSize (read by the
// library each time it adds a block of node records).
#ifndef VORNA_POLICY_HPP
#define VORNA_POLICY_HPP

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "vorna.h"
#include "vorna/cache.hpp"
#include "vorna/move.hpp"

namespace vorna {
namespace detail {

// What a safe point asks the session to do (vorna/session.hpp).
enum class Action { kNone, kGrow, kMemory, kReorder };

class Policy {
public:
    // Tuning, chosen by measurement (docs/cpp.md, docs/performance.md).
    static constexpr double kGrowAt = 0.5;        // move when the live nodes exceed this many per slot,
    static constexpr double kGrowTo = 0.25;       // ... to a table with this many live nodes per slot,
    static constexpr double kGrowBy = 2.0;        // ... and at least this many times as many slots
    static constexpr double kChainLoad = 2.0;     // inside an operation: grow at this many nodes per slot
    static constexpr double kCollectLoad = 1.5;   // between operations: collect at this many nodes per slot
    static constexpr double kOpRatio = 1.0 / 256;  // operation-cache entries per slot to start with,
    static constexpr double kCacheHitRate = 0.25;  // ... doubled while this share of look-ups hits,
    static constexpr double kCacheLowHitRate = 0.05;  // ... halved while fewer hit,
    static constexpr double kCacheMaxRatio = 1.0;  // ... up to this many entries per slot
    static constexpr double kFill = 0.875;        // collect when this share of the records is in use,
    static constexpr double kHeadroom = 4.0;      // ... or at this many times the live nodes, if more
    static constexpr double kTransient = 2;    // memoised work per reclaimed node that ...
    static constexpr double kTransientShare = 1.0 / 64;  // ... grows the table within this share of the limit
    static constexpr long kBusyCache = 4;      // double the operation cache after this many misses per entry
    static constexpr double kCacheShare = 1.0 / 8;  // ... while it takes at most this share of the limit
    static constexpr int kTicks = 2048;        // default cache misses (so at most this many new nodes) between safe points
    static constexpr double kRoomAfterCollect = 1.0 / 8;  // restart after a collection that frees this share
    static constexpr int kMaxMemoryRestarts = 4;
    static constexpr long kReorderStart = 4096;  // live nodes at which automatic reordering first sifts, by default
    static constexpr double kSiftLittleGain = 0.9;  // a sift that leaves more than this share gained little:
    static constexpr double kSiftBackOff = 4.0;     // ... the next one waits for this many times the live nodes

    Policy(std::size_t limit, bool growth, int eax, int steps)
        : limit_(limit), growth_(growth), eax_(eax), steps_(steps) {}

    std::size_t limit() const { return limit_; }
    bool growth() const { return growth_; }
    int eax() const { return eax_; }
    int steps() const { return steps_; }
    int recordLimit() const { return recordLimit_; }
    int collectAt() const { return collectAt_; }

    // ---- sizes --------------------------------------------------------------

    static constexpr std::size_t kMinOpCache = 4096;
    static std::size_t opCacheEntriesFor(int slots) {
        return std::max<std::size_t>(kMinOpCache, static_cast<std::size_t>(slots * kOpRatio));
    }
    // What Vorna_Init allocates for these sizes, in bytes.
    std::size_t startBytes(int slots, int ite) const {
        return (static_cast<std::size_t>(slots) + 1) * sizeof(Vorna_Node *) +
               static_cast<std::size_t>(slots) * sizeof(Vorna_Node) +
               static_cast<std::size_t>(ite) * sizeof(Vorna_IteCacheEntry) +
               static_cast<std::size_t>(eax_) * sizeof(Vorna_EAxCacheEntry);
    }
    // A variable: its entry in the library's table, which doubles (so up
    // to twice the entries, and the old table beside the new one while it
    // is copied), its name's copy and its slots in the name index; and the
    // layer's numbers for it and the copy of its name a move keeps.  Not
    // counted in the storage (a session must go on once its handles are
    // dropped, and variables stay): the automatic limit leaves room for it.
    static constexpr std::size_t kVariableBytes = 4 * sizeof(Vorna_Variable) + 48 + 32 + 2 * sizeof(int) + 48;
    static std::size_t variableBytes() {
        return static_cast<std::size_t>(vornaVariableTable.size) * kVariableBytes;
    }
    // What the library's tables hold now besides the node records, with
    // the layer's own (given in bytes).
    static std::size_t tableBytes(std::size_t layerBytes) {
        return (static_cast<std::size_t>(vornaNodeTable.size) + 1) * sizeof(Vorna_Node *) +
               static_cast<std::size_t>(vornaIteCache.size) * sizeof(Vorna_IteCacheEntry) +
               static_cast<std::size_t>(vornaEAxCache.size) * sizeof(Vorna_EAxCacheEntry) + layerBytes;
    }
    static std::size_t storageBytes(std::size_t layerBytes) {
        return tableBytes(layerBytes) + static_cast<std::size_t>(vornaNodeTable.generated) * sizeof(Vorna_Node);
    }
    // What a move holds besides the library's tables and the operation
    // caches (vorna/move.hpp): the compact copy of every node in existence
    // with the new keys, the cache's valid entries by reference, and the
    // variables' names.
    static std::size_t moveBytes(std::size_t cacheBytes) {
        return (static_cast<std::size_t>(vornaNodeTable.num) + 1) * Snapshot::bytesPerNode() +
               cacheBytes / sizeof(OpCache::Entry) * sizeof(CachedRefs) + variableBytes();
    }

    // The memory limit when none is given: four fifths of physical memory,
    // and under an address-space or data limit (RLIMIT_AS, RLIMIT_DATA)
    // two thirds of what the limit leaves when the session starts, less
    // 32 MiB.  What the accounting does not count must fit in the rest: the
    // program and the heap's own overhead, the loader's copy of a file being
    // rebuilt (about 20 bytes a node), a move to smaller sizes at the limit,
    // and the layer's per-call maps (docs/cpp.md, "The memory limit").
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

    // Sizes for `live` nodes: grown geometrically, within the memory limit.
    static void growSizes(double live, int &slots) {
        const double s = std::max(kGrowBy * vornaNodeTable.size, live / kGrowTo);
        slots = nextPrime(static_cast<long>(std::min(s, double(INT32_MAX / 2))));
    }
    // The node records a start with this many slots holds once `live` nodes
    // are rebuilt in it: the library starts with a block of `slots` records
    // and adds blocks of as many.
    static std::size_t recordsFor(double live, int slots) {
        const double blocks = std::max(1.0, std::ceil(live / static_cast<double>(slots)));
        return static_cast<std::size_t>(blocks) * static_cast<std::size_t>(slots);
    }
    // Whether a move to these sizes stays within the limit at its peak, with
    // the live nodes in the new tables and the root table as it is (it is
    // never given back).  While it rebuilds, a move holds the new tables,
    // the new operation cache, the old one (freed at its end) and its
    // compact copy of the diagrams; a move to larger sizes, which the
    // session can do without, must also fit before the old library ends,
    // when the old tables, the new cache and the copy are held at once.
    bool fits(double live, int slots, int ite, std::size_t rootBytes) const {
        const std::size_t nodes = recordsFor(live, slots) * sizeof(Vorna_Node);
        const std::size_t oldCache = layerBytes_ > rootBytes_ ? layerBytes_ - rootBytes_ : 0;
        const bool larger = slots > vornaNodeTable.size;
        const std::size_t newCache = std::max(OpCache::bytesFor(opCacheEntriesFor(slots)), larger ? oldCache : 0);
        const std::size_t copy = moveBytes(oldCache);
        const std::size_t rebuilding = startBytes(slots, ite) - static_cast<std::size_t>(slots) * sizeof(Vorna_Node) +
                                       nodes + newCache + oldCache + copy + rootBytes;
        if (rebuilding > limit_) return false;
        return !larger || storageBytes(layerBytes_) + newCache + copy <= limit_;
    }
    // Room the node records leave for the operation cache to double at a
    // safe point, where its hits earn it more entries (vorna/session.hpp,
    // growHitCache): an operation over large diagrams with a small cache
    // would recompute without end, so the cache comes before the records.
    std::size_t cacheReserve() const {
        const std::size_t next = 2 * (layerBytes_ > rootBytes_ ? layerBytes_ - rootBytes_ : 0);
        const std::size_t entries = next / sizeof(OpCache::Entry);
        const bool mayDouble = growth_ && static_cast<double>(entries) <= kCacheMaxRatio * vornaNodeTable.size &&
                               static_cast<double>(next) <= kCacheShare * static_cast<double>(limit_);
        return mayDouble ? next : 0;
    }
    // The largest sizes up to these whose start fits the limit with the
    // live nodes in it, halving each size down to 1009 (one below that
    // stays as it is), and the slots no further than to kChainLoad live
    // nodes a slot: rebuilding into longer chains takes quadratic time.
    void fitSizes(double live, int &slots, int &ite, std::size_t rootBytes) const {
        const long fewest = std::max(1009L, static_cast<long>(live / kChainLoad));
        auto halve = [](int n, long low) {
            const int half = n > low ? nextPrime(std::max(low, static_cast<long>(n) / 2)) : n;
            return half < n ? half : n;
        };
        while (!fits(live, slots, ite, rootBytes)) {
            const int s = halve(slots, fewest), i = halve(ite, 1009);
            if (s == slots && i == ite) break;
            slots = s;
            ite = i;
        }
    }
    // Whether a move into these sizes, the way back under the limit, is
    // worth its copy of the diagrams: when it takes the storage back under
    // the limit, or gives back more than the copy takes for its time.  With
    // most records live it does neither, and the session stays where it is
    // until handles are dropped.
    bool shrinkPays(double live, int slots, int ite, std::size_t rootBytes) const {
        // The collector keeps the newest node one collection longer, held or
        // not; the move rebuilds only what is held.
        live = std::max(0.0, live - 1);
        const std::size_t after = startBytes(slots, ite) - static_cast<std::size_t>(slots) * sizeof(Vorna_Node) +
                                  recordsFor(live, slots) * sizeof(Vorna_Node) +
                                  OpCache::bytesFor(opCacheEntriesFor(slots)) + rootBytes;
        const std::size_t now = storageBytes(layerBytes_);
        if (after <= limit_) return true;
        return now > after && now - after >= moveBytes(layerBytes_ > rootBytes_ ? layerBytes_ - rootBytes_ : 0);
    }

    static int nextPrime(long n) {
        if (n < 2) return 2;
        for (long p = n | 1;; p += 2) {
            bool prime = true;
            for (long d = 3; d * d <= p; d += 2)
                if (p % d == 0) {
                    prime = false;
                    break;
                }
            if (prime) return static_cast<int>(p);
        }
    }

    // ---- thresholds ---------------------------------------------------------

    // After every change of the tables: when to collect next, where storage
    // passes the memory limit, when chains are long enough to grow inside
    // an operation.  layerBytes: the operation cache and the root table.
    void setThresholds(std::size_t layerBytes, std::size_t rootBytes) {
        layerBytes_ = layerBytes;
        rootBytes_ = rootBytes;
        const std::size_t tables = tableBytes(layerBytes) + cacheReserve();
        const std::size_t records = limit_ > tables ? (limit_ - tables) / sizeof(Vorna_Node) : 0;
        recordLimit_ = static_cast<int>(std::min<std::size_t>(records, INT32_MAX));
        const long generated = vornaNodeTable.generated;
        const long live = vornaNodeTable.num;
        const double filled = kFill * static_cast<double>(generated);
        long at = static_cast<long>(std::max(filled, kHeadroom * static_cast<double>(live)));
        // Storage grows a block at a time, and the next block is cut to the
        // room under the limit (a move can leave the first block full, and
        // the next node would need a whole new one at once; the library's
        // calls outside the layer's safe points, raw calls, take blocks
        // too).  With no room left for one, collect before it would be
        // needed.
        const long room = static_cast<long>(recordLimit_) - generated;
        vornaBlockSize = static_cast<int>(std::max<long>(1, std::min<long>(vornaNodeTable.size, room)));
        if (room < steps_) at = std::min(at, static_cast<long>(filled));
        // Garbage lengthens the chains like live nodes: collect before an
        // operation would find them long enough to stop for.
        if (growth_) at = std::min(at, static_cast<long>(kCollectLoad * vornaNodeTable.size));
        // Automatic reordering looks at the live nodes after a collection.
        if (reordering_) at = std::min(at, reorderAt_);
        if (vornaCount == holdCount_) at = std::max(at, holdUntil_);
        at = std::min(at, static_cast<long>(recordLimit_));
        // With most records live and no room left, not a collection after
        // every operation (each would reclaim next to nothing): the next
        // one once half the free records are taken.
        const long next = room < steps_ ? live + 1 + std::max(0L, generated - live) / 2 : live + 1;
        collectAt_ = static_cast<int>(std::min<long>(std::max(at, next), INT32_MAX));
        // Inside an operation, grow when chains get long and a larger table
        // would fit; never when it would not.
        int slots = 0;
        growSizes(static_cast<double>(live), slots);
        int ite = vornaIteCache.size;
        const bool canGrow = growth_ && fits(static_cast<double>(live), slots, ite, rootBytes);
        chainAt_ = canGrow ? static_cast<long>(kChainLoad * vornaNodeTable.size) : LONG_MAX;
        chainAt_ = std::max(chainAt_, live + steps_);
    }

    // The table could not grow for an operation that had filled it: its
    // run goes on with long chains rather than stop again for nothing.
    void stopGrowingInside() { chainAt_ = LONG_MAX; }

    // No generation between operations before `nodes` more nodes exist,
    // within the memory limit, until the next generation: an operation that
    // hands out many results one by one (the loader) keeps the nodes of
    // those it has not handed out yet.
    void holdOff(long nodes) {
        holdUntil_ = static_cast<long>(vornaNodeTable.num) + nodes + 1;
        holdCount_ = vornaCount;
    }

    // Reordering: off, or on with the live nodes at which it sifts next.
    void setReorderStart(long nodes) { reorderStart_ = nodes; }
    void setReordering(bool on) {
        reordering_ = on;
        if (on && reorderAt_ == 0) reorderAt_ = reorderStart_;
    }
    bool reordering() const { return reordering_; }
    void reorderedTo(long live, bool littleGain) {
        reorderAt_ = std::max(reorderStart_, static_cast<long>((littleGain ? kSiftBackOff : 2.0) * static_cast<double>(live)));
    }
    long reorderAt() const { return reorderAt_; }
    bool wantsReorder(long live) const { return reordering_ && live >= reorderAt_; }

    // ---- safe points --------------------------------------------------------

    // What an operation must stop for, if anything, given whether the
    // session may move its storage now, and reorder.
    Action atSafePoint(bool canMove, bool canReorder) const {
        const long num = vornaNodeTable.num, generated = vornaNodeTable.generated;
        // The free records may run out before the next safe point: a block
        // must fit under the limit, or the operation stops first.
        if (generated - num < steps_) {
            const long room = static_cast<long>(recordLimit_) - generated;
            if (room < steps_) return Action::kMemory;
            // The next block exactly fills the room if a whole one would not.
            vornaBlockSize = static_cast<int>(std::min<long>(vornaNodeTable.size, room));
        }
        if (!canMove) return Action::kNone;
        if (canReorder && reordering_ && num >= reorderAt_) return Action::kReorder;
        if (num >= chainAt_) return Action::kGrow;
        return Action::kNone;
    }
    // Whether a collection in the middle of an operation left room enough
    // to start it again.
    bool roomAfterCollect() const {
        const double room = static_cast<double>(recordLimit_) - static_cast<double>(vornaNodeTable.num);
        return room >= kRoomAfterCollect * static_cast<double>(recordLimit_) && room >= 2.0 * steps_;
    }

private:
    std::size_t limit_;
    bool growth_;
    int eax_;
    int steps_;
    long holdUntil_ = 0;  // see holdOff
    int holdCount_ = -1;
    std::size_t layerBytes_ = 0, rootBytes_ = 0;  // the operation cache and the root table, at the last thresholds
    int collectAt_ = 0;    // collect once vornaNodeTable.num reaches this, between operations
    int recordLimit_ = 0;  // node records the memory limit allows
    long chainAt_ = LONG_MAX;  // inside an operation: grow at this many nodes
    bool reordering_ = false;
    long reorderAt_ = 0;
    long reorderStart_ = kReorderStart;  // the first threshold, and the lowest
};

}  // namespace detail
}  // namespace vorna

#endif  // VORNA_POLICY_HPP
