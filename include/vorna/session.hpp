// vorna/session.hpp - the session: the library's life cycle, the variables,
// and the state that acts on the policy's decisions (generations, moves,
// new orders, the operations' safe points).  Part of vorna.hpp; include
// that instead.
//
// How memory is managed (docs/cpp.md has the measurements):
//  - Every Bdd names a root of the root table (vorna/roots.hpp).
//  - Every operation of the layer runs its own recursion (vorna/apply.hpp
//    and the others) under State::run.  Every few thousand cache misses the
//    recursion reaches a safe point, where the policy (vorna/policy.hpp)
//    may stop it: when storage is about to pass the memory limit, when the
//    unique table's chains grow long, or when automatic reordering is due.
//    Only the layer's own frames unwind; the session collects, moves house
//    or reorders, and runs the operation again, which finds what the first
//    run computed in the operation cache.
//  - Between two operations, when the nodes in existence reach a threshold
//    near the end of node storage, the session starts a new generation,
//    refreshes exactly the edges the roots hold and collects; when the live
//    nodes then outgrow the unique table, it moves house: it writes the
//    live diagrams down compactly, ends the library, starts it with larger
//    sizes, rebuilds the diagrams bottom-up and repoints the roots, and the
//    operation cache's entries follow their nodes.
#ifndef VORNA_SESSION_HPP
#define VORNA_SESSION_HPP

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>
#ifdef VORNA_DEBUG
#include <atomic>
#include <thread>
#endif

#include "vorna.h"
#include "vorna/cache.hpp"
#include "vorna/detail.hpp"
#include "vorna/handle.hpp"
#include "vorna/move.hpp"
#include "vorna/policy.hpp"
#include "vorna/roots.hpp"
#include "vorna/sift.hpp"

namespace vorna {

// Sizes and limits of a session.  The sizes are where the session starts:
// with growth on, it moves to larger ones as the live diagrams grow.
struct Options {
    int block_size = 16381;     // unique-table slots, and node records per block
    int ite_cache_size = 1009;  // the library's if-then-else cache, which the layer does not use (raw calls only)
    int eax_cache_size = 1009;  // the library's second computed table (the layer has its own)
    // Bytes of node storage and tables the session may hold; 0: four
    // fifths of physical memory, within the process's address-space and
    // data limits.
    std::size_t memory_limit = 0;
    bool growth = true;       // move to larger sizes as the live diagrams grow
    bool reordering = false;  // sift automatically as the live diagrams grow (see Session::reorder)
    // Live nodes at which automatic reordering sifts first; after a sift,
    // twice what it left, never below this.
    long reorder_threshold = 4096;
    // Cache misses (so at most as many new nodes) between two safe points
    // of an operation, where the session may stop it to grow, collect or
    // reorder: fewer stop it sooner and check more often.
    int safe_point_steps = 2048;
};

// Bounds of one sifting (Session::reorder, and the automatic one).
struct ReorderOptions {
    // While one variable (or group) moves through the order, it stops going
    // further in a direction once the diagrams pass this many times the
    // smallest size seen in its sift (at least 1).
    double max_growth = 1.2;
    long max_swaps = 0;      // swaps of two adjacent levels in all; 0: no bound
    double max_seconds = 0;  // 0: no bound
    bool converge = false;   // sift again while a whole pass makes the diagrams smaller
};

// What the session has done so far.
struct SessionStatistics {
    long generations = 0;           // generations started (each with a collection)
    long moves = 0;                 // moves to other sizes or another order
    long restarts = 0;              // operations stopped at a safe point and started again
    long reorderings = 0;           // sifts, asked for or automatic
    double generation_seconds = 0;  // spent refreshing and collecting
    double move_seconds = 0;        // spent moving
    double reorder_seconds = 0;     // spent sifting, its rebuild included
    double restart_seconds = 0;     // spent making room for restarts (collections, moves)
    long nodes_made = 0;            // nodes the library added, over every start (a move's rebuild included)
    long nodes_rebuilt = 0;         // of those, the nodes moves and reorderings rebuilt
    long peak_nodes = 0;            // the most nodes in existence at once
    long cache_lookups = 0;         // look-ups in the operation cache
    long cache_hits = 0;
    long roots = 0;                 // roots in use: distinct handles' functions
    int block_size = 0;             // the sizes now
    int ite_cache_size = 0;
    std::size_t op_cache_size = 0;
    std::size_t memory_limit = 0;   // bytes
    std::size_t storage_bytes = 0;  // node storage and tables held now
};

namespace detail {

class State;

// The live session's internals.
inline State *state = nullptr;
inline Session *activeSession = nullptr;

// Thrown at a safe point to stop the running operation; only State::run
// catches it.
struct Restart {
    Action action;
};

// A set of variables in the form the recursions want: membership by
// variable index and the deepest position.
struct CubeInfo {
    std::vector<char> inCube;  // by variable index
    int last = -1;             // the deepest position in the set, -1 when empty
    bool contains(int index) const {
        return static_cast<std::size_t>(index) < inCube.size() && inCube[static_cast<std::size_t>(index)] != 0;
    }
};

struct IdsHash {
    std::size_t operator()(const std::vector<int> &ids) const {
        std::uint64_t h = ids.size();
        for (int id : ids) h = mix(h * 0x9E3779B97F4A7C15ull + static_cast<std::uint32_t>(id));
        return static_cast<std::size_t>(h);
    }
};

inline void requireSession() {
    if (state == nullptr) throw std::logic_error("vorna: no live vorna::Session");
}

// ===========================================================================
// The session's internals
// ===========================================================================

class State {
public:
    explicit State(const Options &o)
        : policy_(o.memory_limit != 0 ? o.memory_limit : Policy::automaticLimit(), o.growth, o.eax_cache_size,
                  o.safe_point_steps),
          ticks_(o.safe_point_steps), cache_(0) {
        const std::size_t need = policy_.startBytes(o.block_size, o.ite_cache_size) +
                                 OpCache::bytesFor(Policy::opCacheEntriesFor(o.block_size)) + roots_.bytes();
        if (need > policy_.limit())
            throw memory_limit_error("vorna::Session: the sizes asked for need " + std::to_string(need) +
                                     " bytes, more than the memory limit of " + std::to_string(policy_.limit()) +
                                     " bytes");
        cache_.resize(Policy::opCacheEntriesFor(o.block_size));
        ite_ = o.ite_cache_size;
        start(o.block_size);
        policy_.setReorderStart(o.reorder_threshold);
        policy_.setReordering(o.reordering);
        setThresholds();
    }
    ~State() { Vorna_Exit(); }
    State(const State &) = delete;
    State &operator=(const State &) = delete;

    // ---- handles ------------------------------------------------------------

    // The handle of a result.  Between top-level operations, and here, the
    // session starts a generation, moves house or reorders.
    Bdd wrap(Vorna_Edge e, const char *what) {
        if (vornaNodeTable.num < policy_.collectAt() && vornaNodeTable.generated <= policy_.recordLimit())
            return Access::adopt(roots_.acquire(e));
        return wrapSlow(e, what);
    }

    // ---- operations ---------------------------------------------------------

    // Runs fn (which reads its arguments from their handles and returns an
    // edge) until it completes: a safe point may stop it, and after the
    // session has made room it runs again.  Not reentrant: an operation
    // cannot start while another runs (from a safe-point hook, say).
    template <class Fn>
    Vorna_Edge run(const char *what, Fn &&fn) {
        enter(what);
        Running running(*this);
        memoryRestarts_ = 0;
        growRestarts_ = 0;
        reorderWaits_ = false;
        for (;;) {
            try {
                return fn();
            } catch (const Restart &r) {
                recover(r.action, what);
            }
        }
    }

    // Called by the recursions once per cache miss, so at most once per
    // node they make.
    void tick() {
        if (--ticks_ < 0) safePoint();
    }

    // While a walk holds raw edges across calls that may make handles (a
    // caller's function called for every cube, say), the session does not
    // move house or reorder: generations keep the nodes a root reaches
    // where they are.  A callback may end the session under the pin: then
    // there is nothing left to unpin.
    class Pin {
    public:
        explicit Pin(State &s) : s_(s), serial_(serial) { ++s_.pins_; }
        ~Pin() {
            if (serial == serial_) --s_.pins_;
        }
        Pin(const Pin &) = delete;
        Pin &operator=(const Pin &) = delete;
        // Whether the session that was pinned still lives.
        bool live() const { return serial == serial_; }

    private:
        State &s_;
        std::uint64_t serial_;
    };

    // A function called at every safe point of an operation; what it throws
    // stops the operation (undone: nothing it made is kept) and leaves run.
    void setSafePointHook(std::function<void()> hook) { hook_ = std::move(hook); }

    // ---- generations, growth, orders -----------------------------------------

    // A new generation that keeps exactly what the roots hold, and a
    // collection of everything else.
    void generation() {
        const auto t0 = std::chrono::steady_clock::now();
        collect(false);
        ++stats_.generations;
        stats_.generation_seconds += seconds(t0);
    }

    // The variable order: ids from the root down.  The live diagrams are
    // rebuilt in it.  Not while a walk holds raw edges (a Pin): the move
    // would free the nodes under it, and a new order cannot wait.
    void setOrder(const std::vector<int> &ids) {
        if (pins_ != 0)
            throw std::logic_error("vorna::Session::set_order: called while for_each_cube walks a diagram");
        generation();
        move(vornaNodeTable.size, &ids, false);
        setThresholds();
    }

    // Room for `nodes` more nodes, asked for before an operation that knows
    // how many it will make (loading a file): with growth on, one move now
    // to sizes that hold them beside the live ones, within the memory limit,
    // so that their chains stay short and no safe point or generation stops
    // the operation to grow while it makes them.  `held`: bytes the caller
    // keeps meanwhile outside the session's tables.  Throws
    // memory_limit_error, with nothing changed but a collection, when the
    // nodes and those bytes cannot fit under the limit at all.
    void reserve(long nodes, std::size_t held, const char *what) {
        const auto need = [&] {
            const long more = std::max<long>(0, vornaNodeTable.num + nodes - vornaNodeTable.generated);
            return storageBytes() + held + static_cast<std::size_t>(more) * sizeof(Vorna_Node);
        };
        const auto crowded = [&] {
            return policy_.growth() && pins_ == 0 &&
                   static_cast<double>(vornaNodeTable.num + nodes) > Policy::kGrowAt * vornaNodeTable.size;
        };
        if (need() > policy_.limit() || crowded()) {
            generation();
            if (need() > policy_.limit()) {
                setThresholds();
                throw memory_limit_error(message(what, "") + std::to_string(nodes) + " nodes and " +
                                         std::to_string(held) + " bytes held meanwhile would take the storage past " +
                                         "the memory limit of " + std::to_string(policy_.limit()) + " bytes (" +
                                         std::to_string(storageBytes()) + " bytes in use); nothing was made");
            }
            if (crowded()) grow(static_cast<double>(vornaNodeTable.num + nodes), false);
        }
        policy_.holdOff(nodes);
        setThresholds();
    }

    // ---- reordering ---------------------------------------------------------

    // Sifts the live diagrams and rebuilds them in the order found (never
    // larger than before); the groups move as blocks.  Returns whether the
    // order changed.  Automatic sifts skip what explicit ones throw for.
    bool reorder(const ReorderOptions &o, bool automatic) {
        if (pins_ != 0) {
            if (automatic) return false;
            throw std::logic_error("vorna::Session::reorder: called while for_each_cube walks a diagram");
        }
        if (o.max_growth < 1 || o.max_swaps < 0 || o.max_seconds < 0)
            throw std::invalid_argument("vorna::Session::reorder: max_growth must be at least 1, the other bounds at least 0");
        const auto t0 = std::chrono::steady_clock::now();
        generation();
        roots_.sweep();
        const int vars = variableCount();
        sift::Problem p;
        p.levels = vars;
        p.group = groupOfPositions();
        std::vector<std::uint32_t> rootRefs;
        rootRefs.reserve(roots_.used());
        Snapshot snap;
        roots_.forEach([&](Root &r) { rootRefs.push_back(snap.add(makeEdge(r.node, r.mark))); });
        p.nodes.resize(snap.size());
        const std::vector<Record> &records = snap.records();
        for (std::size_t i = 1; i < records.size(); ++i) {
            const Record &r = records[i];
            p.nodes[i] = sift::Node{static_cast<std::uint32_t>(orderOfIndex(static_cast<int>(r.v & ~kFortified))), r.lo, r.hi};
        }
        p.roots = rootRefs;
        sift::Limits limits;
        limits.max_growth = o.max_growth;
        limits.max_swaps = o.max_swaps;
        limits.max_seconds = o.max_seconds;
        limits.converge = o.converge;
        // The engine's memory counts against the limit, beside what the
        // library holds now and the snapshot.
        const std::size_t held = storageBytes() + snap.size() * (sizeof(Record) + sizeof(sift::Node));
        limits.max_bytes = policy_.limit() > held ? policy_.limit() - held : 1;
        sift::Result result;
        bool sifted = false;
        try {
            result = sift::sift(p, limits);
            sifted = true;
        } catch (const memory_limit_error &) {
            if (!automatic) {
                restoreCounts(snap);
                throw;
            }
        }
        bool changed = false;
        if (sifted) {
            for (int q = 0; q < vars; ++q) changed = changed || result.order[static_cast<std::size_t>(q)] != q;
        }
        if (!changed) {
            restoreCounts(snap);
        } else {
            p = sift::Problem();  // no longer needed: room for the rebuild
            rebuildSifted(result, rootRefs.size());
        }
        ++stats_.reorderings;
        stats_.reorder_seconds += seconds(t0);
        // A sift that gained little waits longer for the next one.
        const double gain = sifted && result.nodes_before > 0
                                ? static_cast<double>(result.nodes_after) / static_cast<double>(result.nodes_before)
                                : 1.0;
        policy_.reorderedTo(vornaNodeTable.num, gain > Policy::kSiftLittleGain);
        setThresholds();
        return changed;
    }

    // Groups of variables (ids) that sifting moves as one block, in their
    // order from the root down.  They must be adjacent now.
    void group(const std::vector<int> &ids) {
        if (ids.size() < 2) return;
        std::vector<int> positions;
        for (int id : ids) {
            for (const auto &g : groups_)
                if (std::find(g.begin(), g.end(), id) != g.end())
                    throw std::invalid_argument("vorna::Session::group: a variable is in a group already");
            positions.push_back(orderOfIndex(indexOfId(id)));
        }
        std::sort(positions.begin(), positions.end());
        for (std::size_t i = 1; i < positions.size(); ++i) {
            if (positions[i] == positions[i - 1])
                throw std::invalid_argument("vorna::Session::group: a variable given twice");
            if (positions[i] != positions[i - 1] + 1)
                throw std::invalid_argument("vorna::Session::group: the variables are not adjacent in the order");
        }
        std::vector<int> g;
        g.reserve(positions.size());
        for (int q : positions) g.push_back(idOfIndex(q + 1));
        groups_.push_back(std::move(g));
    }
    const std::vector<std::vector<int>> &groups() const { return groups_; }
    // Whether an order (ids from the root down) keeps every group adjacent
    // and in its inner order.
    bool keepsGroups(const std::vector<int> &ids) const {
        std::vector<int> at(static_cast<std::size_t>(variableCount()), 0);
        for (std::size_t q = 0; q < ids.size(); ++q) at[static_cast<std::size_t>(ids[q])] = static_cast<int>(q);
        for (const auto &g : groups_)
            for (std::size_t i = 1; i < g.size(); ++i)
                if (at[static_cast<std::size_t>(g[i])] != at[static_cast<std::size_t>(g[i - 1])] + 1) return false;
        return true;
    }

    bool reordering() const { return policy_.reordering(); }
    void setReordering(bool on) {
        policy_.setReordering(on);
        setThresholds();
    }
    ReorderOptions &automaticReorder() { return autoReorder_; }

    // ---- variables ----------------------------------------------------------

    Bdd var(const std::string &name) {
        const int before = vornaVariableTable.size;
        const Vorna_Edge e = Vorna_FoaTerminal(name.c_str());
        if (vornaVariableTable.size != before) {
            idOfIndex_.push_back(static_cast<int>(indexOfId_.size()));
            indexOfId_.push_back(e.node->v);
        }
        return wrap(e, "var");
    }
    int idOfIndex(int index) const { return idOfIndex_[static_cast<std::size_t>(index)]; }
    int indexOfId(int id) const { return indexOfId_[static_cast<std::size_t>(id)]; }
    int variableCount() const { return vornaVariableTable.size - 1; }

    // ---- the operation cache ------------------------------------------------

    OpCache &cache() { return cache_; }

    // A number for the set of variables, for the cache's keys, and the set
    // in the form the recursions want.  Numbers are never reused, so an
    // entry stored under one always means the same set; the set is shared,
    // so that it outlives a clearing of the table during a call.
    struct InternedCube {
        std::uint32_t id;
        std::shared_ptr<const CubeInfo> info;
    };
    InternedCube intern(const Cube &c) {
        Access::checkSession(c);
        auto it = cubes_.find(c.ids());
        if (it != cubes_.end()) return it->second;
        if (cubes_.size() >= kMaxCubes) cubes_.clear();
        auto info = std::make_shared<CubeInfo>();
        info->inCube.assign(static_cast<std::size_t>(vornaVariableTable.size), 0);
        for (int id : c.ids()) {
            if (id < 0 || static_cast<std::size_t>(id) >= indexOfId_.size())
                throw std::invalid_argument("vorna: Cube: a variable of another session");
            const int v = indexOfId(id);
            info->inCube[static_cast<std::size_t>(v)] = 1;
            info->last = std::max(info->last, orderOfIndex(v));
        }
        InternedCube interned{nextNumber(), std::move(info)};
        cubes_.emplace(c.ids(), interned);
        return interned;
    }

    // A number for any other argument of a memoised operation (a map of
    // variables to variables or to functions, say), for the cache's keys.
    // `tag` and `fixed` identify the argument apart from the functions it
    // names; `images` are those functions (with the ids of the variables
    // they stand for), held so that no node they name is reclaimed and its
    // address reused while the number stands for them, and followed
    // through moves.  Numbers are never reused.
    std::uint32_t internArgument(std::string fixed, std::vector<std::pair<int, Bdd>> images) {
        const std::string key = argumentKey(fixed, images);
        auto it = arguments_.find(key);
        if (it != arguments_.end()) return it->second.id;
        if (arguments_.size() >= kMaxArguments) arguments_.clear();
        const std::uint32_t id = nextNumber();
        arguments_.emplace(key, InternedArgument{id, std::move(fixed), std::move(images)});
        return id;
    }

    // ---- statistics ---------------------------------------------------------

    SessionStatistics statistics() const {
        SessionStatistics s = stats_;
        s.nodes_made = stats_.nodes_made + static_cast<long>(static_cast<unsigned>(vornaNodeTable.add));
        s.peak_nodes = std::max(stats_.peak_nodes, static_cast<long>(vornaNodeTable.max));
        s.cache_lookups = cache_.lookups();
        s.cache_hits = cache_.hits();
        s.roots = static_cast<long>(roots_.held());
        s.block_size = vornaNodeTable.size;
        s.ite_cache_size = vornaIteCache.size;
        s.op_cache_size = cache_.size();
        s.memory_limit = policy_.limit();
        s.storage_bytes = storageBytes();
        return s;
    }

    // Changes whenever nodes may have moved or been reclaimed: a walk that
    // keeps raw edges of its own across runs starts again when it changes.
    long epoch() const { return stats_.generations + stats_.moves + stats_.reorderings; }

    // The cleaner registered with Vorna_AddCache.
    static void cleanCache() {
        if (state != nullptr) state->cache_.clean();
    }

private:
    static constexpr std::size_t kMaxCubes = 1 << 16;
    static constexpr std::size_t kMaxArguments = 1 << 12;

    // Marks the one operation that runs; see run.
    class Running {
    public:
        explicit Running(State &s) : s_(s) { s_.depth_ = 1; }
        ~Running() {
            s_.depth_ = 0;
#ifdef VORNA_DEBUG
            s_.owner_.store(std::thread::id());
#endif
        }
        Running(const Running &) = delete;
        Running &operator=(const Running &) = delete;

    private:
        State &s_;
    };

    void enter(const char *what) {
#ifdef VORNA_DEBUG
        std::thread::id none;
        if (!owner_.compare_exchange_strong(none, std::this_thread::get_id())) {
            if (none != std::this_thread::get_id())
                throw std::logic_error(message(what, "called while another thread runs an operation of the session: "
                                                     "one thread at a time may use a session and its handles"));
        }
#endif
        if (depth_ != 0)
            throw std::logic_error(message(what, "called while another operation of the session runs (from a "
                                                 "safe-point hook or a signal handler?)"));
    }

    static double seconds(std::chrono::steady_clock::time_point t0) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }

    std::uint32_t nextNumber() {
        if (++lastNumber_ == 0) cache_.clear();  // after 2^32 the numbers start again
        return lastNumber_;
    }

    std::size_t layerBytes() const { return cache_.bytes() + roots_.bytes(); }
    std::size_t storageBytes() const { return Policy::storageBytes(layerBytes()); }
    void setThresholds() { policy_.setThresholds(layerBytes(), roots_.bytes()); }

    // Vorna_Exit, keeping the counts its counters held.
    void endLibrary() {
        stats_.nodes_made += static_cast<long>(static_cast<unsigned>(vornaNodeTable.add));
        stats_.peak_nodes = std::max(stats_.peak_nodes, static_cast<long>(vornaNodeTable.max));
        Vorna_Exit();
    }

    void start(int slots) {
        vornaBlockSize = slots;
        vornaIteCacheSize = ite_;
        vornaEAxCacheSize = policy_.eax();
        Vorna_Init();
        // Vorna_Init empties the list of cleaners.
        Vorna_AddCache(&State::cleanCache);
    }

    // A new generation that keeps what the roots hold and, with cache, what
    // the operation cache's entries name; then a collection.
    void collect(bool cache) {
        Vorna_IncCounter();
        roots_.forEach([](Root &r) { Vorna_Fresh(makeEdge(r.node, r.mark)); });
        if (cache) {
            cache_.forEach([](const OpCache::Entry &e) {
                for (std::uintptr_t k : {e.a, e.b, e.c, e.r})
                    if (k != 0) Vorna_Fresh(edgeOfKey(k));
            });
        }
        Vorna_Garbage();
    }

    // ---- safe points --------------------------------------------------------

    void safePoint() {
        ticks_ = policy_.steps();
        if (moving_) return;  // a rebuild of a new order: nothing may stop it
        if (policy_.growth()) growHitCache();
        if (hook_ && depth_ != 0) hook_();
        if (depth_ == 0) return;
        const Action a = policy_.atSafePoint(pins_ == 0, !reorderWaits_);
        if (a != Action::kNone) throw Restart{a};
    }

    // After a safe point stopped an operation: make room, or throw.
    void recover(Action action, const char *what) {
        const auto t0 = std::chrono::steady_clock::now();
        ++stats_.restarts;
        switch (action) {
            case Action::kGrow: {
                // The stopped run's results stay, through the move too.  The
                // first stop of a run grows for the live nodes (garbage may
                // have filled the chains); a second one for as many nodes as
                // the run had made, since it needs them.  A restart must get
                // further than the last: when the table cannot grow, the
                // next run goes on without this check.
                const double peak = vornaNodeTable.num;
                collect(true);
                ++stats_.generations;
                ++growRestarts_;
                const double live = vornaNodeTable.num;
                const double need = growRestarts_ > 1 ? std::max(peak, live) : live;
                const long moves = stats_.moves;
                if (pins_ == 0 && need > Policy::kGrowAt * vornaNodeTable.size) grow(need, true);
                setThresholds();
                if (stats_.moves == moves && growRestarts_ > 1) policy_.stopGrowingInside();
                stats_.restart_seconds += seconds(t0);
                return;
            }
            case Action::kMemory: {
                ++memoryRestarts_;
                collect(true);
                ++stats_.generations;
                if (!policy_.roomAfterCollect()) {
                    collect(false);  // what the stopped run computed goes too
                    ++stats_.generations;
                }
                setThresholds();
                if (!policy_.roomAfterCollect() || memoryRestarts_ > Policy::kMaxMemoryRestarts) {
                    stats_.restart_seconds += seconds(t0);
                    overLimit(what);
                }
                break;
            }
            case Action::kReorder:
                // The run starts again in the new order: its results so far
                // name nodes of the old one.  When the nodes were mostly
                // garbage, no sift: the rest of the run goes on without
                // looking again, or every restart would stop at the same
                // point having lost its work.
                collect(false);
                ++stats_.generations;
                if (policy_.wantsReorder(vornaNodeTable.num)) {
                    (void)reorder(autoReorder_, true);
                } else {
                    reorderWaits_ = true;
                }
                break;
            case Action::kNone:
                collect(false);
                ++stats_.generations;
                break;
        }
        setThresholds();
        stats_.restart_seconds += seconds(t0);
    }

    // ---- between operations -------------------------------------------------

    Bdd wrapSlow(Vorna_Edge e, const char *what) {
        if (vornaNodeTable.generated > policy_.recordLimit()) overLimit(what);  // the result is not kept
        Bdd b = Access::adopt(roots_.acquire(e));
        const double peak = vornaNodeTable.num;
        const long misses = cache_.memoMisses();
        generation();
        if (pins_ == 0 && policy_.wantsReorder(vornaNodeTable.num)) (void)reorder(autoReorder_, true);
        if (policy_.growth() && pins_ == 0) {
            const double live = vornaNodeTable.num;
            if (live > Policy::kGrowAt * vornaNodeTable.size) {
                grow(live, false);
            } else if (static_cast<double>(misses - missesAtGeneration_) > Policy::kTransient * (peak - live)) {
                growForTransients(live);
            }
        }
        missesAtGeneration_ = misses;
        if (policy_.growth()) {
            growBusyCache();
            growHitCache();
        }
        setThresholds();
        return b;
    }

    // The operation cache serves the working set of the memoised
    // operations, which the live nodes do not measure (a fixed-point loop
    // of image steps keeps few nodes and recomputes much in a small
    // cache): with growth on, it doubles once the look-ups it missed since
    // it last changed size reach kBusyCache times its entries, up to
    // kCacheShare of the memory limit.  Its entries go with the old table.
    void growBusyCache() {
        const long misses = cache_.memoMisses();
        if (cache_.size() != busySize_) {  // resized by a move
            busySize_ = cache_.size();
            missesAtResize_ = misses;
        }
        std::size_t entries = cache_.size();
        while (misses - missesAtResize_ >= Policy::kBusyCache * static_cast<long>(entries) &&
               static_cast<double>(2 * entries * sizeof(OpCache::Entry)) <=
                   Policy::kCacheShare * static_cast<double>(policy_.limit()))
            entries *= 2;
        if (entries == cache_.size()) return;
        resizeCache(entries);
        busySize_ = cache_.size();
        missesAtResize_ = misses;
    }

    // A cache whose look-ups hit often earns more entries, and one that
    // mostly misses loses some: it only costs memory latency (queens, say,
    // misses 97 % of the time at any size).  Over windows of twice its size
    // in look-ups, it doubles while kCacheHitRate of them hit, up to
    // kCacheMaxRatio entries per slot and kCacheShare of the memory limit,
    // and halves while fewer than kCacheLowHitRate hit.  Entries are
    // carried over, so this may happen at any safe point without a restart.
    void growHitCache() {
        const long looks = cache_.lookups() - hitWindowLookups_;
        if (looks < 2 * static_cast<long>(cache_.size())) return;
        const long hits = cache_.hits() - hitWindowHits_;
        hitWindowLookups_ = cache_.lookups();
        hitWindowHits_ = cache_.hits();
        const double rate = static_cast<double>(hits) / static_cast<double>(looks);
        std::size_t entries = cache_.size();
        if (rate >= Policy::kCacheHitRate) {
            entries *= 2;
            if (static_cast<double>(entries) > Policy::kCacheMaxRatio * vornaNodeTable.size ||
                static_cast<double>(OpCache::bytesFor(entries)) > Policy::kCacheShare * static_cast<double>(policy_.limit()))
                return;
        } else if (rate < Policy::kCacheLowHitRate && entries > Policy::kMinOpCache) {
            entries /= 2;
        } else {
            return;
        }
        resizeCache(entries);
        setThresholds();
    }
    void resizeCache(std::size_t entries) {
        OpCache bigger(entries);
        bigger.continueCounts(cache_);
        cache_.forEach([&](const OpCache::Entry &entry) { bigger.store(entry); });
        std::swap(cache_, bigger);
    }

    // Past the memory limit: reclaim what is not held, move into smaller
    // sizes if the storage is still past it, and throw.  The numbered
    // arguments go first: their images (a map's functions) would stay
    // held with no handle of the caller's, and a session whose caller has
    // dropped every handle must have its room back.  Forgetting them is
    // safe: numbers are never reused, so an argument numbered again gets a
    // new one, and the cache entries of the old one are never found.
    [[noreturn]] void overLimit(const char *what) {
        const std::size_t reached = storageBytes();
        arguments_.clear();
        generation();
        if (storageBytes() > policy_.limit() && pins_ == 0) {
            int slots = vornaNodeTable.size, ite = ite_;
            policy_.fitSizes(static_cast<double>(vornaNodeTable.num), slots, ite, roots_.bytes());
            if (policy_.shrinkPays(static_cast<double>(vornaNodeTable.num), slots, ite, roots_.bytes()))
                move(slots, nullptr, false);
        }
        setThresholds();
        std::string m = "vorna: ";
        m += what;
        m += ": the memory limit of " + std::to_string(policy_.limit()) + " bytes is reached (" +
             std::to_string(reached) + " bytes in use); the operation was undone and every other Bdd is kept";
        throw memory_limit_error(m);
    }

    void grow(double live, bool keepCache) {
        int slots = 0, ite = ite_;
        Policy::growSizes(live, slots);
        policy_.fitSizes(live, slots, ite, roots_.bytes());
        // No room under the limit at the move's peak (the old storage, the
        // copy of the diagrams and both caches at once; Policy::fits): a
        // move would only take storage past it.
        if (slots <= vornaNodeTable.size || !policy_.fits(live, slots, ite, roots_.bytes())) return;
        move(slots, nullptr, keepCache);
    }

    // The memoised operations did much work for every node the generation
    // reclaimed: their intermediate results (image steps of a fixed-point
    // loop, say) go with every generation before they are reused.  Four
    // times the table spaces the generations four times as far; the move
    // costs the live nodes only.
    void growForTransients(double live) {
        int slots = Policy::nextPrime(std::min(4L * vornaNodeTable.size, static_cast<long>(INT32_MAX / 2)));
        while (slots > vornaNodeTable.size && static_cast<double>(policy_.startBytes(slots, ite_)) >
                                                  Policy::kTransientShare * static_cast<double>(policy_.limit()))
            slots = Policy::nextPrime(slots / 2);
        int ite = ite_;
        policy_.fitSizes(live, slots, ite, roots_.bytes());
        if (slots <= vornaNodeTable.size || !policy_.fits(live, slots, ite, roots_.bytes())) return;
        move(slots, nullptr, false);
    }

    // ---- moving house -------------------------------------------------------

    // Ends the library and starts it again with this many slots, and, when
    // order is given (variable ids from the root down), in that order;
    // every diagram the roots hold is rebuilt and the roots repointed.  In
    // the same order the operation cache's entries follow their nodes: all
    // of them with keepCache (their diagrams are written down too), else
    // those whose nodes a root reaches.
    void move(int slots, const std::vector<int> *order, bool keepCache) {
        const auto t0 = std::chrono::steady_clock::now();
        roots_.sweep();  // a dead root must not stand for a node of the new library
        const int vars = variableCount();
        // The names and the new positions, before anything changes.
        std::vector<std::string> names(static_cast<std::size_t>(vars) + 1);
        for (int v = 1; v <= vars; ++v) names[static_cast<std::size_t>(v)] = vornaVariableTable.table[v].name;
        std::vector<int> newIdOfIndex(static_cast<std::size_t>(vars) + 1, -1);  // by new index
        std::vector<int> newIndexOfOld(static_cast<std::size_t>(vars) + 1, 0);
        for (int p = 0; p < vars; ++p) {
            const int id = order != nullptr ? (*order)[static_cast<std::size_t>(p)] : idOfIndex(p + 1);
            newIdOfIndex[static_cast<std::size_t>(p) + 1] = id;
            newIndexOfOld[static_cast<std::size_t>(indexOfId(id))] = p + 1;
        }
        // Everything the rebuild needs is allocated before the first node
        // is written down and the library ends, so that nothing can fail
        // between its end and the repointed roots.  The operation cache
        // keeps the size its work has grown it to, unless the move is to
        // smaller sizes.
        const std::size_t entries = Policy::opCacheEntriesFor(slots);
        OpCache cache(slots >= vornaNodeTable.size ? std::max(entries, cache_.size()) : entries);
        std::vector<CachedRefs> cached;
        if (order == nullptr) cached.reserve(cache_.valid());
        std::vector<std::uint32_t> rootRefs;
        rootRefs.reserve(roots_.used());
        std::vector<std::uintptr_t> rebuilt(static_cast<std::size_t>(vornaNodeTable.num) + 1);  // the snapshot's size at most
        Snapshot snap;
        for (int v = 1; v <= vars; ++v) (void)snap.add(variableEdge(v));
        roots_.forEach([&](Root &r) { rootRefs.push_back(snap.add(makeEdge(r.node, r.mark))); });
        if (order == nullptr) cacheRefs(cache_, snap, keepCache, cached);

        endLibrary();
        std::swap(cache_, cache);
        cache_.continueCounts(cache);
        start(slots);
        for (int v = 1; v <= vars; ++v) {
            const std::size_t nv = static_cast<std::size_t>(v);
            (void)Vorna_FoaTerminal(names[static_cast<std::size_t>(indexOfId(newIdOfIndex[nv]))].c_str());
        }
        idOfIndex_.swap(newIdOfIndex);
        idOfIndex_[0] = -1;
        for (int v = 1; v <= vars; ++v) indexOfId_[static_cast<std::size_t>(idOfIndex_[static_cast<std::size_t>(v)])] = v;

        if (order == nullptr) {
            rebuildInOrder(snap.records(), rebuilt);
            restoreCache(cache_, cached, rebuilt);
        } else {
            cubes_.clear();  // membership is by variable index, which a new order changes
            rebuildInNewOrder(snap.records(), rootRefs, newIndexOfOld, rebuilt);
        }
        stats_.nodes_rebuilt += static_cast<long>(static_cast<unsigned>(vornaNodeTable.add));
        std::size_t k = 0;
        roots_.repoint([&](Root &r) {
            const std::uint32_t ref = rootRefs[k++];
            const Vorna_Edge e = transferMark(edgeOfKey(rebuilt[ref >> 1]), static_cast<unsigned char>(ref & 1u));
            r.node = e.node;
            r.mark = e.mark;
        });
        rekeyArguments();
        ++stats_.moves;
        stats_.move_seconds += seconds(t0);
    }

    // Another order: every node becomes ite(variable, then, else), children
    // first, through the layer's own if-then-else.  A record's result is
    // kept while a parent still needs it; when node storage fills, a
    // generation keeps exactly those.
    void rebuildInNewOrder(const std::vector<Record> &records, const std::vector<std::uint32_t> &rootRefs,
                           const std::vector<int> &newIndexOfOld, std::vector<std::uintptr_t> &rebuilt);

    // By position, the group each position belongs to (its own number when
    // it is in none).
    std::vector<int> groupOfPositions() const {
        const int vars = variableCount();
        std::vector<int> group(static_cast<std::size_t>(vars));
        for (int q = 0; q < vars; ++q) group[static_cast<std::size_t>(q)] = q;
        for (std::size_t k = 0; k < groups_.size(); ++k)
            for (int id : groups_[k]) group[static_cast<std::size_t>(orderOfIndex(indexOfId(id)))] = vars + static_cast<int>(k);
        return group;
    }

    // The counts a snapshot borrowed, given back when the library goes on:
    // every node it wrote down was live, fortified or current.
    void restoreCounts(const Snapshot &snap) {
        const std::vector<Record> &records = snap.records();
        std::vector<Vorna_Node *> stack;
        roots_.forEach([&](Root &r) {
            if (r.node != terminal() && r.node->count < 0) stack.push_back(r.node);
            while (!stack.empty()) {
                Vorna_Node *n = stack.back();
                stack.pop_back();
                if (n == terminal() || n->count >= 0) continue;
                const int slot = ~n->count;
                const auto index = static_cast<std::size_t>(slot);
                n->count = (records[index].v & kFortified) != 0 ? 0 : vornaCount;
                stack.push_back(n->f.node);
                stack.push_back(n->t.node);
            }
        });
    }

    // Ends the library and starts it again with the variables in the
    // sifted order, makes the sifted nodes directly (they are in that
    // order already) and repoints the roots, in the order of forEach.
    void rebuildSifted(const sift::Result &result, std::size_t rootCount) {
        const int vars = variableCount();
        std::vector<std::string> names(static_cast<std::size_t>(vars) + 1);
        for (int v = 1; v <= vars; ++v) names[static_cast<std::size_t>(v)] = vornaVariableTable.table[v].name;
        std::vector<int> newIdOfIndex(static_cast<std::size_t>(vars) + 1, -1);
        for (int q = 0; q < vars; ++q) newIdOfIndex[static_cast<std::size_t>(q) + 1] = idOfIndex(result.order[static_cast<std::size_t>(q)] + 1);
        OpCache cache(Policy::opCacheEntriesFor(vornaNodeTable.size));
        std::vector<std::uintptr_t> rebuilt(result.nodes.size());
        (void)rootCount;

        const int slotsNow = vornaNodeTable.size;
        endLibrary();
        cache.continueCounts(cache_);
        std::swap(cache_, cache);
        start(slotsNow);
        for (int v = 1; v <= vars; ++v)
            (void)Vorna_FoaTerminal(names[static_cast<std::size_t>(indexOfId(newIdOfIndex[static_cast<std::size_t>(v)]))].c_str());
        idOfIndex_.swap(newIdOfIndex);
        idOfIndex_[0] = -1;
        for (int v = 1; v <= vars; ++v) indexOfId_[static_cast<std::size_t>(idOfIndex_[static_cast<std::size_t>(v)])] = v;
        cubes_.clear();  // membership is by variable index, which the order changes

        reverseFreeRecords(result.nodes.size());
        rebuilt[0] = edgeKey(vorna_termTrue);
        for (std::size_t i = 1; i < result.nodes.size(); ++i) {
            const sift::Node &n = result.nodes[i];
            const Vorna_Edge lo = transferMark(edgeOfKey(rebuilt[n.lo >> 1]), static_cast<unsigned char>(n.lo & 1u));
            const Vorna_Edge hi = edgeOfKey(rebuilt[n.hi]);
            rebuilt[i] = edgeKey(Vorna_FoaNode(static_cast<int>(n.level) + 1, lo, hi));
        }
        stats_.nodes_rebuilt += static_cast<long>(static_cast<unsigned>(vornaNodeTable.add));
        std::size_t k = 0;
        roots_.repoint([&](Root &r) {
            const std::uint32_t ref = result.roots[k++];
            const Vorna_Edge e = transferMark(edgeOfKey(rebuilt[ref >> 1]), static_cast<unsigned char>(ref & 1u));
            r.node = e.node;
            r.mark = e.mark;
        });
        rekeyArguments();
    }

    // The arguments' keys name the addresses of the functions they hold.
    void rekeyArguments() {
        std::unordered_map<std::string, InternedArgument> rekeyed;
        for (auto &entry : arguments_) {
            InternedArgument &a = entry.second;
            rekeyed.emplace(argumentKey(a.fixed, a.images), std::move(a));
        }
        arguments_.swap(rekeyed);
    }
    static std::string argumentKey(const std::string &fixed, const std::vector<std::pair<int, Bdd>> &images) {
        std::string key = fixed;
        for (const auto &image : images) {
            const std::uintptr_t k = edgeKey(Access::edge(image.second, "internArgument"));
            key.append(reinterpret_cast<const char *>(&image.first), sizeof image.first);
            key.append(reinterpret_cast<const char *>(&k), sizeof k);
        }
        return key;
    }

    Policy policy_;
    int ite_ = 1009;
    int pins_ = 0;
    int depth_ = 0;  // 1 while an operation runs
    int ticks_;
    int memoryRestarts_ = 0;
    int growRestarts_ = 0;
    bool reorderWaits_ = false;  // no automatic sift for the rest of this run
    bool moving_ = false;
#ifdef VORNA_DEBUG
    std::atomic<std::thread::id> owner_{};
#endif
    std::function<void()> hook_;
    Roots roots_;
    OpCache cache_;
    std::vector<int> idOfIndex_{-1};  // variable index -> id (entry 0: the constant)
    std::vector<int> indexOfId_;      // id -> variable index
    std::unordered_map<std::vector<int>, InternedCube, IdsHash> cubes_;
    struct InternedArgument {
        std::uint32_t id;
        std::string fixed;
        std::vector<std::pair<int, Bdd>> images;
    };
    std::unordered_map<std::string, InternedArgument> arguments_;
    std::vector<std::vector<int>> groups_;  // variable ids, each group in its order from the root down
    // Automatic sifts converge: measured on the suites' circuits, a second
    // pass often halves what the first left (c2670, c7552).
    ReorderOptions autoReorder_ = [] {
        ReorderOptions r;
        r.converge = true;
        return r;
    }();
    std::uint32_t lastNumber_ = 0;  // the last number given to a cube or an argument
    std::size_t busySize_ = 0;      // the operation cache's size when its misses were last counted
    long missesAtResize_ = 0;
    long missesAtGeneration_ = 0;   // the operation cache's misses at the last generation
    long hitWindowLookups_ = 0, hitWindowHits_ = 0;  // the counts where the hit rate's window began
    SessionStatistics stats_;
};

// The edge of a variable's own Bdd, checked, and its index.
inline int variableIndex(const Bdd &var, const char *what) {
    const Vorna_Edge e = edgeOf(var, what);
    if (!isVariableEdge(e)) throw std::invalid_argument(message(what, "not a variable"));
    return e.node->v;
}

inline Bdd wrap(Vorna_Edge e, const char *what) { return state->wrap(e, what); }

// An operation of the layer: fn runs under State::run, and its edge
// becomes the result's handle.
template <class Fn>
Bdd operation(const char *what, Fn &&fn) {
    requireSession();
    const Vorna_Edge r = state->run(what, std::forward<Fn>(fn));
    return state->wrap(r, what);
}

}  // namespace detail

// ===========================================================================
// Session: the library's life cycle
// ===========================================================================

// Starts the library and manages its memory; one session is live at a time
// (the library has one global state).  Ending it ends every Bdd made in it:
// using one afterwards throws std::logic_error.
class Session {
public:
    Session() : Session(Options()) {}
    explicit Session(const Options &options) {
        if (detail::state != nullptr)
            throw std::logic_error("vorna::Session: another session is live; the library has one global state");
        if (options.block_size < 2 || options.ite_cache_size < 1 || options.eax_cache_size < 1)
            throw std::invalid_argument("vorna::Session: block_size must be at least 2 and the cache sizes at least 1");
        if (options.safe_point_steps < 1) throw std::invalid_argument("vorna::Session: safe_point_steps must be at least 1");
        if (options.reorder_threshold < 1)
            throw std::invalid_argument("vorna::Session: reorder_threshold must be at least 1");
        checkStackLimit();
        saved_.block_size = vornaBlockSize;
        saved_.ite_cache_size = vornaIteCacheSize;
        saved_.eax_cache_size = vornaEAxCacheSize;
        state_ = std::make_unique<detail::State>(options);
        detail::state = state_.get();
        detail::serial = ++detail::lastSerial;
        detail::activeSession = this;
    }
    ~Session() {
        detail::serial = 0;  // every handle of this session is now stale
        detail::state = nullptr;
        detail::activeSession = nullptr;
        state_.reset();      // Vorna_Exit
        vornaBlockSize = saved_.block_size;
        vornaIteCacheSize = saved_.ite_cache_size;
        vornaEAxCacheSize = saved_.eax_cache_size;
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    static Session *current() { return detail::activeSession; }

    // The variable of that name, made (last in the order) if it is new.  A
    // name is a non-empty string without a NUL byte, and not "1", the
    // constant's name in the variable table: any other throws
    // std::invalid_argument.
    Bdd var(const std::string &name) {
        checkName(name, "vorna::Session::var");
        return state_->var(name);
    }
    // The variable of that name, or nothing (always nothing for a string
    // that cannot be a variable's name).
    std::optional<Bdd> find(const std::string &name) const {
        if (name.empty() || name.find('\0') != std::string::npos) return std::nullopt;
        const Vorna_Edge e = Vorna_FindTerminal(name.c_str());
        if (e.node == nullptr) return std::nullopt;
        return detail::wrap(e, "find");
    }
    // The variable at a position of the order (0 is the root's side).
    Bdd var_at(int position) const {
        if (position < 0 || position >= var_count()) throw std::out_of_range("vorna::Session::var_at");
        return detail::wrap(detail::variableEdge(position + 1), "var_at");
    }
    int var_count() const { return state_->variableCount(); }
    // The names of the variables, from the root down.
    std::vector<std::string> var_names() const {
        std::vector<std::string> names;
        for (int v = 1; v < vornaVariableTable.size; ++v) names.emplace_back(vornaVariableTable.table[v].name);
        return names;
    }

    Bdd one() const { return detail::wrap(vorna_termTrue, "one"); }
    Bdd zero() const { return detail::wrap(vorna_termFalse, "zero"); }

    // A new generation and a collection now.  Handles keep their functions
    // without it.
    void collect() { state_->generation(); }
    // The same as collect(); the arguments are ignored.  Kept for programs
    // written when only the listed diagrams were kept.
    template <class... Kept>
    [[deprecated("every Bdd keeps its function: call collect(), or nothing")]] void new_generation(const Kept &...) {
        state_->generation();
    }
    [[deprecated("every Bdd keeps its function: call collect(), or nothing")]] void new_generation(
        std::initializer_list<Bdd>) {
        state_->generation();
    }

    // Rebuilds every live diagram in a new variable order: the variables
    // from the root down, each once, all of them.
    void set_order(const std::vector<Bdd> &order) {
        if (static_cast<int>(order.size()) != var_count())
            throw std::invalid_argument("vorna::Session::set_order: give every variable once");
        std::vector<int> ids;
        std::vector<char> seen(static_cast<std::size_t>(var_count()), 0);
        for (const Bdd &v : order) {
            const int id = state_->idOfIndex(detail::variableIndex(v, "Session::set_order"));
            if (seen[static_cast<std::size_t>(id)]) throw std::invalid_argument("vorna::Session::set_order: a variable given twice");
            seen[static_cast<std::size_t>(id)] = 1;
            ids.push_back(id);
        }
        if (!state_->keepsGroups(ids))
            throw std::invalid_argument("vorna::Session::set_order: the order splits a group or changes its inner order");
        state_->setOrder(ids);
    }

    // Sifts the variable order: each variable (each group as one block) in
    // turn moves through every position and stays where the live diagrams
    // are smallest; they are then rebuilt once in the order found.  Never
    // larger than before; every Bdd keeps its function and its hash, every
    // Cube its variables.  Not while for_each_cube walks a diagram
    // (std::logic_error).  The engine's memory counts against the memory
    // limit (vorna::memory_limit_error, with nothing changed).  Returns
    // whether the order changed.
    bool reorder(const ReorderOptions &options = ReorderOptions()) { return state_->reorder(options, false); }
    // Automatic reordering: a sift (with automatic_reorder_options()) once
    // the live nodes reach a threshold that starts at
    // Options::reorder_threshold (4096) and is then twice what the last sift
    // left (not below the first), between operations or at a safe point
    // inside one (which then starts again in the new order); never while
    // for_each_cube walks a diagram.  Off unless Options::reordering.
    void set_reordering(bool on) { state_->setReordering(on); }
    bool reordering() const { return state_->reordering(); }
    ReorderOptions &automatic_reorder_options() { return state_->automaticReorder(); }
    // Variables that sifting (and set_order) keep together, in their order:
    // adjacent in the order now, each in one group at most.  Throws
    // std::invalid_argument otherwise.
    void group(const std::vector<Bdd> &vars) {
        std::vector<int> ids;
        ids.reserve(vars.size());
        for (const Bdd &v : vars) ids.push_back(state_->idOfIndex(detail::variableIndex(v, "Session::group")));
        state_->group(ids);
    }
    // The groups, each from the root down.
    std::vector<std::vector<Bdd>> groups() const {
        std::vector<std::vector<Bdd>> out;
        for (const auto &g : state_->groups()) {
            out.emplace_back();
            for (int id : g) out.back().push_back(detail::wrap(detail::variableEdge(state_->indexOfId(id)), "groups"));
        }
        return out;
    }
    // The position of a variable in the order (0 is the root's side).
    int position(const Bdd &var) const { return detail::orderOfIndex(detail::variableIndex(var, "Session::position")); }

    // A function the session calls at the safe points of long operations
    // (every few thousand steps), to let a caller stop one: what it throws
    // abandons the operation (nothing it made is kept, every Bdd stays) and
    // reaches the operation's caller.  It must not run operations of the
    // session.  An empty function removes it.
    void set_safe_point_hook(std::function<void()> hook) { state_->setSafePointHook(std::move(hook)); }

    // Nodes in existence, the terminal node included.
    int nodes() const { return vornaNodeTable.num; }
    SessionStatistics statistics() const { return state_->statistics(); }

    // Throws std::invalid_argument, naming `what`, unless name can be a
    // variable's: non-empty, no NUL byte, not "1".
    static void checkName(const std::string &name, const char *what) {
        if (name.empty()) throw std::invalid_argument(std::string(what) + ": an empty variable name");
        if (name.find('\0') != std::string::npos)
            throw std::invalid_argument(std::string(what) + ": a variable name with a NUL byte");
        if (name == "1")
            throw std::invalid_argument(std::string(what) + ": \"1\" is the name of the constant");
    }

private:
    // Vorna_Init lifts the soft stack limit to unlimited and ends the
    // process when it cannot, which a finite hard limit forbids.
    static void checkStackLimit() {
        struct rlimit rl;
        if (getrlimit(RLIMIT_STACK, &rl) != 0 || rl.rlim_max == RLIM_INFINITY) return;
        throw std::runtime_error(
            "vorna::Session: the hard stack limit is " + std::to_string(rl.rlim_max / 1024) +
            " KiB; the library needs to lift the stack limit to unlimited at start-up and cannot.  Start the "
            "program without a hard limit (in bash, `ulimit -s N` sets both limits: use `ulimit -Ss N` to set "
            "only the soft one, or start it from a shell whose `ulimit -Hs` says unlimited)");
    }

    Options saved_;
    std::unique_ptr<detail::State> state_;
};

// ===========================================================================
// Definitions that need the session
// ===========================================================================

inline Bdd Bdd::top_variable() const {
    const Vorna_Edge e = nonConstant("top_variable");
    return detail::wrap(detail::variableEdge(e.node->v), "top_variable");
}
inline Bdd Bdd::then_branch() const { return detail::wrap(detail::thenOf(nonConstant("then_branch")), "then_branch"); }
inline Bdd Bdd::else_branch() const { return detail::wrap(detail::elseOf(nonConstant("else_branch")), "else_branch"); }
inline int Bdd::node_count() const { return Vorna_NodeNumber(checked("node_count")); }

template <class It>
void Cube::add(It first, It last) {
    detail::requireSession();
    for (; first != last; ++first) ids_.push_back(detail::state->idOfIndex(detail::variableIndex(*first, "Cube")));
    normalise();
}

inline Cube Cube::from_bdd(const Bdd &conjunction) {
    Vorna_Edge e = detail::edgeOf(conjunction, "Cube::from_bdd");
    Cube c;
    while (!detail::isConstant(e)) {
        if (e.mark != 0 || !detail::isFalse(e.node->f))
            throw std::invalid_argument("vorna: Cube::from_bdd: not a conjunction of variables");
        c.ids_.push_back(detail::state->idOfIndex(e.node->v));
        e = e.node->t;
    }
    if (e.mark != 0) throw std::invalid_argument("vorna: Cube::from_bdd: not a conjunction of variables");
    c.normalise();
    return c;
}

inline Cube Cube::from_indices(const std::vector<int> &indices) {
    detail::requireSession();
    Cube c;
    for (int v : indices) {
        if (v <= 0 || v >= vornaVariableTable.size) throw std::invalid_argument("vorna: Cube: bad variable index");
        c.ids_.push_back(detail::state->idOfIndex(v));
    }
    c.normalise();
    return c;
}

inline std::vector<int> Cube::indices() const {
    detail::requireSession();
    checkSession();
    std::vector<int> out;
    for (int id : ids_) {
        if (id < 0 || id >= detail::state->variableCount()) throw std::invalid_argument("vorna: Cube: a variable of another session");
        out.push_back(detail::state->indexOfId(id));
    }
    std::sort(out.begin(), out.end(), [](int a, int b) { return detail::orderOfIndex(a) < detail::orderOfIndex(b); });
    return out;
}

inline bool Cube::contains(const Bdd &var) const {
    const int v = detail::variableIndex(var, "Cube::contains");
    checkSession();
    return std::binary_search(ids_.begin(), ids_.end(), detail::state->idOfIndex(v));
}

inline std::vector<Bdd> Cube::variables() const {
    std::vector<Bdd> out;
    for (int v : indices()) out.push_back(detail::wrap(detail::variableEdge(v), "Cube::variables"));
    return out;
}

// The conjunction of the variables, made node by node from the bottom.
inline Bdd Cube::as_bdd() const {
    const std::vector<int> vs = indices();
    Vorna_Edge r = vorna_termTrue;
    for (auto it = vs.rbegin(); it != vs.rend(); ++it) r = Vorna_FoaNode(*it, vorna_termFalse, r);
    return detail::wrap(r, "Cube::as_bdd");
}

}  // namespace vorna

#endif  // VORNA_SESSION_HPP
