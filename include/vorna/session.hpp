// vorna/session.hpp - the session: Options, ReorderOptions,
// SessionStatistics, Session, and inside detail the State they reach.
// State composes the session's parts, each with one job (the store,
// vorna/store.hpp; the policy, vorna/policy.hpp; the operation caches,
// vorna/cache.hpp; the running operation, vorna/running.hpp; the
// variables, vorna/variables.hpp; the interned arguments,
// vorna/intern.hpp), and keeps what needs several of them: running an
// operation and recovering where it stops, collections and growth,
// sifting and new orders, statistics.  Part of vorna.hpp; include that
// instead.
//
// How memory is managed (docs/cpp.md has the measurements):
//  - Every Bdd counts a reference on its node (vorna/handle.hpp); nodes
//    count their parents too, and a node nobody counts is dead but stays
//    in its table until a collection needs its room (vorna/store.hpp).
//  - Every operation of the layer runs its own recursion (vorna/apply.hpp
//    and the others) under State::run.  When the records fill, they grow
//    in place, so growth never stops the recursion; but once the nodes
//    have doubled since the last collection, full records stop the
//    operation for a collection instead.  Every few thousand cache misses
//    the recursion reaches a safe point, where the safe-point hook runs,
//    the operation cache may grow, and automatic reordering may stop the
//    operation; the memory limit stops it where a node would need room the
//    limit does not leave.  Only the layer's own frames unwind; the session
//    collects (keeping what the cache names: the stopped run's work) or
//    sifts, and runs the operation again, which finds that work in the
//    cache.
//  - Between two operations the session collects only before an automatic
//    sift (and when Session::collect asks).
#ifndef VORNA_SESSION_HPP
#define VORNA_SESSION_HPP

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "vorna/cache.hpp"
#include "vorna/detail.hpp"
#include "vorna/handle.hpp"
#include "vorna/intern.hpp"
#include "vorna/policy.hpp"
#include "vorna/running.hpp"
#include "vorna/sift.hpp"
#include "vorna/stack.hpp"
#include "vorna/store.hpp"
#include "vorna/variables.hpp"

namespace vorna {

// Sizes and limits of a session.
struct Options {
    // Node records the store starts with room for; it grows as it fills.
    int block_size = 16384;
    // Deprecated: the C library's computed tables, which sessions do not
    // use; ignored.  (Fields cannot carry the attribute without every copy
    // of the struct warning.)
    int ite_cache_size = 1009;
    int eax_cache_size = 1009;
    // Bytes the session may hold (node records, unique tables, the
    // operation cache, its stacks, its variables' names); 0: four fifths of
    // physical memory, within the process's address-space and data limits.
    std::size_t memory_limit = 0;
    // The operation cache grows with the work (false: it keeps its
    // starting size).  The records and the unique tables grow with the
    // diagrams either way (within the limit): a unique table is a few bytes
    // per node of its variable, and one that stayed small would make every
    // look-up walk the variable's nodes.
    bool growth = true;
    bool reordering = false;  // sift automatically as the diagrams grow (see Session::reorder)
    // Nodes at which automatic reordering sifts first; after a sift, at
    // twice what it left (four times when it gained little).
    long reorder_threshold = 4096;
    // Cache misses (so at most as many new nodes) between two safe points
    // of an operation, where the hook runs and the session may stop it to
    // sift: fewer check more often.
    int safe_point_steps = 2048;

};

// Bounds of one sifting (Session::reorder, and the automatic one).
struct ReorderOptions {
    // While one variable (or group) moves through the order, it stops going
    // further in a direction once the diagrams pass this many times the
    // smallest size seen in its sift (at least 1).
    double max_growth = 1.2;
    long max_swaps = 0;      // swaps of two adjacent levels in all; 0: no bound (automatic: see Session::set_reordering)
    double max_seconds = 0;  // 0: no bound
    bool converge = false;   // sift again while a whole pass makes the diagrams smaller
};

// What the session has done so far, and what it holds.
struct SessionStatistics {
    long collections = 0;           // collections of dead nodes
    long restarts = 0;              // operations stopped at a safe point and started again
    long reorderings = 0;           // sifts, asked for or automatic, and new orders
    long reorder_swaps = 0;         // swaps of two adjacent levels they made
    double collection_seconds = 0;  // spent collecting
    double reorder_seconds = 0;     // spent sifting and in new orders
    double restart_seconds = 0;     // spent making room for restarts
    long nodes_made = 0;            // nodes the store made, sifting's included
    long nodes = 0;                 // nodes in existence now, live and dead, the terminal excluded
    long peak_nodes = 0;            // the most nodes in existence at once
    long cache_lookups = 0;         // look-ups in the operation cache
    long cache_hits = 0;
    std::size_t op_cache_size = 0;    // entries
    std::size_t cache_bytes = 0;      // the operation cache's bytes
    std::size_t node_bytes = 0;       // records in use and unique tables now
    std::size_t peak_node_bytes = 0;  // records in use and unique tables at the peak of nodes
    std::size_t growth_room_bytes = 0;  // records taken from the system that hold no node (free, or not used yet)
    std::size_t sift_peak_bytes = 0;  // the most a sift or new order held beyond the store it started with
    std::size_t memory_limit = 0;     // bytes
    std::size_t storage_bytes = 0;    // everything the limit counts, held now
    // Deprecated names of the time the layer ran on the C library, kept with
    // a meaning in the store: generations are collections; there are no
    // moves (0) and no rebuilt nodes (0); block_size is the records the
    // store holds; ite_cache_size is 0 (sessions use no library cache).
    long generations = 0;
    long moves = 0;
    double generation_seconds = 0;
    double move_seconds = 0;
    long nodes_rebuilt = 0;
    int block_size = 0;
    int ite_cache_size = 0;

};

namespace detail {

// ===========================================================================
// The session's internals
// ===========================================================================

// The session's state: the store (Home's), the policy, and the parts with
// one job each (the operation cache, the running of operations, the
// variables, the interned arguments).  What needs several of them is
// here: running an operation and recovering where it stops, collections
// and growth, sifting and new orders, statistics.
class State final : public Home {
public:
    explicit State(const Options &o);
    ~State() override = default;

    // Ends the session: the handles still alive keep only this record,
    // which goes with the last of them.
    void end();
    void endNow();

    // ---- the parts -----------------------------------------------------------------

    Variables &variables() { return variables_; }
    const Variables &variables() const { return variables_; }
    Interning &interning() { return interning_; }
    Runner &runner() { return runner_; }
    const Runner &runner() const { return runner_; }

    OpCache &cache() { return cache_; }
    // The results of whole operations, apart from those of their
    // recursions, so that the many entries an operation's recursion stores
    // do not push out the operations' own: a circuit built again finds its
    // gates.  A fixed small table.
    OpCache &top() { return top_; }

    // ---- Room: the store's questions ------------------------------------------

    void needRecords() override;
    bool mayTake(std::size_t bytes) override { return policy_.fits(storageBytes(), bytes); }

    // ---- running operations -----------------------------------------------------

    // Runs fn (which returns an edge) until it completes: where it stops
    // (Restart), the session makes room or sifts, and it runs again.  Not
    // reentrant: an operation cannot start while another runs (from a
    // safe-point hook, say).  fn may be run several times and must read
    // everything that depends on the order anew each time.
    template <class Fn>
    Edge run(const char *what, Fn &&fn) {
        runner_.enter(what);
        Running running(*this);
        for (;;) {
            try {
                return fn();
            } catch (const Restart &r) {
                recover(r.kind, what);
            }
        }
    }

    // Called by the recursions once per cache miss: a safe point every few
    // thousand misses, and at once when the nodes reach the threshold of
    // automatic reordering.
    void tick() {
        if (runner_.tick(store().nodes())) safePoint();
    }
    // Whether a recursion must go on on another stack, and going on there.
    bool deep() const { return runner_.deep(); }
    template <class Fn>
    Edge deeper(Fn &&fn) {
        Stacks &stacks = runner_.stacks();
        if (stacks.nextBytes() != 0 && !policy_.fits(storageBytes(), stacks.nextBytes())) throw Restart{Restart::kMemory};
        return stacks.onFresh<Edge>(fn);
    }

    // The handle of a result.  Between operations, and here, the session
    // collects or reorders.
    Bdd wrap(Edge e) {
        Bdd b = Access::make(this, e);
        if (!runner_.running() && policy_.wantsReorder(static_cast<long>(liveEstimate()))) between();
        return b;
    }

    // While a walk holds edges across calls that may run operations (a
    // caller's function called for every cube), the session does not
    // reorder: the nodes keep their functions through collections, but not
    // their shapes through swaps.  A callback may end the session under the
    // pin: then there is nothing left to unpin.
    class Pin {
    public:
        explicit Pin(State &s) : s_(s), anchor_(Access::make(&s, kTrue)) {
            s_.runner_.pin();
            s_.rewatch();
        }
        ~Pin() {
            if (s_.ended()) return;
            s_.runner_.unpin();
            s_.rewatch();
        }
        Pin(const Pin &) = delete;
        Pin &operator=(const Pin &) = delete;
        bool live() const { return !s_.ended(); }

    private:
        State &s_;
        Bdd anchor_;  // keeps the session's record while the walk runs
    };

    // ---- collections, orders -------------------------------------------------------

    // Frees every dead node now.
    void collect(const char *what) {
        runner_.refuseInside(what);
        collectNow();
    }

    // The variable order: variable numbers from the root down.  Reached by
    // swaps of adjacent levels within the memory limit; when it does not
    // fit, the order goes back and memory_limit_error is thrown.
    void setOrder(const std::vector<std::uint32_t> &order, const char *what);

    // Sifts; returns whether the order changed.  Automatic sifts skip what
    // explicit ones throw for.
    bool reorder(const ReorderOptions &o, bool automatic, const char *what);
    static void checkBounds(const ReorderOptions &o, const char *what) {
        sift::Limits l;
        l.max_growth = o.max_growth;
        l.max_swaps = o.max_swaps;
        l.max_seconds = o.max_seconds;
        sift::checkLimits(l, what);
    }

    bool reordering() const { return policy_.reordering(); }
    void setReordering(bool on) {
        policy_.setReordering(on);
        rewatch();
    }
    const ReorderOptions &automaticReorder() const { return autoReorder_; }
    void setAutomaticReorder(const ReorderOptions &o) {
        checkBounds(o, "vorna::Session::set_automatic_reorder_options");
        autoReorder_ = o;
    }

    // ---- variables ------------------------------------------------------------------

    // The variable of that name, made at `position` (last: -1) when new.
    Bdd var(const std::string &name, long position, const char *what);
    std::uint32_t vars() const { return store().vars(); }

    // ---- statistics -------------------------------------------------------------------

    SessionStatistics statistics() const;
    std::size_t storageBytes() const {
        return store().bytes() + cache_.bytes() + top_.bytes() + cache_.logBytes() + runner_.stackBytes() +
               variables_.bytes() + interning_.bytes();
    }
    std::size_t limit() const { return policy_.limit(); }
    // Working memory an operation holds beside the store (a count's
    // numbers, a walk's map): within the limit, or memory_limit_error.
    void checkWorkingMemory(std::size_t bytes, const char *what) const {
        if (!policy_.fits(storageBytes(), bytes))
            throw memory_limit_error(message(what, "") + "its working memory of " + std::to_string(bytes) +
                                     " bytes would take the session past its memory limit of " +
                                     std::to_string(policy_.limit()) + " bytes (" + std::to_string(storageBytes()) +
                                     " bytes in use)");
    }

private:
    // Marks the one operation that runs (see run), and logs the results it
    // stores in the cache, for a collection in the middle of it.
    class Running {
    public:
        explicit Running(State &s) : s_(s) {
            s_.runner_.begin(s_.store().made());
            // The log of results grows within what the limit leaves
            // beside what it holds already (it stops, overflowed, there).
            const std::size_t held = s_.storageBytes();
            const std::size_t free = s_.policy_.limit() > held ? (s_.policy_.limit() - held) / sizeof(Edge) : 0;
            s_.cache_.startLog(std::min(s_.store().capacity() / 4 + 1024, s_.cache_.logBytes() / sizeof(Edge) + free));
            s_.rewatch();
        }
        ~Running() {
            s_.cache_.stopLog();
            s_.runner_.end();
            s_.releaseDeferred();
            // Ended from the hook: now that nothing runs (this may delete
            // the state; nothing touches it after).
            if (s_.endPending_) s_.endNow();
        }
        Running(const Running &) = delete;
        Running &operator=(const Running &) = delete;

    private:
        State &s_;
    };

    static double seconds(std::chrono::steady_clock::time_point t0) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }

    void safePoint();
    bool stopsForSift();
    void recover(Restart::Kind kind, const char *what);
    void between();
    void collectNow();
    void collectKeepingCache();
    void collectKeepingRun();
    [[noreturn]] void overLimit(const char *what);
    void growCache(std::size_t entries);
    bool growRecords(double share);
    void fitCacheToStore();
    std::size_t liveEstimate() const { return store().nodes() - store().dead(); }
    void rewatch() { runner_.rewatch(policy_.reorderAt(), store().dead()); }

    // A budget for swaps: the memory limit, with room kept for as much again
    // (the swaps back, when a sift or a new order retraces its way, may need
    // it), and the most it let them hold beyond the store noted.
    class SwapBudget final : public Store::Budget {
    public:
        explicit SwapBudget(const State &s) : s_(s), start_(s.storageBytes()) {}
        bool fits(std::size_t bytes) const override {
            const std::size_t now = s_.storageBytes();
            const bool fit = s_.policy_.fits(now, 2 * bytes);
            if (fit && now + bytes > start_) peak_ = std::max(peak_, now + bytes - start_);
            return fit;
        }
        std::size_t peak() const { return peak_; }

    private:
        const State &s_;
        std::size_t start_;
        mutable std::size_t peak_ = 0;
    };
    bool bubble(const std::vector<std::uint32_t> &order, const Store::Budget &budget, long &swaps);
    bool interacting(std::uint32_t level) const;
    void orderChanged() {
        cache_.clear();
        top_.clear();
        variables_.orderChanged();
    }

    Policy policy_;
    OpCache cache_;
    OpCache top_;
    Runner runner_;
    Variables variables_;
    Interning interning_;
    std::size_t lastLive_ = 0;               // nodes the last collection left
    long lookupsSeen_ = 0, missesSeen_ = 0;  // the cache's counts at the last look
    bool endPending_ = false;                // ended from the safe-point hook of a running operation
    std::uint64_t madeSeen_ = 0;             // the store's nodes made at the last look
    // Automatic sifts converge (while a pass gains a fifth: Policy): a second
    // pass often halves what the first left, on adders and circuits alike.
    ReorderOptions autoReorder_ = [] {
        ReorderOptions r;
        r.converge = true;
        return r;
    }();
    std::uint64_t madeAtSift_ = 0;  // nodes made when the last automatic sift ended
    SessionStatistics stats_;
};

// ---- construction and end ----------------------------------------------------------

inline State::State(const Options &o)
    : policy_(o.memory_limit != 0 ? o.memory_limit : Policy::automaticLimit(), o.growth, o.safe_point_steps),
      runner_(o.safe_point_steps),
      variables_(store()),
      interning_(*this, variables_, cache_, top_) {
    const std::size_t records = static_cast<std::size_t>(o.block_size);
    store().growRecords(records);
    policy_.setReorderStart(o.reorder_threshold);
    policy_.setReordering(o.reordering);
    fitCacheToStore();
    if (storageBytes() > policy_.limit())
        throw memory_limit_error("vorna::Session: the sizes asked for need " + std::to_string(storageBytes()) +
                                 " bytes, more than the memory limit of " + std::to_string(policy_.limit()) + " bytes");
}

inline void State::end() {
    // From a safe-point hook: the stopped operation is abandoned (safePoint
    // throws when the hook returns) and the session ends when it has
    // unwound (Running).
    if (runner_.running()) {
        endPending_ = true;
        return;
    }
    endNow();
}

inline void State::endNow() {
    // The session's own references go first: the maps' functions, the
    // variables' nodes.  What the store still counts beyond its nodes'
    // edges to their children (and the terminal's own count) is handles'.
    interning_.clear();
    variables_.end();
    std::uint64_t refs = store().record(0).ref;
    std::uint64_t edges = 1;
    store().forEachNode([&](std::uint32_t n) {
        refs += store().record(n).ref;
        edges += 2;
    });
    const std::size_t handles = static_cast<std::size_t>(refs - edges);
    // The big storage goes now; the handles keep this small record.
    runner_.release();
    cache_ = OpCache(0);
    top_ = OpCache(0);
    store().releaseAll();
    if (endWith(handles)) delete this;
}

// ---- growth -------------------------------------------------------------------------

// The records are full inside an operation.  Dead nodes stay until room
// is needed, and now it is: when the nodes have doubled since the last
// collection (or there was none yet), the operation stops for a collection;
// otherwise the records grow by half, within the memory limit (the step
// cut to the room left), and where nothing fits the operation stops at the
// limit.
inline void State::needRecords() {
    if (!runner_.running()) throw std::logic_error("vorna: a node was made outside an operation");
    if (!runner_.collectedInRun() && store().nodes() >= Policy::kMinCollect &&
        Policy::collectionPays(store().nodes(), lastLive_))
        throw Restart{Restart::kCollect};
    if (!growRecords(Policy::kGrowBy)) throw Restart{Restart::kMemory};
}

// Grows the records by this share (at least Policy::kMinGrowth), cut to
// the room under the limit; false when nothing fits.
inline bool State::growRecords(double share) {
    const std::size_t capacity = store().capacity();
    const std::size_t others = storageBytes() - store().recordBytes();
    const std::size_t room = policy_.limit() > others ? policy_.limit() - others : 0;
    const std::size_t want = Policy::recordsAfterGrowth(capacity, share, room,
                                                        [](std::size_t n) { return Store::recordBytesFor(n); });
    if (want <= capacity) return false;
    try {
        store().growRecords(want);
    } catch (const std::bad_alloc &) {
        return false;
    }
    if (policy_.growth()) fitCacheToStore();
    return true;
}

// The operation cache grows with the store: an entry per few records.
inline void State::fitCacheToStore() {
    const std::size_t entries = policy_.cacheEntriesFor(store().capacity(), sizeof(OpCache::Entry));
    if (entries > cache_.size()) growCache(entries);
}

inline void State::growCache(std::size_t entries) {
    const std::size_t more = OpCache::bytesFor(entries) > cache_.bytes() ? OpCache::bytesFor(entries) : 0;
    // The old table is held beside the new one while entries move over.
    if (!policy_.fits(storageBytes(), more)) return;
    try {
        cache_.rehash(entries);
    } catch (const std::bad_alloc &) {
    }
}

// ---- safe points -------------------------------------------------------------------------

inline void State::safePoint() {
    if (runner_.ticksLeft()) {
        // Only the nodes reached the watch: is the threshold reached?
        rewatch();
        if (store().nodes() < runner_.watch()) return;
        if (stopsForSift()) throw Restart{Restart::kReorder};
        return;
    }
    runner_.resetTicks(policy_.steps());
    // An operation that misses much and makes little recomputes what the
    // cache has lost: it earns a larger cache, within its share of the
    // limit.
    const long lookups = cache_.lookups() - lookupsSeen_, misses = cache_.misses() - missesSeen_;
    const auto made = static_cast<long>(store().made() - madeSeen_);
    lookupsSeen_ = cache_.lookups();
    missesSeen_ = cache_.misses();
    madeSeen_ = store().made();
    if (policy_.growth() && policy_.recomputes(lookups, misses, made) &&
        static_cast<double>(cache_.size()) < Policy::kCacheMaxPerRecord * static_cast<double>(store().capacity()) &&
        2 * cache_.bytes() <= policy_.cacheRoom())
        growCache(2 * cache_.size());
    {
        // What the hook drops stays until the operation ends (Home).
        struct Deferring {
            State &s;
            explicit Deferring(State &st) : s(st) { s.deferReleases(true); }
            ~Deferring() { s.deferReleases(false); }
            Deferring(const Deferring &) = delete;
            Deferring &operator=(const Deferring &) = delete;
        } deferring(*this);
        runner_.callHook();
    }
    if (endPending_)
        throw std::logic_error("vorna: ~Session: the session was ended from its safe-point hook; the operation it "
                               "stopped is abandoned");
    rewatch();
    if (stopsForSift()) throw Restart{Restart::kReorder};
}

// Whether automatic reordering stops the running operation.  A sift inside
// an operation loses the nodes the run has made (they are not held yet, and
// the collection before the sift frees them); an operation that has made
// few of the nodes over the threshold finishes first and is sifted between
// operations, and the watch waits for it to make more.
inline bool State::stopsForSift() {
    if (!runner_.running() || runner_.pinned() || runner_.siftsWaiting() ||
        !policy_.wantsReorder(static_cast<long>(liveEstimate())))
        return false;
    const auto need = static_cast<std::uint64_t>(policy_.reorderAt());
    const std::uint64_t made = store().made() - runner_.madeAtRun();
    if (made >= need) return true;
    runner_.watchUntil(store().nodes() + static_cast<std::size_t>(need - made));
    return false;
}

// After a safe point or the limit stopped an operation: make room, or
// throw.
inline void State::recover(Restart::Kind kind, const char *what) {
    const auto t0 = std::chrono::steady_clock::now();
    ++stats_.restarts;
    if (kind == Restart::kCollect) {
        // The stopped run's nodes go too: the run starts again with the
        // room.  When the collection found little, the records grow now,
        // so that the run does not stop for room again.
        collectKeepingRun();
        if (store().freeRecords() * 4 < store().capacity()) (void)growRecords(Policy::kGrowBy);
        stats_.restart_seconds += seconds(t0);
        return;
    }
    if (kind == Restart::kMemory) {
        const int restarts = runner_.memoryRestart();
        // What the stopped run computed stays, as long as there is room.
        const std::size_t least = std::max<std::size_t>(
            static_cast<std::size_t>(policy_.steps()),
            static_cast<std::size_t>(Policy::kRoomAfterCollect * static_cast<double>(store().capacity())));
        collectKeepingCache();
        if (store().freeRecords() < least) collectNow();
        stats_.restart_seconds += seconds(t0);
        if (store().freeRecords() < least || restarts > Policy::kMaxMemoryRestarts) overLimit(what);
        return;
    }
    // Reordering: the stopped run's nodes go with the collection (only
    // operations that have made as many nodes as the threshold stop for a
    // sift: see stopsForSift); a run stopped again and again for sifts goes
    // on without them.
    collectNow();
    if (runner_.reorderRestart() > Policy::kMaxReorderRestarts) {
        runner_.siftsWait();
        rewatch();
    } else {
        (void)reorder(autoReorder_, true, what);
    }
    stats_.restart_seconds += seconds(t0);
}

// Between operations: sift when automatic reordering is due.
inline void State::between() {
    if (!runner_.pinned() && policy_.wantsReorder(static_cast<long>(liveEstimate()))) {
        collectNow();
        if (policy_.wantsReorder(static_cast<long>(store().nodes()))) (void)reorder(autoReorder_, true, "reorder");
    }
}

inline void State::collectNow() {
    const auto t0 = std::chrono::steady_clock::now();
    store().collect();
    lastLive_ = store().nodes();
    const Store &s = store();
    cache_.forget([&s](std::uint32_t e) { return s.freed(e >> 1); });
    top_.forget([&s](std::uint32_t e) { return s.freed(e >> 1); });
    store().forgetFreed();
    ++stats_.collections;
    stats_.collection_seconds += seconds(t0);
    rewatch();
}

// A collection in the middle of a run: the results the run has computed
// (the cache's log of them) are kept, so that the run, started again, finds
// them; when the log overflowed they go too, and the run may collect so
// only once.
inline void State::collectKeepingRun() {
    Store &s = store();
    if (cache_.overflowed()) {
        runner_.collectedRun();
        collectNow();
        return;
    }
    for (const Edge e : cache_.logged()) s.retain(e);
    collectNow();
    for (const Edge e : cache_.logged()) s.release(e);
}

// A collection that keeps every node the cache names, for a restart.
inline void State::collectKeepingCache() {
    Store &s = store();
    auto each = [this](auto &&fn) {
        cache_.forEach([&](const OpCache::Entry &e) {
            fn(e.a);
            if (!isTag(e.b)) fn(e.b);
            if (!isTag(e.c)) fn(e.c);
            fn(e.r);
        });
    };
    each([&s](Edge e) { s.retain(e); });
    collectNow();
    each([&s](Edge e) { s.release(e); });
}

// Past the memory limit: the interned arguments let go of their functions,
// everything dead is freed, and the operation is abandoned.
inline void State::overLimit(const char *what) {
    const std::size_t reached = storageBytes();
    interning_.dropArguments();
    collectNow();
    throw memory_limit_error(message(what, "") + "the memory limit of " + std::to_string(policy_.limit()) +
                             " bytes is reached (" + std::to_string(reached) +
                             " bytes in use); the operation was undone and every other Bdd is kept");
}

// ---- variables ------------------------------------------------------------------------------

inline Bdd State::var(const std::string &name, long position, const char *what) {
    if (const std::uint32_t v = variables_.find(name); v != 0) {
        variables_.checkAt(v, position, what);
        return Access::make(this, variables_.edge(v));
    }
    variables_.checkNewAt(position, what);
    // A record for the variable's node first, so that nothing after it can
    // fail for room.
    (void)run(what, [&] {
        if (store().freeRecords() == 0) needRecords();
        return kTrue;
    });
    variables_.reserveOne();
    const std::uint32_t v = store().addVariable(position < 0 ? vars() : static_cast<std::uint32_t>(position));
    const Edge e = store().make(v, kFalse, kTrue);  // the record is there: no room to ask for
    store().retain(e);
    variables_.add(v, name, e);
    return Access::make(this, e);
}

// ---- orders ---------------------------------------------------------------------------------------

inline bool State::interacting(std::uint32_t) const { return true; }

// Brings the variables into `order` (from the root down) by moving each in
// turn up to its level; false when a swap does not fit the budget.
inline bool State::bubble(const std::vector<std::uint32_t> &order, const Store::Budget &budget, long &swaps) {
    for (std::uint32_t target = 0; target < order.size(); ++target) {
        for (std::uint32_t level = store().levelOfVar(order[target]); level > target; --level) {
            if (!store().swap(level - 1, interacting(level - 1), budget)) return false;
            ++swaps;
        }
    }
    return true;
}

inline void State::setOrder(const std::vector<std::uint32_t> &order, const char *what) {
    runner_.refuseInside(what);
    if (runner_.pinned()) throw std::logic_error(message(what, "called while for_each_cube walks a diagram"));
    bool same = true;
    for (std::uint32_t l = 0; l < vars() && same; ++l) same = store().varAt(l) == order[l];
    if (same) return;
    const auto t0 = std::chrono::steady_clock::now();
    collectNow();
    std::vector<std::uint32_t> before(vars());
    for (std::uint32_t l = 0; l < vars(); ++l) before[l] = store().varAt(l);
    SwapBudget budget(*this);
    long swaps = 0;
    const bool done = bubble(order, budget, swaps);
    if (!done) {
        // Back to where it was: the swaps retrace states the store held.
        struct Unbounded final : Store::Budget {
            bool fits(std::size_t) const override { return true; }
        } unbounded;
        (void)bubble(before, unbounded, swaps);
    }
    orderChanged();
    store().shrinkTables();
    ++stats_.reorderings;
    stats_.reorder_swaps += swaps;
    stats_.sift_peak_bytes = std::max(stats_.sift_peak_bytes, budget.peak());
    stats_.reorder_seconds += seconds(t0);
    if (!done)
        throw memory_limit_error(message(what, "") + "the new order does not fit the memory limit of " +
                                 std::to_string(policy_.limit()) + " bytes; the order is as it was");
}

inline bool State::reorder(const ReorderOptions &o, bool automatic, const char *what) {
    if (!automatic) runner_.refuseInside(what);
    if (runner_.pinned()) {
        if (automatic) return false;
        throw std::logic_error(message(what, "called while for_each_cube walks a diagram"));
    }
    checkBounds(o, what);
    const auto t0 = std::chrono::steady_clock::now();
    collectNow();
    std::vector<std::uint32_t> before(vars());
    for (std::uint32_t l = 0; l < vars(); ++l) before[l] = store().varAt(l);
    sift::Limits limits;
    limits.max_growth = o.max_growth;
    limits.max_swaps = o.max_swaps;
    limits.max_seconds = o.max_seconds;
    limits.converge = o.converge;
    // Automatic sifts sift again while a pass still takes a fifth off.
    if (automatic) limits.converge_gain = Policy::kAutoConvergeGain;
    if (automatic && limits.max_swaps == 0) {
        // Bounded by counted work: a multiple of the nodes made since the
        // last automatic sift.
        const std::uint64_t made = store().made() - madeAtSift_;
        limits.max_swaps = static_cast<long>(std::min<std::uint64_t>(
            std::uint64_t(Policy::kSwapsPerNode) * std::max<std::uint64_t>(made, store().nodes()) + 1024, LONG_MAX / 2));
    }
    SwapBudget budget(*this);
    const sift::Result r = sift::sift(store(), variables_.groups(), limits, budget);
    orderChanged();
    bool changed = false;
    for (std::uint32_t l = 0; l < vars() && !changed; ++l) changed = store().varAt(l) != before[l];
    ++stats_.reorderings;
    stats_.reorder_swaps += r.swaps;
    stats_.sift_peak_bytes = std::max(stats_.sift_peak_bytes, budget.peak());
    stats_.reorder_seconds += seconds(t0);
    madeAtSift_ = store().made();
    // A sift that gained little waits longer for the next one.
    const double gain = r.nodes_before > 0 ? static_cast<double>(r.nodes_after) / static_cast<double>(r.nodes_before) : 1.0;
    policy_.reorderedTo(static_cast<long>(store().nodes()), gain > Policy::kSiftLittleGain);
    rewatch();
    return changed;
}

// ---- statistics ------------------------------------------------------------------------------------------

inline SessionStatistics State::statistics() const {
    SessionStatistics s = stats_;
    const Store &st = store();
    s.nodes_made = static_cast<long>(st.made());
    s.nodes = static_cast<long>(st.nodes());
    s.peak_nodes = static_cast<long>(st.peak());
    s.cache_lookups = cache_.lookups() + top_.lookups();
    s.cache_hits = cache_.hits() + top_.hits();
    s.op_cache_size = cache_.size();
    s.cache_bytes = cache_.bytes();
    s.node_bytes = st.nodeBytes();
    s.peak_node_bytes = st.peakNodeBytes();
    s.growth_room_bytes = st.roomBytes();
    s.memory_limit = policy_.limit();
    s.storage_bytes = storageBytes();
    s.generations = s.collections;
    s.generation_seconds = s.collection_seconds;
    s.block_size = static_cast<int>(std::min<std::size_t>(st.capacity(), INT32_MAX));
    return s;
}

// ---- checked access for the operations ------------------------------------------------------------------

inline State &stateOf(const Bdd &f, const char *what) {
    (void)Access::edge(f, what);
    return static_cast<State &>(*Access::home(f));
}

// The session of two (or more) handles, which must be one.
inline State &stateOf(const Bdd &f, const Bdd &g, const char *what) {
    State &s = stateOf(f, what);
    (void)Access::edge(g, what);
    if (Access::home(g) != &s) throw std::invalid_argument(message(what, "Bdds of two sessions"));
    return s;
}

// The edge of f, checked: not empty, of a live session, of st's session.
inline Edge edgeIn(const State &st, const Bdd &f, const char *what) {
    const Edge e = Access::edge(f, what);
    if (Access::home(f) != &st) throw std::invalid_argument(message(what, "Bdds of two sessions"));
    return e;
}

// The number of a variable's own Bdd, checked.
inline std::uint32_t variableOf(const State &st, const Bdd &var, const char *what) {
    const Edge e = edgeIn(st, var, what);
    const Store &s = st.store();
    if (isConstant(e) || isComplemented(e) || s.node(e).lo != kFalse || s.node(e).hi != kTrue)
        throw std::invalid_argument(message(what, "not a variable"));
    return s.var(e);
}

// An operation of the layer: fn runs under State::run, and its edge
// becomes the result's handle.
template <class Fn>
Bdd operation(State &st, const char *what, Fn &&fn) {
    const Edge r = st.run(what, std::forward<Fn>(fn));
    return st.wrap(r);
}

}  // namespace detail

// ===========================================================================
// Session: a store of diagrams
// ===========================================================================

// A session holds diagrams in a store of its own: its variables, their
// order, its memory limit and its statistics.  Any number of sessions may
// live at once, each used by one thread at a time, different sessions by
// different threads.  Ending a session ends every Bdd made in it: using
// one afterwards throws std::logic_error (copying and destroying it stay
// harmless).
class Session {
public:
    Session() : Session(Options()) {}
    explicit Session(const Options &options) {
        if (options.block_size < 2) throw std::invalid_argument("vorna::Session: block_size must be at least 2");
        if (options.safe_point_steps < 1) throw std::invalid_argument("vorna::Session: safe_point_steps must be at least 1");
        if (options.reorder_threshold < 1)
            throw std::invalid_argument("vorna::Session: reorder_threshold must be at least 1");
        state_ = new detail::State(options);
    }
    ~Session() { state_->end(); }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // There is no one live session any more: any number live at once.
    [[deprecated("sessions are independent: keep a reference to yours")]] static Session *current() { return nullptr; }

    // The variable of that name, made (last in the order) if it is new.  A
    // name is a non-empty string without a NUL byte, and not "1": any other
    // throws std::invalid_argument.
    Bdd var(const std::string &name) {
        checkName(name, "vorna::Session::var");
        return state_->var(name, -1, "vorna::Session::var");
    }
    // The variable of that name, made at `position` of the order (the
    // variables from there on go one position down) if it is new; a
    // variable the session has must be at that position.  Throws
    // std::invalid_argument otherwise, or for a position past the end.
    Bdd var(const std::string &name, int position) {
        checkName(name, "vorna::Session::var");
        if (position < 0) throw std::invalid_argument("vorna::Session::var: a negative position");
        return state_->var(name, position, "vorna::Session::var");
    }
    // The variable of that name, or nothing (always nothing for a string
    // that cannot be a variable's name).
    std::optional<Bdd> find(const std::string &name) const {
        const std::uint32_t v = state_->variables().find(name);
        if (v == 0) return std::nullopt;
        return detail::Access::make(state_, state_->variables().edge(v));
    }
    // The variable at a position of the order (0 is the root's side).
    Bdd var_at(int position) const {
        if (position < 0 || position >= var_count()) throw std::out_of_range("vorna::Session::var_at");
        return detail::Access::make(
            state_, state_->variables().edge(state_->store().varAt(static_cast<std::uint32_t>(position))));
    }
    int var_count() const { return static_cast<int>(state_->vars()); }
    // The names of the variables, from the root down.
    std::vector<std::string> var_names() const {
        std::vector<std::string> names;
        for (std::uint32_t l = 0; l < state_->vars(); ++l) names.push_back(state_->variables().name(state_->store().varAt(l)));
        return names;
    }

    Bdd one() const { return detail::Access::make(state_, detail::kTrue); }
    Bdd zero() const { return detail::Access::make(state_, detail::kFalse); }

    // Frees every node no Bdd holds, now.  Handles keep their functions
    // without it; the session collects by itself as the store fills.
    void collect() { state_->collect("vorna::Session::collect"); }
    // The same as collect(); the arguments are ignored.  Kept for programs
    // written when only the listed diagrams were kept.
    template <class... Kept>
    [[deprecated("every Bdd keeps its function: call collect(), or nothing")]] void new_generation(const Kept &...) {
        collect();
    }
    [[deprecated("every Bdd keeps its function: call collect(), or nothing")]] void new_generation(
        std::initializer_list<Bdd>) {
        collect();
    }

    // Puts the variables in a new order: every variable once, from the root
    // down.  Reached by swaps of adjacent levels in the store, so every Bdd
    // keeps its function and its hash; within the memory limit: when the
    // diagrams do not fit in the new order, the order goes back and
    // vorna::memory_limit_error is thrown.
    void set_order(const std::vector<Bdd> &order) {
        const char *what = "vorna::Session::set_order";
        if (static_cast<int>(order.size()) != var_count()) throw std::invalid_argument(detail::message(what, "give every variable once"));
        std::vector<std::uint32_t> vars;
        std::vector<char> seen(state_->vars() + 1, 0);
        for (const Bdd &v : order) {
            const std::uint32_t n = detail::variableOf(*state_, v, what);
            if (seen[n]) throw std::invalid_argument(detail::message(what, "a variable given twice"));
            seen[n] = 1;
            vars.push_back(n);
        }
        if (!state_->variables().keepsGroups(vars))
            throw std::invalid_argument(detail::message(what, "the order splits a group or changes its inner order"));
        state_->setOrder(vars, what);
    }

    // Sifts the variable order in place: each variable (each group as one
    // block) in turn, the largest level first, moves through every
    // position by swaps of adjacent levels and stays where the diagrams
    // are smallest.  Never larger than before; every Bdd keeps its function
    // and its hash, every Cube its variables.  Not while for_each_cube
    // walks a diagram, nor from a safe-point hook (std::logic_error); bad
    // bounds throw std::invalid_argument with nothing changed.  A sift that
    // reaches the memory limit stops where it is, in a valid order.
    // Returns whether the order changed.
    bool reorder(const ReorderOptions &options = ReorderOptions()) {
        return state_->reorder(options, false, "vorna::Session::reorder");
    }
    // Automatic reordering: a sift (with automatic_reorder_options()) once
    // the nodes reach a threshold that starts at Options::reorder_threshold
    // (4096) and is then twice what the last sift left (four times after a
    // sift that gained little), between operations or at a safe point
    // inside one (which then starts again in the new order); never while
    // for_each_cube walks a diagram.  An automatic sift without max_swaps
    // swaps at most 128 times the nodes made since the last one.  Off
    // unless Options::reordering.
    void set_reordering(bool on) { state_->setReordering(on); }
    bool reordering() const { return state_->reordering(); }
    const ReorderOptions &automatic_reorder_options() const { return state_->automaticReorder(); }
    // Throws std::invalid_argument for a bad bound, changing nothing.
    void set_automatic_reorder_options(const ReorderOptions &options) { state_->setAutomaticReorder(options); }
    // Variables that sifting (and set_order) keep together, in their order:
    // adjacent in the order now, each in one group at most.  Throws
    // std::invalid_argument otherwise.
    void group(const std::vector<Bdd> &vars) {
        std::vector<std::uint32_t> ns;
        ns.reserve(vars.size());
        for (const Bdd &v : vars) ns.push_back(detail::variableOf(*state_, v, "vorna::Session::group"));
        state_->variables().group(ns);
    }
    // The groups, each from the root down.
    std::vector<std::vector<Bdd>> groups() const {
        std::vector<std::vector<Bdd>> out;
        for (const auto &g : state_->variables().groups()) {
            out.emplace_back();
            for (std::uint32_t v : g) out.back().push_back(detail::Access::make(state_, state_->variables().edge(v)));
        }
        return out;
    }
    // The position of a variable in the order (0 is the root's side).
    int position(const Bdd &var) const {
        return static_cast<int>(state_->store().levelOfVar(detail::variableOf(*state_, var, "vorna::Session::position")));
    }

    // A function the session calls at the safe points of long operations
    // (every few thousand steps), to let a caller stop one: what it throws
    // abandons the operation (nothing it made is kept, every Bdd stays) and
    // reaches the operation's caller.  It may read the session (statistics,
    // a Bdd's functions), replace or remove itself; what would make, free
    // or move nodes throws std::logic_error there.  An empty function
    // removes it.
    void set_safe_point_hook(std::function<void()> hook) { state_->runner().setHook(std::move(hook)); }

    // Nodes in existence, live and dead, the terminal node included.
    int nodes() const { return static_cast<int>(state_->store().nodes() + 1); }
    SessionStatistics statistics() const { return state_->statistics(); }

    // Throws std::invalid_argument, naming `what`, unless name can be a
    // variable's: non-empty, no NUL byte, not "1".
    static void checkName(const std::string &name, const char *what) {
        if (name.empty()) throw std::invalid_argument(std::string(what) + ": an empty variable name");
        if (name.find('\0') != std::string::npos)
            throw std::invalid_argument(std::string(what) + ": a variable name with a NUL byte");
        if (name == "1") throw std::invalid_argument(std::string(what) + ": \"1\" is the name of the constant");
    }

private:
    friend class Bdd;
    friend class Cube;
    friend struct detail::Access;
    detail::State *state_;
};

// ===========================================================================
// Definitions that need the session
// ===========================================================================

inline bool Bdd::belongs_to(const Session &s) const { return h_ != nullptr && h_ == s.state_; }

inline bool Bdd::is_variable() const {
    const detail::Edge e = checked("is_variable");
    if (detail::isConstant(e) || detail::isComplemented(e)) return false;
    const detail::Node &n = h_->store().node(e);
    return n.lo == detail::kFalse && n.hi == detail::kTrue;
}

inline Bdd Bdd::top_variable() const {
    const detail::Edge e = nonConstant("top_variable");
    const auto &st = static_cast<const detail::State &>(*h_);
    return detail::Access::make(h_, st.variables().edge(st.store().var(e)));
}
inline std::string Bdd::var_name() const {
    const detail::Edge e = nonConstant("var_name");
    const auto &st = static_cast<const detail::State &>(*h_);
    return st.variables().name(st.store().var(e));
}
inline int Bdd::level() const {
    const detail::Edge e = checked("level");
    if (detail::isConstant(e)) return static_cast<int>(h_->store().vars());
    return static_cast<int>(h_->store().level(e));
}
inline Bdd Bdd::then_branch() const {
    const detail::Edge e = nonConstant("then_branch");
    return detail::Access::make(h_, h_->store().hi(e));
}
inline Bdd Bdd::else_branch() const {
    const detail::Edge e = nonConstant("else_branch");
    return detail::Access::make(h_, h_->store().lo(e));
}
inline Bdd Bdd::low() const {
    const detail::Edge e = nonConstant("low");
    return detail::Access::make(h_, h_->store().node(e).lo);
}
inline Bdd Bdd::high() const {
    const detail::Edge e = nonConstant("high");
    return detail::Access::make(h_, h_->store().node(e).hi);
}

template <class It>
void Cube::add(It first, It last) {
    for (; first != last; ++first) {
        const Bdd &v = *first;
        detail::State &st = detail::stateOf(v, "Cube");
        if (!session_.is_null() && detail::Access::home(v) != detail::Access::home(session_))
            throw std::invalid_argument("vorna: Cube: variables of two sessions");
        ids_.push_back(static_cast<int>(detail::variableOf(st, v, "Cube")) - 1);
        if (session_.is_null()) session_ = detail::Access::make(&st, detail::kTrue);
    }
    normalise();
}

}  // namespace vorna

#endif  // VORNA_SESSION_HPP
