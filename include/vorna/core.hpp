// vorna/core.hpp - handles, the session and what it manages: roots,
// generations, growth, the operation cache and the variables.  Part of
// vorna.hpp; include that instead.
//
// How memory is managed (docs/cpp.md has the measurements):
//  - Every Bdd names a root: a small record {edge, reference count} in the
//    session's root table.  Copies share the root; the last one to go frees
//    it.  Copying, moving, assigning and destroying cost O(1).
//  - Between two top-level operations, when the nodes in existence reach a
//    threshold near the end of node storage, the session starts a new
//    generation, refreshes exactly the edges the roots hold and collects.
//    Nothing is ever collected inside an operation.
//  - After such a collection, when the live nodes outgrow the unique
//    table, the session moves house: it writes the live diagrams down
//    compactly, ends the library, starts it with larger sizes, rebuilds the
//    diagrams bottom-up and repoints the roots.  The same move with another
//    creation order changes the variable order (Session::set_order).
#ifndef VORNA_CORE_HPP
#define VORNA_CORE_HPP

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vorna.h"
#include "vorna/detail.hpp"

namespace vorna {

class Bdd;
class Cube;
class Session;
struct Literal;

// Sizes and limits of a session.  The sizes are where the session starts:
// with growth on, it moves to larger ones as the live diagrams grow.
struct Options {
    int block_size = 16381;      // unique-table slots, and node records per block
    int ite_cache_size = 32771;  // if-then-else cache entries
    int eax_cache_size = 1009;   // the library's second computed table (the layer has its own)
    // Bytes of node storage and tables the session may hold; 0: four
    // fifths of physical memory, within the process's address-space and
    // data limits.
    std::size_t memory_limit = 0;
    bool growth = true;  // move to larger sizes as the live diagrams grow
};

// What the session has done so far.
struct SessionStatistics {
    long generations = 0;         // generations started (each with a collection)
    long moves = 0;               // moves to other sizes or another order
    double generation_seconds = 0;  // spent refreshing and collecting
    double move_seconds = 0;      // spent moving
    long cache_lookups = 0;       // look-ups in the operation cache
    long cache_hits = 0;
    long roots = 0;               // roots in use: distinct handles' functions
    int block_size = 0;           // the sizes now
    int ite_cache_size = 0;
    std::size_t op_cache_size = 0;
    std::size_t memory_limit = 0;  // bytes
    std::size_t storage_bytes = 0;  // node storage and tables held now
};

namespace detail {

class State;

// The live session's internals, and its serial number: every handle carries
// the serial of the session it was made in, so a handle of an ended session
// is recognised without reading the memory it once named.
inline State *state = nullptr;
inline Session *activeSession = nullptr;
inline std::uint64_t serial = 0;
inline std::uint64_t lastSerial = 0;

// ---- roots ------------------------------------------------------------------

// One function held by handles: the edge and the number of handles.
struct Root {
    union {
        Vorna_Node *node;
        Root *nextFree;  // while free
    };
    std::uint32_t refs;
    unsigned char mark;
};

// Roots live in chunks that never move, so a handle may point at its root.
// There is one root per function held: handles of the same function share
// it, so a root's address names the function for as long as any handle
// holds it, across generations, moves and new orders (std::hash<Bdd>).
class Roots {
public:
    static constexpr std::size_t kChunk = 1024;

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
            grow();
            for (i = slot(key); index_[i] != nullptr; i = (i + 1) & mask_) {}
        }
        Root *r = free_;
        free_ = r->nextFree;
        r->node = e.node;
        r->mark = e.mark;
        r->refs = 1;
        ++inUse_;
        index_[i] = r;
        return r;
    }
    void release(Root *r) noexcept {
        if (--r->refs != 0) return;
        unindex(r);
        r->nextFree = free_;
        free_ = r;
        --inUse_;
    }
    // fn(Root &) for every root in use, always in the same order.
    template <class Fn>
    void forEach(Fn &&fn) {
        for (auto &chunk : chunks_)
            for (std::size_t i = 0; i < kChunk; ++i)
                if (chunk[i].refs != 0) fn(chunk[i]);
    }
    // After fn has given roots new edges (a move): distinct roots must still
    // hold distinct edges, as distinct functions do in any order.
    template <class Fn>
    void repoint(Fn &&fn) {
        forEach(fn);
        reindex(index_.size());
    }
    std::size_t inUse() const { return inUse_; }
    // What the roots take: their chunks and the index (at most half full,
    // so up to four slots per root just after it doubles), counted from
    // the first chunk on, which comes with the first handle and is never
    // given back.
    std::size_t bytes() const {
        return std::max<std::size_t>(chunks_.size(), 1) * kChunk * sizeof(Root) + index_.size() * sizeof(Root *);
    }

private:
    std::size_t slot(std::uintptr_t key) const { return static_cast<std::size_t>(mix(key * 0x9E3779B97F4A7C15ull)) & mask_; }

    void grow() {
        std::unique_ptr<Root[]> chunk(new Root[kChunk]);
        for (std::size_t i = 0; i < kChunk; ++i) {
            chunk[i].refs = 0;
            chunk[i].mark = 0;
            chunk[i].nextFree = i + 1 < kChunk ? &chunk[i + 1] : free_;
        }
        free_ = &chunk[0];
        chunks_.push_back(std::move(chunk));
        // Linear probing wants a power of two and a load of at most one
        // half: the smallest such index for every root the chunks can hold.
        std::size_t slots = index_.size();
        while (slots < 2 * kChunk * chunks_.size()) slots *= 2;
        if (slots != index_.size()) reindex(slots);
    }

    void reindex(std::size_t slots) {
        std::vector<Root *>(slots, nullptr).swap(index_);
        mask_ = slots - 1;
        forEach([this](Root &r) {
            std::size_t i = slot(edgeKey(makeEdge(r.node, r.mark)));
            while (index_[i] != nullptr) i = (i + 1) & mask_;
            index_[i] = &r;
        });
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
    std::size_t inUse_ = 0;
    std::vector<Root *> index_ = std::vector<Root *>(2 * kChunk, nullptr);
    std::size_t mask_ = 2 * kChunk - 1;
};

// ---- the operation cache --------------------------------------------------

// Results of the layer's memoised operations, kept across calls: a lossy
// table of 2^k entries keyed by an operation code, up to three edges and a
// 32-bit argument.  Registered with Vorna_AddCache, it drops every entry
// that names a node that is not live before the collector reclaims it, and
// the session empties it when it moves house.
class OpCache {
public:
    struct Entry {
        std::uintptr_t a = 0, b = 0, c = 0;  // edge keys, 0 for none; a is never 0 in a valid entry
        std::uintptr_t r = 0;                // the result's edge key
        std::uint32_t op = 0, aux = 0;
    };

    explicit OpCache(std::size_t entries) { resize(entries); }

    void resize(std::size_t entries) {
        std::size_t n = 1;
        while (n < entries) n *= 2;
        std::vector<Entry>(n).swap(table_);
        mask_ = n - 1;
    }
    void clear() { std::fill(table_.begin(), table_.end(), Entry()); }

    bool find(std::uint32_t op, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c, std::uint32_t aux,
              Vorna_Edge &out) {
        ++lookups_;
        const Entry &e = table_[slot(op, a, b, c, aux)];
        if (e.a != a || e.b != b || e.c != c || e.op != op || e.aux != aux) return false;
        ++hits_;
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

    std::size_t size() const { return table_.size(); }
    std::size_t bytes() const { return table_.size() * sizeof(Entry); }
    // The counts of look-ups and hits go on from another table's.
    void continueCounts(const OpCache &from) {
        lookups_ = from.lookups_;
        hits_ = from.hits_;
    }
    long lookups() const { return lookups_; }
    long hits() const { return hits_; }

private:
    std::size_t slot(std::uint32_t op, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c,
                     std::uint32_t aux) const {
        std::uint64_t h = std::uint64_t(a) * 0x9E3779B97F4A7C15ull;
        h ^= std::uint64_t(b) * 0xC2B2AE3D27D4EB4Full;
        h ^= std::uint64_t(c) * 0x165667B19E3779F9ull;
        h ^= (std::uint64_t(op) << 32 | aux) * 0xD6E8FEB86659FD93ull;
        return static_cast<std::size_t>(mix(h)) & mask_;
    }

    std::vector<Entry> table_;
    std::size_t mask_ = 0;
    long lookups_ = 0, hits_ = 0;
};

// Operation codes of the cache; the layer's operations each take one.
enum Op : std::uint32_t {
    kOpExists = 1,
    kOpAndExists,
    kOpFirstFree = 16,  // the first code after those of vorna/ops.hpp
    // vorna/transform.hpp, vorna/image.hpp and vorna/count.hpp
    kOpCompose = kOpFirstFree,
    kOpCofactor,
    kOpConstrain,
    kOpRestrict,
    kOpRelNext,
    kOpLeq,
    kOpNextFree  // codes from here on are free for further operations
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

}  // namespace detail

// ===========================================================================
// Bdd: one Boolean function
// ===========================================================================

// A Boolean function.  While a Bdd exists its function is kept, whatever
// generations, collections and moves the session makes; equality is the
// equality of functions (canonical form).  A default-constructed or
// moved-from Bdd is empty: it stands for no function and every operation on
// it throws std::logic_error, as does every use of a Bdd whose session has
// ended.
class Bdd {
public:
    Bdd() = default;
    // Takes a raw edge into a handle: the null edge gives an empty Bdd; an
    // edge that is not live, or no live session, throws std::logic_error.
    explicit Bdd(Vorna_Edge e);

    Bdd(const Bdd &o) noexcept : r_(o.r_), s_(o.s_) {
        if (r_ != nullptr && s_ == detail::serial) ++r_->refs;
    }
    Bdd(Bdd &&o) noexcept : r_(o.r_), s_(o.s_) { o.r_ = nullptr; }
    Bdd &operator=(const Bdd &o) noexcept {
        if (this == &o) return *this;
        // A handle of an ended session may name the address of a root of the
        // live one: the serials tell them apart.
        if (r_ != o.r_ || s_ != o.s_) {
            if (o.r_ != nullptr && o.s_ == detail::serial) ++o.r_->refs;
            drop();
            r_ = o.r_;
            s_ = o.s_;
        }
        return *this;
    }
    Bdd &operator=(Bdd &&o) noexcept {
        if (this != &o) {
            drop();
            r_ = o.r_;
            s_ = o.s_;
            o.r_ = nullptr;
        }
        return *this;
    }
    ~Bdd() { drop(); }

    // The raw edge.  With growth on it is valid only until the next
    // operation of the layer (a move gives every node a new address), and
    // only while this Bdd exists.  The empty Bdd gives the null edge.
    Vorna_Edge edge() const {
        if (r_ == nullptr) return vorna_termNull;
        return checked("edge");
    }
    bool is_null() const { return r_ == nullptr; }
    // A hash of the function, for std::hash<Bdd>: equal functions hash
    // equally, and the value does not change while any handle holds the
    // function, whatever generations, moves and new orders pass (handles of
    // one function share one root).  0 for the empty Bdd.
    std::size_t hash() const {
        if (r_ == nullptr) return 0;
        (void)checked("hash");
        return static_cast<std::size_t>(detail::mix(reinterpret_cast<std::uintptr_t>(r_)));
    }

    bool is_one() const { return detail::isTrue(checked("is_one")); }
    bool is_zero() const { return detail::isFalse(checked("is_zero")); }
    bool is_constant() const { return detail::isConstant(checked("is_constant")); }
    bool is_variable() const { return detail::isVariableEdge(checked("is_variable")); }

    // The variable at the root; throws std::logic_error for a constant.
    Bdd top_variable() const;
    // The name of the root's variable.
    std::string var_name() const {
        const Vorna_Edge e = nonConstant("var_name");
        return Vorna_GetVariableName(e);
    }
    // The position of the root's variable in the order; the number of
    // variables for a constant.
    int level() const { return detail::orderOf(checked("level").node); }

    // The cofactors for the root's variable true and false, marks applied.
    Bdd then_branch() const;
    Bdd else_branch() const;

    // Distinct nodes, the terminal node included.
    int node_count() const { return Vorna_NodeNumber(checked("node_count")); }

    Bdd operator~() const;
    Bdd &operator&=(const Bdd &g) { return *this = *this & g; }
    Bdd &operator|=(const Bdd &g) { return *this = *this | g; }
    Bdd &operator^=(const Bdd &g) { return *this = *this ^ g; }
    friend Bdd operator&(const Bdd &f, const Bdd &g);
    friend Bdd operator|(const Bdd &f, const Bdd &g);
    friend Bdd operator^(const Bdd &f, const Bdd &g);
    friend bool operator==(const Bdd &f, const Bdd &g) {
        if (f.r_ == g.r_ && (f.r_ == nullptr || f.s_ == g.s_)) return true;
        if (f.r_ == nullptr || g.r_ == nullptr) return false;
        return detail::sameEdge(f.checked("operator=="), g.checked("operator=="));
    }
    friend bool operator!=(const Bdd &f, const Bdd &g) { return !(f == g); }

    // ~f | g.
    Bdd implies(const Bdd &g) const;

    // f with the variable var (a variable's own Bdd) fixed, or replaced by g.
    Bdd restrict(const Bdd &var, bool value) const;
    Bdd compose(const Bdd &var, const Bdd &g) const;
    // Quantification over one variable, or over every variable of a cube
    // at once (memoised across calls).
    Bdd exists(const Bdd &var) const;
    Bdd forall(const Bdd &var) const;
    Bdd exists(const Cube &vars) const;
    Bdd forall(const Cube &vars) const;

    // The variables the function depends on.
    Cube support() const;

    // The value under an assignment: values[p] is the value of the variable
    // at position p.  Throws std::out_of_range when the walk meets a
    // variable at a position not below values.size().
    bool eval(const std::vector<bool> &values) const;

    // The number of satisfying assignments of the variables at positions
    // 0 to nvars - 1.  Throws std::invalid_argument when the function
    // depends on a variable at a position nvars or later.  satcount is
    // exact up to 2^53 and +inf beyond the range of double; satcount_exact
    // gives the decimal digits for any nvars.
    double satcount(int nvars) const;
    std::string satcount_exact(int nvars) const;

    // One satisfying assignment of the positions 0 to nvars - 1 (variables
    // the chosen path does not test are false), or nothing for zero.
    std::optional<std::vector<bool>> pick_one(int nvars) const;

    // Calls fn(const std::vector<Literal> &) once for every path to the
    // constant true: the cubes are disjoint and together make up the
    // function.  Their number can grow with the paths of the diagram.
    template <class Fn>
    void for_each_cube(Fn &&fn) const;
    std::vector<std::vector<Literal>> cubes() const;

    // Kept from the time handles did not keep their functions: fortify()
    // keeps the diagram's nodes for the rest of the session even without a
    // handle; refresh() does nothing a handle does not already do.
    // is_live(): not empty, and of the live session.
    void fortify() const { Vorna_Fortify(checked("fortify")); }
    void refresh() const { (void)checked("refresh"); }
    bool is_live() const { return r_ != nullptr && s_ == detail::serial; }

    // The edge, checked: not empty, of the live session.
    Vorna_Edge checked(const char *what) const {
        if (r_ == nullptr) throw std::logic_error(detail::message(what, "empty Bdd"));
        if (s_ != detail::serial) {
            if (detail::state == nullptr) throw std::logic_error(detail::message(what, "Bdd of an ended session (no vorna::Session is live)"));
            throw std::logic_error(detail::message(what, "Bdd of an ended session"));
        }
        return detail::makeEdge(r_->node, r_->mark);
    }

private:
    friend class detail::State;
    struct Adopt {};
    Bdd(detail::Root *r, Adopt) noexcept : r_(r), s_(detail::serial) {}

    Vorna_Edge nonConstant(const char *what) const {
        const Vorna_Edge e = checked(what);
        if (detail::isConstant(e)) throw std::logic_error(detail::message(what, "constant Bdd"));
        return e;
    }
    void drop() noexcept;

    detail::Root *r_ = nullptr;
    std::uint64_t s_ = 0;
};

// One literal of a cube: a variable and its value.
struct Literal {
    Bdd var;
    bool value = false;
    friend bool operator==(const Literal &a, const Literal &b) { return a.var == b.var && a.value == b.value; }
    friend bool operator!=(const Literal &a, const Literal &b) { return !(a == b); }
};

// ===========================================================================
// Cube: a set of variables
// ===========================================================================

// A set of variables to quantify over.  It holds the variables' identities,
// not nodes, so it stays valid across generations, moves and changes of
// the variable order.  Identities are numbers within a session: like a Bdd,
// a cube carries its session's serial, and using a non-empty cube of an
// ended session throws std::logic_error (in a later session its numbers
// would name other variables).
class Cube {
public:
    Cube() = default;
    Cube(std::initializer_list<Bdd> vars) { add(vars.begin(), vars.end()); }
    explicit Cube(const std::vector<Bdd> &vars) { add(vars.begin(), vars.end()); }

    // From a conjunction of uncomplemented variables (true is the empty cube).
    static Cube from_bdd(const Bdd &conjunction);
    // From variable indices (vornaVariableTable indices).
    static Cube from_indices(const std::vector<int> &indices);

    bool empty() const { return ids_.empty(); }
    std::size_t size() const { return ids_.size(); }
    // The variables' indices now, nearest the root first.
    std::vector<int> indices() const;
    bool contains(const Bdd &var) const;
    // The variables, nearest the root first.
    std::vector<Bdd> variables() const;
    // The conjunction of the variables.
    Bdd as_bdd() const;

    // The variables' identities (stable for the session), in ascending order.
    const std::vector<int> &ids() const { return ids_; }

    friend bool operator==(const Cube &a, const Cube &b) {
        return a.ids_ == b.ids_ && (a.ids_.empty() || a.s_ == b.s_);
    }
    friend bool operator!=(const Cube &a, const Cube &b) { return !(a == b); }

private:
    friend class detail::State;

    template <class It>
    void add(It first, It last);
    // Sorted, each once, and of the live session unless empty.
    void normalise() {
        std::sort(ids_.begin(), ids_.end());
        ids_.erase(std::unique(ids_.begin(), ids_.end()), ids_.end());
        s_ = ids_.empty() ? 0 : detail::serial;
    }
    void checkSession() const {
        if (!ids_.empty() && s_ != detail::serial) throw std::logic_error("vorna: Cube: a cube of an ended session");
    }

    std::vector<int> ids_;
    std::uint64_t s_ = 0;  // the session of the variables; 0 for the empty cube
};

namespace detail {

// ===========================================================================
// The session's internals
// ===========================================================================

class State {
public:
    // Tuning, chosen by measurement (docs/cpp.md, docs/performance.md).
    static constexpr double kGrowAt = 0.75;    // move when the live nodes exceed this many per slot
    static constexpr double kGrowTo = 0.35;    // ... to a table with this many live nodes per slot,
    static constexpr double kGrowBy = 2.0;     // ... and at least this many times as many slots
    static constexpr double kIteRatio = 0.4;   // ITE cache entries per slot after a move
    static constexpr double kOpRatio = 0.125;  // operation-cache entries per slot
    static constexpr double kFill = 0.875;     // collect when this share of the records is in use,
    static constexpr double kHeadroom = 2.0;   // ... or at this many times the live nodes, if more
    static constexpr double kTransient = 2;    // memoised work per reclaimed node that ...
    static constexpr double kTransientShare = 1.0 / 64;  // ... grows the table within this share of the limit
    static constexpr long kBusyCache = 4;      // double the operation cache after this many misses per entry
    static constexpr double kCacheShare = 1.0 / 16;  // ... while it takes at most this share of the limit

    explicit State(const Options &o) : eax_(o.eax_cache_size), growth_(o.growth), cache_(0) {
        limit_ = o.memory_limit != 0 ? o.memory_limit : automaticLimit();
        const std::size_t need = startBytes(o.block_size, o.ite_cache_size) +
                                 opCacheEntriesFor(o.block_size) * sizeof(OpCache::Entry) + roots_.bytes();
        if (need > limit_)
            throw memory_limit_error("vorna::Session: the sizes asked for need " + std::to_string(need) +
                                     " bytes, more than the memory limit of " + std::to_string(limit_) + " bytes");
        cache_.resize(opCacheEntriesFor(o.block_size));
        start(o.block_size, o.ite_cache_size);
        setThresholds();
    }
    ~State() { Vorna_Exit(); }
    State(const State &) = delete;
    State &operator=(const State &) = delete;

    // ---- handles ------------------------------------------------------------

    // The handle of an operation's result.  Between top-level operations,
    // and only here, the session starts a generation or moves house.
    Bdd wrap(Vorna_Edge e, const char *what) {
        if (vornaNodeTable.num < collectAt_ && vornaNodeTable.generated <= recordLimit_)
            return Bdd(roots_.acquire(e), Bdd::Adopt{});
        return wrapSlow(e, what);
    }
    void release(Root *r) noexcept { roots_.release(r); }

    // While a walk holds raw edges across calls that may make handles (a
    // caller's function called for every cube, say), the session does not
    // move house: generations keep the nodes a root reaches where they are.
    // A callback may end the session under the pin: then there is nothing
    // left to unpin.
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

    // Inside an operation of the layer: throws when storage has passed the
    // memory limit, after undoing what the operation made.
    void checkMemory(const char *what) {
        if (vornaNodeTable.generated > recordLimit_) overLimit(what);
    }

    // ---- generations, growth ------------------------------------------------

    // A new generation that keeps exactly what the roots hold, and a
    // collection of everything else.
    void generation() {
        const auto t0 = std::chrono::steady_clock::now();
        Vorna_IncCounter();
        roots_.forEach([](Root &r) { Vorna_Fresh(makeEdge(r.node, r.mark)); });
        Vorna_Garbage();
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
        move(vornaNodeTable.size, vornaIteCache.size, &ids);
        setThresholds();
    }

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
        c.checkSession();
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
        if (++lastCube_ == 0) cache_.clear();  // after 2^32 sets the numbers start again
        InternedCube interned{lastCube_, std::move(info)};
        cubes_.emplace(c.ids(), interned);
        return interned;
    }

    // A number for any other argument of a memoised operation (a map of
    // variables to variables or to functions, say), for the cache's keys:
    // `bytes` identifies the argument, and `keep` holds the functions it
    // names, so that no node it names is reclaimed and its address reused
    // while the number stands for it.  Numbers are never reused; a move
    // forgets every argument, since their bytes may name node addresses.
    std::uint32_t internArgument(const std::string &bytes, std::vector<Bdd> keep) {
        auto it = arguments_.find(bytes);
        if (it != arguments_.end()) return it->second.id;
        if (arguments_.size() >= kMaxArguments) arguments_.clear();
        if (++lastCube_ == 0) cache_.clear();
        arguments_.emplace(bytes, InternedArgument{lastCube_, std::move(keep)});
        return lastCube_;
    }

    // ---- statistics ---------------------------------------------------------

    SessionStatistics statistics() const {
        SessionStatistics s = stats_;
        s.cache_lookups = cache_.lookups();
        s.cache_hits = cache_.hits();
        s.roots = static_cast<long>(roots_.inUse());
        s.block_size = vornaNodeTable.size;
        s.ite_cache_size = vornaIteCache.size;
        s.op_cache_size = cache_.size();
        s.memory_limit = limit_;
        s.storage_bytes = storageBytes();
        return s;
    }

    // The cleaner registered with Vorna_AddCache.
    static void cleanCache() {
        if (state != nullptr) state->cache_.clean();
    }

private:
    static constexpr std::size_t kMaxCubes = 1 << 16;
    static constexpr std::size_t kMaxArguments = 1 << 12;

    static double seconds(std::chrono::steady_clock::time_point t0) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }

    static std::size_t opCacheEntriesFor(int slots) {
        return std::max<std::size_t>(4096, static_cast<std::size_t>(slots * kOpRatio));
    }

    // What Vorna_Init allocates for these sizes, in bytes.
    std::size_t startBytes(int slots, int ite) const {
        return (static_cast<std::size_t>(slots) + 1) * sizeof(Vorna_Node *) +
               static_cast<std::size_t>(slots) * sizeof(Vorna_Node) +
               static_cast<std::size_t>(ite) * sizeof(Vorna_IteCacheEntry) +
               static_cast<std::size_t>(eax_) * sizeof(Vorna_EAxCacheEntry);
    }
    // What the tables hold now besides the node records.
    std::size_t tableBytes() const {
        return (static_cast<std::size_t>(vornaNodeTable.size) + 1) * sizeof(Vorna_Node *) +
               static_cast<std::size_t>(vornaIteCache.size) * sizeof(Vorna_IteCacheEntry) +
               static_cast<std::size_t>(vornaEAxCache.size) * sizeof(Vorna_EAxCacheEntry) + cache_.bytes() +
               roots_.bytes();
    }
    std::size_t storageBytes() const {
        return tableBytes() + static_cast<std::size_t>(vornaNodeTable.generated) * sizeof(Vorna_Node);
    }

    static std::size_t automaticLimit() {
        const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
        std::size_t limit = pages > 0 && page > 0 ? static_cast<std::size_t>(pages) / 5 * 4 * static_cast<std::size_t>(page)
                                                  : std::size_t(1) << 32;
        for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
            struct rlimit rl;
            if (getrlimit(resource, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
                limit = std::min(limit, static_cast<std::size_t>(rl.rlim_cur) / 5 * 4);
        }
        return limit;
    }

    void start(int slots, int ite) {
        vornaBlockSize = slots;
        vornaIteCacheSize = ite;
        vornaEAxCacheSize = eax_;
        Vorna_Init();
        // Vorna_Init empties the list of cleaners.
        Vorna_AddCache(&State::cleanCache);
    }

    // When to collect next, and where storage passes the memory limit.
    void setThresholds() {
        const std::size_t tables = tableBytes();
        const std::size_t records = limit_ > tables ? (limit_ - tables) / sizeof(Vorna_Node) : 0;
        recordLimit_ = static_cast<int>(std::min<std::size_t>(records, INT32_MAX));
        const long generated = vornaNodeTable.generated;
        const long live = vornaNodeTable.num;
        const double filled = kFill * static_cast<double>(generated);
        long at = static_cast<long>(std::max(filled, kHeadroom * static_cast<double>(live)));
        // Storage grows a block at a time: with no room for another block
        // under the limit, collect before the block would be needed.
        if (generated + vornaBlockSize > static_cast<long>(recordLimit_)) at = std::min(at, static_cast<long>(filled));
        at = std::min(at, static_cast<long>(recordLimit_));
        collectAt_ = static_cast<int>(std::min<long>(std::max(at, live + 1), INT32_MAX));
    }

    Bdd wrapSlow(Vorna_Edge e, const char *what) {
        if (vornaNodeTable.generated > recordLimit_) overLimit(what);  // the result is not kept
        Bdd b(roots_.acquire(e), Bdd::Adopt{});
        const double peak = vornaNodeTable.num;
        const long misses = cache_.lookups() - cache_.hits();
        generation();
        if (growth_ && pins_ == 0) {
            const double live = vornaNodeTable.num;
            if (live > kGrowAt * vornaNodeTable.size) {
                grow(live);
            } else if (static_cast<double>(misses - missesAtGeneration_) > kTransient * (peak - live)) {
                growForTransients(live);
            }
        }
        missesAtGeneration_ = misses;
        if (growth_) growBusyCache();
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
        const long misses = cache_.lookups() - cache_.hits();
        if (cache_.size() != busySize_) {  // resized by a move
            busySize_ = cache_.size();
            missesAtResize_ = misses;
        }
        std::size_t entries = cache_.size();
        while (misses - missesAtResize_ >= kBusyCache * static_cast<long>(entries) &&
               static_cast<double>(2 * entries * sizeof(OpCache::Entry)) <= kCacheShare * static_cast<double>(limit_))
            entries *= 2;
        if (entries == cache_.size()) return;
        cache_.resize(entries);
        busySize_ = cache_.size();
        missesAtResize_ = misses;
    }

    // Past the memory limit: reclaim what is not held, move into smaller
    // sizes if the storage is still past it, and throw.
    [[noreturn]] void overLimit(const char *what) {
        const std::size_t reached = storageBytes();
        generation();
        if (storageBytes() > limit_ && pins_ == 0) {
            int slots = vornaNodeTable.size, ite = vornaIteCache.size;
            fitSizes(static_cast<double>(vornaNodeTable.num), slots, ite);
            move(slots, ite, nullptr);
        }
        setThresholds();
        std::string m = "vorna: ";
        m += what;
        m += ": the memory limit of " + std::to_string(limit_) + " bytes is reached (" + std::to_string(reached) +
             " bytes in use); the operation was undone and every other Bdd is kept";
        throw memory_limit_error(m);
    }

    // Sizes for `live` nodes: grown geometrically, within the memory limit.
    void growSizes(double live, int &slots, int &ite) const {
        const double s = std::max(kGrowBy * vornaNodeTable.size, live / kGrowTo);
        slots = nextPrime(static_cast<long>(std::min(s, double(INT32_MAX / 2))));
        ite = std::max(vornaIteCache.size, nextPrime(static_cast<long>(kIteRatio * slots)));
    }
    // Whether a start with these sizes and the live nodes in it stays
    // within the limit, with the root table as it is (it is never given
    // back).
    bool fits(double live, int slots, int ite) const {
        const std::size_t nodes = static_cast<std::size_t>(std::max(live, double(slots))) * sizeof(Vorna_Node);
        return startBytes(slots, ite) - static_cast<std::size_t>(slots) * sizeof(Vorna_Node) + nodes +
                   opCacheEntriesFor(slots) * sizeof(OpCache::Entry) + roots_.bytes() <= limit_;
    }
    // The largest sizes up to these whose start fits the limit with the
    // live nodes in it, halving each size down to 1009 (one below that
    // stays as it is).
    void fitSizes(double live, int &slots, int &ite) const {
        auto halve = [](int n) { return n > 1009 ? nextPrime(std::max(1009L, static_cast<long>(n) / 2)) : n; };
        while (!fits(live, slots, ite) && (slots > 1009 || ite > 1009)) {
            slots = halve(slots);
            ite = halve(ite);
        }
    }

    void grow(double live) {
        int slots = 0, ite = 0;
        growSizes(live, slots, ite);
        fitSizes(live, slots, ite);
        // No room under the limit: a move would only take storage past it.
        if (slots <= vornaNodeTable.size || !fits(live, slots, ite)) return;
        move(slots, ite, nullptr);
    }

    // The memoised operations did much work for every node the generation
    // reclaimed: their intermediate results (image steps of a fixed-point
    // loop, say) go with every generation before they are reused.  Four
    // times the table spaces the generations four times as far; the move
    // costs the live nodes only.
    void growForTransients(double live) {
        int slots = nextPrime(std::min(4L * vornaNodeTable.size, static_cast<long>(INT32_MAX / 2)));
        int ite = std::max(vornaIteCache.size, nextPrime(static_cast<long>(kIteRatio * slots)));
        while (slots > vornaNodeTable.size &&
               static_cast<double>(startBytes(slots, ite)) > kTransientShare * static_cast<double>(limit_)) {
            slots = nextPrime(slots / 2);
            ite = std::max(vornaIteCache.size, nextPrime(static_cast<long>(kIteRatio * slots)));
        }
        fitSizes(live, slots, ite);
        if (slots <= vornaNodeTable.size) return;
        move(slots, ite, nullptr);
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

    // ---- moving house -------------------------------------------------------

    // A node written down: its variable's index (the top bit set when the
    // node was fortified), its else child as (record << 1 | mark) and its
    // then child's record; record 0 is the terminal.
    struct Record {
        std::uint32_t v, lo, hi;
    };
    static constexpr std::uint32_t kFortified = 0x80000000u;

    // Writes down every node the roots reach, children before parents, and
    // returns the roots as (record << 1 | mark) in the order of forEach.
    // A visited node's count holds the bitwise complement of its record (it
    // looks selected), which costs no memory; every allocation is made
    // before the first count changes, so nothing can fail half-way.
    std::vector<std::uint32_t> record(std::vector<Record> &out) {
        out.clear();
        out.reserve(static_cast<std::size_t>(vornaNodeTable.num) + 1);
        out.push_back(Record{0, 0, 0});
        std::vector<std::uint32_t> rootRefs;
        rootRefs.reserve(roots_.inUse());
        struct Frame {
            Vorna_Node *n;
            int step;
        };
        std::vector<Frame> stack;
        stack.reserve(static_cast<std::size_t>(vornaVariableTable.size) + 2);
        Vorna_Node *const one = terminal();
        auto ref = [one](const Vorna_Node *n) -> std::uint32_t {
            return n == one ? 0u : static_cast<std::uint32_t>(~n->count);
        };
        auto pending = [one](const Vorna_Node *n) { return n != one && n->count >= 0; };
        roots_.forEach([&](Root &r) {
            if (pending(r.node)) stack.push_back(Frame{r.node, 0});
            while (!stack.empty()) {
                Frame &top = stack.back();
                Vorna_Node *n = top.n;
                if (top.step == 0) {
                    top.step = 1;
                    if (pending(n->f.node)) stack.push_back(Frame{n->f.node, 0});
                    continue;
                }
                if (top.step == 1) {
                    top.step = 2;
                    if (pending(n->t.node)) stack.push_back(Frame{n->t.node, 0});
                    continue;
                }
                stack.pop_back();
                const std::uint32_t index = static_cast<std::uint32_t>(out.size());
                out.push_back(Record{static_cast<std::uint32_t>(n->v) | (n->count == 0 ? kFortified : 0u),
                                     ref(n->f.node) << 1 | n->f.mark, ref(n->t.node)});
                n->count = static_cast<int>(~index);
            }
            rootRefs.push_back(ref(r.node) << 1 | r.mark);
        });
        return rootRefs;
    }

    // Ends the library and starts it again with these sizes, and, when
    // order is given (variable ids from the root down), in that order;
    // every diagram the roots hold is rebuilt and the roots repointed.
    void move(int slots, int ite, const std::vector<int> *order) {
        const auto t0 = std::chrono::steady_clock::now();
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
        // Everything the rebuild needs is allocated before the library ends,
        // so that nothing can fail between its end and the repointed roots.
        // The operation cache keeps the size its work has grown it to,
        // unless the move is to smaller sizes.
        const std::size_t entries = opCacheEntriesFor(slots);
        OpCache cache(slots >= vornaNodeTable.size ? std::max(entries, cache_.size()) : entries);
        std::vector<Record> records;
        const std::vector<std::uint32_t> rootRefs = record(records);
        std::vector<std::uintptr_t> rebuilt(records.size());
        std::vector<std::uint32_t> parents;
        if (order != nullptr) parents.assign(records.size(), 0);

        Vorna_Exit();
        std::swap(cache_, cache);
        cache_.continueCounts(cache);
        cubes_.clear();  // membership is by variable index, which a new order changes
        start(slots, ite);
        for (int v = 1; v <= vars; ++v) {
            const std::size_t nv = static_cast<std::size_t>(v);
            (void)Vorna_FoaTerminal(names[static_cast<std::size_t>(indexOfId(newIdOfIndex[nv]))].c_str());
        }
        idOfIndex_.swap(newIdOfIndex);
        idOfIndex_[0] = -1;
        for (int v = 1; v <= vars; ++v) indexOfId_[static_cast<std::size_t>(idOfIndex_[static_cast<std::size_t>(v)])] = v;

        rebuilt[0] = edgeKey(vorna_termTrue);
        if (order == nullptr) {
            rebuildInOrder(records, rebuilt);
        } else {
            rebuildInNewOrder(records, rootRefs, newIndexOfOld, parents, rebuilt);
        }
        std::size_t k = 0;
        roots_.repoint([&](Root &r) {
            const std::uint32_t ref = rootRefs[k++];
            const Vorna_Edge e = withMark(edgeOfKey(rebuilt[ref >> 1]), static_cast<unsigned char>(ref & 1u));
            r.node = e.node;
            r.mark = e.mark;
        });
        arguments_.clear();  // their bytes may name the old addresses
        ++stats_.moves;
        stats_.move_seconds += seconds(t0);
    }

    // The same order: every node is made directly, children first.
    static void rebuildInOrder(const std::vector<Record> &records, std::vector<std::uintptr_t> &rebuilt) {
        for (std::size_t i = 1; i < records.size(); ++i) {
            const Record &r = records[i];
            const Vorna_Edge lo = withMark(edgeOfKey(rebuilt[r.lo >> 1]), static_cast<unsigned char>(r.lo & 1u));
            const Vorna_Edge hi = edgeOfKey(rebuilt[r.hi]);
            const Vorna_Edge e = Vorna_FoaNode(static_cast<int>(r.v & ~kFortified), lo, hi);
            if (r.v & kFortified) Vorna_Fortify(e);
            rebuilt[i] = edgeKey(e);
        }
    }

    // Another order: every node becomes ite(variable, then, else), children
    // first.  A record's result is kept while a parent still needs it;
    // when node storage fills, a generation keeps exactly those.
    void rebuildInNewOrder(const std::vector<Record> &records, const std::vector<std::uint32_t> &rootRefs,
                           const std::vector<int> &newIndexOfOld, std::vector<std::uint32_t> &parents,
                           std::vector<std::uintptr_t> &rebuilt) {
        for (std::size_t i = 1; i < records.size(); ++i) {
            ++parents[records[i].lo >> 1];
            ++parents[records[i].hi];
        }
        for (std::uint32_t ref : rootRefs) ++parents[ref >> 1];
        long collectAt = std::max<long>(vornaNodeTable.generated, 2 * static_cast<long>(records.size()));
        for (std::size_t i = 1; i < records.size(); ++i) {
            const Record &r = records[i];
            const Vorna_Edge lo = withMark(edgeOfKey(rebuilt[r.lo >> 1]), static_cast<unsigned char>(r.lo & 1u));
            const Vorna_Edge hi = edgeOfKey(rebuilt[r.hi]);
            const int v = newIndexOfOld[r.v & ~kFortified];
            const Vorna_Edge e = Vorna_ITE(variableEdge(v), hi, lo);
            if (r.v & kFortified) Vorna_Fortify(e);
            rebuilt[i] = edgeKey(e);
            if (r.lo >> 1 != 0) --parents[r.lo >> 1];
            if (r.hi != 0) --parents[r.hi];
            if (vornaNodeTable.num >= collectAt) {
                Vorna_IncCounter();
                for (std::size_t j = 1; j <= i; ++j)
                    if (parents[j] != 0) Vorna_Fresh(edgeOfKey(rebuilt[j]));
                Vorna_Garbage();
                collectAt = std::max<long>(vornaNodeTable.generated, 2L * vornaNodeTable.num);
            }
        }
    }

    int eax_;
    bool growth_;
    int pins_ = 0;
    std::size_t limit_ = 0;
    int collectAt_ = 0;    // collect once vornaNodeTable.num reaches this, between operations
    int recordLimit_ = 0;  // node records the memory limit allows
    Roots roots_;
    OpCache cache_;
    std::vector<int> idOfIndex_{-1};  // variable index -> id (entry 0: the constant)
    std::vector<int> indexOfId_;      // id -> variable index
    std::unordered_map<std::vector<int>, InternedCube, IdsHash> cubes_;
    struct InternedArgument {
        std::uint32_t id;
        std::vector<Bdd> keep;
    };
    std::unordered_map<std::string, InternedArgument> arguments_;
    std::uint32_t lastCube_ = 0;  // the last number given to a cube or an argument
    std::size_t busySize_ = 0;    // the operation cache's size when its misses were last counted
    long missesAtResize_ = 0;
    long missesAtGeneration_ = 0;  // the operation cache's misses at the last generation
    SessionStatistics stats_;
};

// The edge of a variable's own Bdd, checked, and its index.
inline int variableIndex(const Bdd &var, const char *what) {
    const Vorna_Edge e = var.checked(what);
    if (!isVariableEdge(e)) throw std::invalid_argument(message(what, "not a variable"));
    return e.node->v;
}

inline Bdd wrap(Vorna_Edge e, const char *what) { return state->wrap(e, what); }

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
        checkStackLimit();
        saved_ = Options{vornaBlockSize, vornaIteCacheSize, vornaEAxCacheSize};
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
    // without it; the arguments are accepted (and ignored) for programs
    // written when only the listed diagrams were kept.
    template <class... Kept>
    void new_generation(const Kept &...) {
        state_->generation();
    }
    void new_generation(std::initializer_list<Bdd>) { state_->generation(); }
    void collect() { state_->generation(); }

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
        state_->setOrder(ids);
    }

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

inline Bdd::Bdd(Vorna_Edge e) {
    if (e.node == nullptr) return;
    detail::requireSession();
    if (!detail::isLive(e.node)) throw std::logic_error("vorna: Bdd: the edge is not live");
    *this = detail::wrap(e, "Bdd");
}

inline void Bdd::drop() noexcept {
    if (r_ != nullptr && s_ == detail::serial) detail::state->release(r_);
    r_ = nullptr;
}

inline Bdd Bdd::top_variable() const {
    const Vorna_Edge e = nonConstant("top_variable");
    return detail::wrap(detail::variableEdge(e.node->v), "top_variable");
}
inline Bdd Bdd::then_branch() const { return detail::wrap(detail::thenOf(nonConstant("then_branch")), "then_branch"); }
inline Bdd Bdd::else_branch() const { return detail::wrap(detail::elseOf(nonConstant("else_branch")), "else_branch"); }
inline Bdd Bdd::operator~() const { return detail::wrap(detail::negate(checked("operator~")), "operator~"); }

inline Bdd operator&(const Bdd &f, const Bdd &g) {
    const Vorna_Edge a = f.checked("operator&"), b = g.checked("operator&");
    return detail::wrap(Vorna_ITE(a, b, vorna_termFalse), "operator&");
}
inline Bdd operator|(const Bdd &f, const Bdd &g) {
    const Vorna_Edge a = f.checked("operator|"), b = g.checked("operator|");
    return detail::wrap(Vorna_ITE(a, vorna_termTrue, b), "operator|");
}
inline Bdd operator^(const Bdd &f, const Bdd &g) {
    const Vorna_Edge a = f.checked("operator^"), b = g.checked("operator^");
    return detail::wrap(Vorna_ITE(a, detail::negate(b), b), "operator^");
}
inline Bdd Bdd::implies(const Bdd &g) const {
    const Vorna_Edge a = checked("implies"), b = g.checked("implies");
    return detail::wrap(Vorna_ITE(a, b, vorna_termTrue), "implies");
}

// if f then g else h.
inline Bdd ite(const Bdd &f, const Bdd &g, const Bdd &h) {
    const Vorna_Edge a = f.checked("ite"), b = g.checked("ite"), c = h.checked("ite");
    return detail::wrap(Vorna_ITE(a, b, c), "ite");
}

// ~f | g.
inline Bdd implies(const Bdd &f, const Bdd &g) { return f.implies(g); }

inline Bdd Bdd::restrict(const Bdd &var, bool value) const {
    const int v = detail::variableIndex(var, "restrict");
    return detail::wrap(Vorna_Restrict(checked("restrict"), v, value ? 1 : 0), "restrict");
}
inline Bdd Bdd::compose(const Bdd &var, const Bdd &g) const {
    const int v = detail::variableIndex(var, "compose");
    const Vorna_Edge f = checked("compose"), ge = g.checked("compose");
    return detail::wrap(Vorna_Compose(f, v, ge), "compose");
}
inline Bdd Bdd::exists(const Bdd &var) const {
    (void)detail::variableIndex(var, "exists");
    return exists(Cube{var});
}
inline Bdd Bdd::forall(const Bdd &var) const {
    (void)detail::variableIndex(var, "forall");
    return forall(Cube{var});
}

template <class It>
void Cube::add(It first, It last) {
    detail::requireSession();
    for (; first != last; ++first) ids_.push_back(detail::state->idOfIndex(detail::variableIndex(*first, "Cube")));
    normalise();
}

inline Cube Cube::from_bdd(const Bdd &conjunction) {
    Vorna_Edge e = conjunction.checked("Cube::from_bdd");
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

#endif  // VORNA_CORE_HPP
