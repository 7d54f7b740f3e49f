// vorna/store.hpp - a session's node store: 20-byte node records that
// never move in index, a unique table per variable, reference counts, the
// variable order, the collection of dead nodes, and the swap of two
// adjacent levels that sifting and new orders are made of.  Part of
// vorna.hpp; include that instead.
//
// A node is {lo, hi, next, var, ref}: its else edge (complement in the low
// bit), its then edge (never complemented: a complemented then edge moves
// its mark to the node's incoming edge, so every function has exactly one
// node), the next node of its chain in its variable's table, its variable
// and its reference count: the edges that point to it from other nodes and
// from handles.  The terminal node is index 0, the constant true; its
// variable is 0, which lies below every level.
//
// Counts are lazy: a node whose count falls to zero is dead but stays in
// its table, keeping its children's counts, until a collection frees it,
// so that a look-up that finds it brings it back for nothing.  A collection
// walks the levels from the root down: a node freed there uncounts its
// children, which lie further down and are freed in the same pass when
// nothing else holds them.
//
// The records grow in place (vorna/pages.hpp): an index, and so an edge,
// names the same node for as long as the node exists, and every reader
// takes the records' address anew after anything that may add a node.
#ifndef VORNA_STORE_HPP
#define VORNA_STORE_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "vorna/detail.hpp"
#include "vorna/pages.hpp"

namespace vorna {
namespace detail {

struct Node {
    Edge lo, hi;
    std::uint32_t next;  // the chain, or the free list
    std::uint32_t var;   // kFreeVar for a free record
    std::uint32_t ref;
};
static_assert(sizeof(Node) == 20, "a node record is five 32-bit words");

constexpr std::uint32_t kFreeVar = 0xFFFFFFFFu;
constexpr std::uint32_t kTerminalLevel = 0xFFFFFFFFu;

// What the store asks of its owner when it needs memory: the owner's
// policy decides.
class Room {
public:
    // The free records are gone: grow them (Store::growRecords) or throw.
    virtual void needRecords() = 0;
    // Whether a table may take this many bytes more.
    virtual bool mayTake(std::size_t bytes) = 0;

protected:
    ~Room() = default;
};

// One variable's unique table: a power of two of slots, chains through
// Node::next ended by 0 (the terminal is in no table), up to two nodes per
// slot before it doubles (as fast as one per slot, with half the room).
struct Table {
    PageArray<std::uint32_t> slots;
    std::uint32_t count = 0;
    unsigned shift = 64;  // 64 - log2(slots)
};
constexpr std::uint32_t kLoad = 2;

// The top bits of the key's product: `shift` is 64 less the table's bits,
// 64 for a table of one slot (two shifts, each below 64).
inline std::uint32_t slotOf(Edge lo, Edge hi, unsigned shift) {
    const std::uint64_t key = (std::uint64_t{hi} << 32 | lo) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::uint32_t>((key >> 32) >> (shift - 32));
}

class Store {
public:
    explicit Store(Room &room) : room_(room) {
        growRecords(2);
        nodes_[0] = Node{kTrue, kTrue, 0, 0, 1};  // the terminal, held by the store
        size_ = 1;
        levelOf_.push_back(kTerminalLevel);
        tables_.emplace_back();  // variable 0: the terminal, no table
    }
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    // ---- reading ----------------------------------------------------------

    const Node &node(Edge e) const { return nodes_[e >> 1]; }
    Node &record(std::uint32_t index) { return nodes_[index]; }
    const Node &record(std::uint32_t index) const { return nodes_[index]; }
    std::uint32_t var(Edge e) const { return nodes_[e >> 1].var; }
    // The level of e's node: its variable's position in the order, 0 at the
    // root's side; kTerminalLevel for a constant.
    std::uint32_t level(Edge e) const { return levelOf_[nodes_[e >> 1].var]; }
    std::uint32_t levelOfVar(std::uint32_t v) const { return levelOf_[v]; }
    std::uint32_t varAt(std::uint32_t level) const { return varAt_[level]; }
    const std::uint32_t *levels() const { return levelOf_.data(); }
    // The cofactors of the function e stands for, its mark applied.
    Edge lo(Edge e) const { return nodes_[e >> 1].lo ^ (e & 1u); }
    Edge hi(Edge e) const { return nodes_[e >> 1].hi ^ (e & 1u); }
    bool isFree(std::uint32_t index) const { return nodes_[index].var == kFreeVar; }
    // Whether the last collection freed the node (a bit per record).
    bool freed(std::uint32_t index) const {
        return index / 64 < freed_.size() && ((freed_[index / 64] >> (index % 64)) & 1u) != 0;
    }
    void forgetFreed() { std::vector<std::uint64_t>().swap(freed_); }

    std::uint32_t vars() const { return static_cast<std::uint32_t>(varAt_.size()); }
    // Nodes in the tables, live and dead, the terminal excluded.
    std::size_t nodes() const { return size_ - 1 - freeCount_; }
    std::size_t dead() const { return dead_; }
    std::size_t count(std::uint32_t var) const { return tables_[var].count; }
    std::size_t used() const { return size_; }  // records ever taken, free ones included
    std::size_t capacity() const { return capacity_; }
    std::size_t freeRecords() const { return freeCount_ + (capacity_ - size_); }
    std::size_t recordBytes() const { return records_.bytes(); }
    std::size_t tableBytes() const { return tableBytes_; }
    // The records of the nodes in existence (the terminal's too) and the
    // tables: the store without its growth room.
    std::size_t nodeBytes() const { return (nodes() + 1) * sizeof(Node) + tableBytes_; }
    // Records taken from the system that hold no node: free ones, and
    // those never used yet.
    std::size_t roomBytes() const { return records_.bytes() - (nodes() + 1) * sizeof(Node); }
    std::size_t bytes() const {
        return records_.bytes() + tableBytes_ + tables_.capacity() * sizeof(Table) +
               (levelOf_.capacity() + varAt_.capacity()) * sizeof(std::uint32_t);
    }
    std::uint64_t made() const { return made_; }
    std::size_t peak() const { return peak_; }
    // nodeBytes() at the peak of nodes, at most: the peak's records and the
    // most the tables ever held.
    std::size_t peakNodeBytes() const { return (peak_ + 1) * sizeof(Node) + peakTableBytes_; }

    // ---- variables --------------------------------------------------------

    // A new variable at `level` (the ones from there on go one level down),
    // with an empty table.  Throws std::bad_alloc with nothing changed.
    std::uint32_t addVariable(std::uint32_t level) {
        const auto v = static_cast<std::uint32_t>(tables_.size());
        roomForOne(tables_);
        roomForOne(levelOf_);
        roomForOne(varAt_);
        Table t;
        resize(t, 1);
        tables_.push_back(std::move(t));
        levelOf_.push_back(level);
        varAt_.insert(varAt_.begin() + level, v);
        for (std::uint32_t l = level + 1; l < varAt_.size(); ++l) levelOf_[varAt_[l]] = l;
        return v;
    }

    // ---- making -----------------------------------------------------------

    // The node (v, lo, hi) for edges lo and hi whose levels lie below v's,
    // found or made; lo when the two are equal.  A new node is dead until
    // something takes a reference.  May grow the records (through Room),
    // and throws what Room::needRecords throws before anything changes.
    Edge make(std::uint32_t v, Edge lo, Edge hi) {
        if (lo == hi) return lo;
        const std::uint32_t m = hi & 1u;
        lo ^= m;
        hi ^= m;
        Table &t = tables_[v];
        std::uint32_t *slot = &t.slots[slotOf(lo, hi, t.shift)];
        for (std::uint32_t n = *slot; n != 0;) {
            const Node &c = nodes_[n];
            if (c.lo == lo && c.hi == hi) return n << 1 | m;
            n = c.next;
        }
        const std::uint32_t n = allocate();
        nodes_[n] = Node{lo, hi, *slot, v, 0};
        *slot = n;
        ++dead_;
        take(lo);
        take(hi);
        ++made_;
        if (++t.count > kLoad * t.slots.size()) grown(t);
        if (nodes() > peak_) peak_ = nodes();
        return n << 1 | m;
    }

    // The node (v, lo, hi) if it exists (lo != hi, hi regular), or 0.
    std::uint32_t find(std::uint32_t v, Edge lo, Edge hi) const {
        const Table &t = tables_[v];
        std::uint32_t n = t.slots[slotOf(lo, hi, t.shift)];
        while (n != 0 && (nodes_[n].lo != lo || nodes_[n].hi != hi)) n = nodes_[n].next;
        return n;
    }

    // ---- counts -----------------------------------------------------------

    void retain(Edge e) noexcept { take(e); }
    void release(Edge e) noexcept {
        if (--nodes_[e >> 1].ref == 0) ++dead_;
    }

    // ---- storage ----------------------------------------------------------

    // Room for at least n records in all; throws std::bad_alloc with
    // nothing changed.
    void growRecords(std::size_t n) {
        n = std::min<std::size_t>(n, std::size_t{kMaxNodes} + 1);
        if (n <= capacity_) return;
        records_.resize(n);
        nodes_ = records_.data();
        capacity_ = std::min<std::size_t>(records_.bytes() / sizeof(Node), std::size_t{kMaxNodes} + 1);
    }
    // The bytes growing to n records would hold beside the present ones.
    std::size_t recordGrowthBytes(std::size_t n) const { return records_.growthBytes(n); }
    static std::size_t recordBytesFor(std::size_t n) { return PageArray<Node>::bytesFor(n); }

    // Gives every record and table back (the session has ended).
    void releaseAll() noexcept {
        records_.release();
        nodes_ = nullptr;
        size_ = capacity_ = freeCount_ = dead_ = tableBytes_ = 0;
        free_ = 0;
        std::vector<Table>().swap(tables_);
        std::vector<std::uint32_t>().swap(levelOf_);
        std::vector<std::uint32_t>().swap(varAt_);
    }

    // ---- collecting -------------------------------------------------------

    // Frees every dead node, and every node only dead ones held, in one walk
    // of the levels from the root down; tables left mostly empty shrink.
    // Returns how many it freed; freed(index) tells which until the next
    // node is made.
    std::size_t collect() {
        const std::size_t before = nodes();
        freed_.assign((size_ + 63) / 64, 0);
        for (std::uint32_t level = 0; level < varAt_.size(); ++level) {
            Table &t = tables_[varAt_[level]];
            if (t.count == 0) continue;
            sweep(t);
            shrink(t);
        }
        return before - nodes();
    }

    // fn(index) for every node in the tables, the variables in the order of
    // their numbers.
    template <class Fn>
    void forEachNode(Fn &&fn) const {
        for (std::size_t v = 1; v < tables_.size(); ++v) {
            const Table &t = tables_[v];
            for (std::size_t s = 0; s < t.slots.size(); ++s)
                for (std::uint32_t n = t.slots[s]; n != 0; n = nodes_[n].next) fn(n);
        }
    }

    // Tables left with fewer nodes than slots shrink (see shrink).
    void shrinkTables() {
        for (std::size_t v = 1; v < tables_.size(); ++v) shrink(tables_[v]);
    }
    void shrinkTable(std::uint32_t v) { shrink(tables_[v]); }

    // Whether the variables of levels `level` and `level + 1` are symmetric
    // in every function the store holds: every node of the upper one tests
    // the lower one (its own projection apart, which `ownRefs` counts as
    // held by its owner alone), its cofactors for (0, 1) and (1, 0) agree,
    // and nothing but the upper level (and the owner's hold on the lower
    // projection) points to a node of the lower level, so that swapping
    // the two names changes no function.  Counts must be exact.
    bool symmetric(std::uint32_t level, std::uint32_t ownRefs) const {
        const std::uint32_t x = varAt_[level], y = varAt_[level + 1];
        if (tables_[x].count == 0 || tables_[y].count == 0) return false;
        std::uint64_t arcs = 0;
        return crossCofactorsAgree(x, y, ownRefs, arcs) && arcs == refsOf(y, ownRefs);
    }

    // ---- swapping ---------------------------------------------------------

    // While sifting: how many variables' own nodes (v, false, true) only
    // their owner holds (one count), which the sifter leaves out of the
    // size it minimises, so that the diagrams the caller holds are what
    // shrink.  Kept up to date by swaps between start and stop.
    void startCountingIsolated() {
        isolated_ = 0;
        for (std::size_t v = 1; v < tables_.size(); ++v) {
            const std::uint32_t n = find(static_cast<std::uint32_t>(v), kFalse, kTrue);
            if (n != 0 && nodes_[n].ref == 1) ++isolated_;
        }
        counting_ = true;
    }
    void stopCountingIsolated() { counting_ = false; }
    std::size_t isolated() const { return isolated_; }

    // Bytes a swap may take beyond the store, asked for before it starts.
    class Budget {
    public:
        virtual bool fits(std::size_t bytes) const = 0;

    protected:
        ~Budget() = default;
    };

    // Exchanges the variables of levels `level` and `level + 1`.  Counts
    // must be exact (no dead node: collect first).  The nodes of the upper
    // variable that test the lower one become nodes of the lower one of the
    // same functions, so every edge keeps its function; nodes left without a
    // parent are freed at once.  Records for the worst case are taken
    // before anything changes: when the budget refuses them (or the system
    // does), it returns false with nothing changed.  `interacts`: whether
    // the two variables can share a node's support (false: nothing to do
    // but exchange the levels).
    bool swap(std::uint32_t level, bool interacts, const Budget &budget);

private:
    // Frees the dead nodes of one table (see collect).
    void sweep(Table &t) {
        std::uint32_t *slots = t.slots.data();
        for (std::size_t s = 0, end = t.slots.size(); s < end; ++s) {
            std::uint32_t *link = &slots[s];
            while (*link != 0) {
                const std::uint32_t n = *link;
                Node &c = nodes_[n];
                if (c.ref != 0) {
                    link = &c.next;
                    continue;
                }
                *link = c.next;
                --t.count;
                --dead_;
                release(c.lo);
                release(c.hi);
                freeRecord(n);
                freed_[n / 64] |= std::uint64_t{1} << (n % 64);
            }
        }
    }

    // For symmetric: whether every node of x tests y (x's projection held
    // by its owner alone apart) with equal cofactors for (1, 0) and (0, 1);
    // `arcs` counts its edges into y.
    bool crossCofactorsAgree(std::uint32_t x, std::uint32_t y, std::uint32_t ownRefs, std::uint64_t &arcs) const {
        const Table &tx = tables_[x];
        for (std::size_t s = 0; s < tx.slots.size(); ++s)
            for (std::uint32_t n = tx.slots[s]; n != 0; n = nodes_[n].next) {
                const Node &f = nodes_[n];
                const bool hiY = nodes_[f.hi >> 1].var == y, loY = nodes_[f.lo >> 1].var == y;
                if (!hiY && !loY) {
                    if (f.lo == kFalse && f.hi == kTrue && f.ref <= ownRefs) continue;
                    return false;
                }
                arcs += (hiY ? 1u : 0u) + (loY ? 1u : 0u);
                const Edge f10 = hiY ? lo(f.hi) : f.hi;
                const Edge f01 = loY ? hi(f.lo) : f.lo;
                if (f10 != f01) return false;
            }
        return true;
    }

    // For symmetric: the counts of y's nodes, its projection's owner apart.
    std::uint64_t refsOf(std::uint32_t y, std::uint32_t ownRefs) const {
        const Table &ty = tables_[y];
        std::uint64_t refs = 0;
        for (std::size_t s = 0; s < ty.slots.size(); ++s)
            for (std::uint32_t n = ty.slots[s]; n != 0; n = nodes_[n].next) {
                const Node &g = nodes_[n];
                refs += g.ref;
                if (g.lo == kFalse && g.hi == kTrue) refs -= std::min<std::uint32_t>(g.ref, ownRefs);
            }
        return refs;
    }

    std::uint32_t allocate() {
        if (free_ != 0) {
            const std::uint32_t n = free_;
            free_ = nodes_[n].next;
            --freeCount_;
            return n;
        }
        if (size_ == capacity_) room_.needRecords();
        return static_cast<std::uint32_t>(size_++);
    }
    void freeRecord(std::uint32_t n) {
        nodes_[n].var = kFreeVar;
        nodes_[n].next = free_;
        free_ = n;
        ++freeCount_;
    }
    void take(Edge e) noexcept {
        if (nodes_[e >> 1].ref++ == 0) --dead_;
    }

    // A table that fills doubles when its owner lets it take the room;
    // otherwise its chains grow longer.
    [[gnu::cold, gnu::noinline]] void grown(Table &t) {
        const std::size_t more = PageArray<std::uint32_t>::bytesFor(2 * t.slots.size());
        if (!room_.mayTake(more)) return;
        try {
            resize(t, 2 * t.slots.size());
        } catch (const std::bad_alloc &) {
        }
    }
    // Tables left with fewer nodes than slots shrink to two nodes a slot
    // (the load at which they double), so that a table never takes more
    // than four bytes per node of its variable.
    void shrink(Table &t) {
        if (t.count >= t.slots.size() || t.slots.size() <= 1) return;
        std::size_t slots = 1;
        while (slots * kLoad < t.count) slots *= 2;
        try {
            resize(t, slots);
        } catch (const std::bad_alloc &) {
        }
    }
    // Rehashes the table into this many slots (a power of two); throws
    // std::bad_alloc with nothing changed.
    void resize(Table &t, std::size_t slots) {
        unsigned bits = 0;
        while ((std::size_t{1} << bits) < slots) ++bits;
        PageArray<std::uint32_t> fresh(std::size_t{1} << bits);
        const unsigned shift = 64 - bits;
        for (std::size_t s = 0; s < t.slots.size(); ++s)
            for (std::uint32_t n = t.slots[s]; n != 0;) {
                Node &c = nodes_[n];
                const std::uint32_t next = c.next;
                std::uint32_t &head = fresh[slotOf(c.lo, c.hi, shift)];
                c.next = head;
                head = n;
                n = next;
            }
        tableBytes_ = tableBytes_ - t.slots.bytes() + fresh.bytes();
        peakTableBytes_ = std::max(peakTableBytes_, tableBytes_);
        t.slots = std::move(fresh);
        t.shift = shift;
    }

    // ---- the swap's parts ----
    void insert(Table &t, std::uint32_t n, const Budget &budget);
    void unlink(Table &t, std::uint32_t n);
    Edge makeHeld(std::uint32_t v, Edge lo, Edge hi, const Budget &budget);
    void cofactors(Edge e, std::uint32_t y, Edge &lo, Edge &hi) const;
    std::uint32_t detachDependents(std::uint32_t x, std::uint32_t y, std::uint32_t &count);
    std::size_t newNodesAtMost(std::uint32_t list, std::uint32_t x, std::uint32_t y) const;
    bool reserve(std::size_t n, const Budget &budget);
    void rewrite(std::uint32_t n, std::uint32_t x, std::uint32_t y, std::uint32_t &dead, const Budget &budget);
    void drop(std::uint32_t n, std::uint32_t &dead);
    void freeList(std::uint32_t dead);

    Room &room_;
    PageArray<Node> records_;
    Node *nodes_ = nullptr;
    std::size_t size_ = 0, capacity_ = 0;
    std::uint32_t free_ = 0;  // the free list's head (0: empty)
    std::size_t freeCount_ = 0;
    std::size_t dead_ = 0;  // nodes in the tables with count 0
    std::size_t tableBytes_ = 0, peakTableBytes_ = 0;
    std::size_t peak_ = 0;
    std::uint64_t made_ = 0;
    std::vector<Table> tables_;             // by variable; 0 is the terminal's
    std::vector<std::uint32_t> levelOf_;    // by variable
    std::vector<std::uint32_t> varAt_;      // by level
    std::vector<std::uint64_t> freed_;      // what the last collection freed, while the cache forgets it
    bool counting_ = false;                 // see startCountingIsolated
    std::size_t isolated_ = 0;

    bool projection(std::uint32_t n) const { return nodes_[n].lo == kFalse && nodes_[n].hi == kTrue; }
    // One more edge to n, in a swap.
    void inc(std::uint32_t n) {
        if (counting_ && nodes_[n].ref == 1 && projection(n)) --isolated_;
        ++nodes_[n].ref;
    }
};

// ---- the swap ---------------------------------------------------------------

inline void Store::insert(Table &t, std::uint32_t n, const Budget &budget) {
    Node &c = nodes_[n];
    std::uint32_t &slot = t.slots[slotOf(c.lo, c.hi, t.shift)];
    c.next = slot;
    slot = n;
    if (++t.count > kLoad * t.slots.size() && budget.fits(2 * t.slots.bytes())) {
        try {
            resize(t, 2 * t.slots.size());
        } catch (const std::bad_alloc &) {
        }
    }
}

inline void Store::unlink(Table &t, std::uint32_t n) {
    const Node &c = nodes_[n];
    std::uint32_t *link = &t.slots[slotOf(c.lo, c.hi, t.shift)];
    while (*link != n) link = &nodes_[*link].next;
    *link = c.next;
    --t.count;
}

// The node (v, lo, hi), found or made, as an edge that holds one reference
// for the caller.  The records were reserved: it allocates without asking.
inline Edge Store::makeHeld(std::uint32_t v, Edge lo, Edge hi, const Budget &budget) {
    if (lo == hi) {
        inc(lo >> 1);
        return lo;
    }
    const std::uint32_t m = hi & 1u;
    lo ^= m;
    hi ^= m;
    std::uint32_t n = find(v, lo, hi);
    if (n == 0) {
        if (free_ != 0) {
            n = free_;
            free_ = nodes_[n].next;
            --freeCount_;
        } else {
            n = static_cast<std::uint32_t>(size_++);
        }
        nodes_[n] = Node{lo, hi, 0, v, 0};
        inc(lo >> 1);
        inc(hi >> 1);
        ++made_;
        insert(tables_[v], n, budget);
    }
    inc(n);
    return n << 1 | m;
}

// The cofactors of edge e for y's two values.
inline void Store::cofactors(Edge e, std::uint32_t y, Edge &lo, Edge &hi) const {
    const Node &c = nodes_[e >> 1];
    lo = hi = e;
    if (c.var != y) return;
    lo = c.lo ^ (e & 1u);
    hi = c.hi ^ (e & 1u);
}

// Takes out of x's table the nodes with a child of y (they become nodes of
// y) and returns them as a list through next.
inline std::uint32_t Store::detachDependents(std::uint32_t x, std::uint32_t y, std::uint32_t &count) {
    Table &t = tables_[x];
    Node *r = nodes_;
    std::uint32_t list = 0;
    std::uint32_t *slots = t.slots.data();
    for (std::size_t s = 0, end = t.slots.size(); s < end; ++s) {
        std::uint32_t *link = &slots[s];
        while (*link != 0) {
            Node &f = r[*link];
            if (r[f.lo >> 1].var != y && r[f.hi >> 1].var != y) {
                link = &f.next;
                continue;
            }
            const std::uint32_t n = *link;
            *link = f.next;
            f.next = list;
            list = n;
            ++count;
        }
    }
    t.count -= count;
    return list;
}

// Each listed node makes at most two nodes of x; this counts the pairs of
// children not yet among x's nodes (a pair two of them share counts twice:
// still a bound).
inline std::size_t Store::newNodesAtMost(std::uint32_t list, std::uint32_t x, std::uint32_t y) const {
    std::size_t count = 0;
    for (std::uint32_t n = list; n != 0; n = nodes_[n].next) {
        Edge e00 = 0, e01 = 0, e10 = 0, e11 = 0;
        cofactors(nodes_[n].lo, y, e00, e01);
        cofactors(nodes_[n].hi, y, e10, e11);
        for (const auto &[lo, hi] : {std::make_pair(e01, e11), std::make_pair(e00, e10)})
            if (lo != hi && find(x, lo ^ (hi & 1u), hi & ~Edge{1}) == 0) ++count;
    }
    return count;
}

// Free records for n more nodes: the records grow now if they must and the
// budget lets them.
inline bool Store::reserve(std::size_t n, const Budget &budget) {
    if (freeRecords() >= n) return true;
    const std::size_t needed = size_ + (n - freeCount_);
    if (needed > std::size_t{kMaxNodes} + 1) return false;
    std::size_t want = std::max(needed, capacity_ + capacity_ / 8 + 64);
    if (!budget.fits(records_.growthBytes(want))) want = needed;
    if (!budget.fits(records_.growthBytes(want))) return false;
    try {
        growRecords(want);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

// Node n of x, which has a child of y, becomes the node of y of the same
// function: its children are the nodes of x for y's two values, found among
// x's nodes or made.  Its old children lose a parent.
inline void Store::rewrite(std::uint32_t n, std::uint32_t x, std::uint32_t y, std::uint32_t &dead,
                           const Budget &budget) {
    const Edge e0 = nodes_[n].lo, e1 = nodes_[n].hi;
    Edge e00 = 0, e01 = 0, e10 = 0, e11 = 0;
    cofactors(e0, y, e00, e01);
    cofactors(e1, y, e10, e11);
    const Edge hi = makeHeld(x, e01, e11, budget);  // e11 is regular, so is hi
    const Edge lo = makeHeld(x, e00, e10, budget);
    drop(e0 >> 1, dead);
    drop(e1 >> 1, dead);
    Node &f = nodes_[n];
    f.lo = lo;
    f.hi = hi;
    f.var = y;
    insert(tables_[y], n, budget);
}

// One edge fewer to n; a node left without one joins the list dead, linked
// through its count (nothing reads a dead node's count again: no node made
// in a swap points to a node of the upper two levels).
inline void Store::drop(std::uint32_t n, std::uint32_t &dead) {
    const std::uint32_t left = --nodes_[n].ref;
    if (left == 0 && n != 0) {
        nodes_[n].ref = dead;
        dead = n;
    } else if (left == 1 && counting_ && projection(n)) {
        ++isolated_;
    }
}

// Frees the listed nodes.  Their children cannot die with them in a swap
// (the levels below keep their nodes), but a child that did would join the
// list all the same.
inline void Store::freeList(std::uint32_t dead) {
    while (dead != 0) {
        const std::uint32_t n = dead;
        dead = nodes_[n].ref;
        nodes_[n].ref = 0;
        unlink(tables_[nodes_[n].var], n);
        drop(nodes_[n].lo >> 1, dead);
        drop(nodes_[n].hi >> 1, dead);
        freeRecord(n);
    }
}

inline bool Store::swap(std::uint32_t level, bool interacts, const Budget &budget) {
    const std::uint32_t x = varAt_[level], y = varAt_[level + 1];
    if (interacts && tables_[x].count != 0 && tables_[y].count != 0) {
        std::uint32_t count = 0;
        std::uint32_t moving = detachDependents(x, y, count);
        if (count != 0 && !reserve(2 * std::size_t{count}, budget) &&
            !reserve(newNodesAtMost(moving, x, y), budget)) {
            while (moving != 0) {
                const std::uint32_t n = moving;
                moving = nodes_[n].next;
                Table &t = tables_[x];
                Node &c = nodes_[n];
                std::uint32_t &slot = t.slots[slotOf(c.lo, c.hi, t.shift)];
                c.next = slot;
                slot = n;
                ++t.count;
            }
            return false;
        }
        std::uint32_t dead = 0;
        while (moving != 0) {
            const std::uint32_t n = moving;
            moving = nodes_[n].next;
            rewrite(n, x, y, dead, budget);
        }
        freeList(dead);
    }
    std::swap(varAt_[level], varAt_[level + 1]);
    levelOf_[varAt_[level]] = level;
    levelOf_[varAt_[level + 1]] = level + 1;
    return true;
}

}  // namespace detail
}  // namespace vorna

#endif  // VORNA_STORE_HPP
