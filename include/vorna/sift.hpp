// vorna/sift.hpp - sifting: a smaller variable order for a set of diagrams.
// Private machinery of the C++ layer (namespace vorna::detail::sift): a
// session writes its live diagrams down as a Problem, sifts them here and
// rebuilds them once in the library from the Result, in the order found.
//
// Each variable (or group of variables) in turn, the largest first, moves
// through every position by swaps of adjacent levels and stays where the
// diagrams were smallest.  The engine keeps its own node store, made for
// swaps: a unique table per variable, reference counts, and a swap of two
// adjacent levels that touches only the nodes of those two levels and frees
// at once the nodes it leaves without a parent.
//
// Memory: a 20-byte record per node (a quarter more kept free for the first
// swaps, then growth by an eighth, which moves pages rather than copying),
// 2 to 4 bytes per node in the tables, and, held from the start so that the
// end cannot fail, the Result's 12 bytes per node: 41 to 48 bytes per node
// of the input at the peak on circuits of 50,000 nodes and more
// (Result::peak_bytes is the most the engine held, the Result included).
//
// Rebuilding from a Result: create the variables in Result::order (position
// p is the old position order[p]), then make Result::nodes[i], i >= 1, in
// order with Vorna_FoaNode(level + 1, lo, hi): children come first and are
// already in the new order, so no if-then-else is needed.
#ifndef VORNA_SIFT_HPP
#define VORNA_SIFT_HPP

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "detail.hpp"

namespace vorna::detail::sift {

// A node as a move writes it: level = the position of its variable in the
// current order (0 is the root's side); lo = (node << 1 | mark) of the else
// child; hi = the then child's node (then edges are never complemented, as
// in the library).  Node 0 is the terminal (true); nodes come children
// before parents; no two nodes are equal (the input is reduced and canonical).
struct Node {
    std::uint32_t level, lo, hi;
};

struct Problem {
    int levels = 0;                    // variables: positions 0 .. levels - 1
    std::vector<Node> nodes;           // nodes[0] is the terminal (its fields are not read); empty: the terminal alone
    std::vector<std::uint32_t> roots;  // (node << 1 | mark); may repeat, may be constants
    // Groups: blocks of adjacent positions that move as one and keep their
    // inner order.  group[p] for each position; positions of one group
    // are contiguous; a position alone is a group of its own.
    std::vector<int> group;  // empty: every position alone
};

struct Limits {
    // While one variable (group) sifts, stop going further in a direction
    // once the size passes this times the best so far.  At least 1;
    // infinity for no limit (a way still ends where a lower bound shows
    // that going on cannot beat the best).
    double max_growth = 1.2;
    // 0: no limit.  Every swap of the call counts, those that take a
    // variable back to its best position included: a move is made only
    // while the swaps back from where it leads still fit.
    long max_swaps = 0;
    // 0: no limit.  A move starts only while the time used, plus the time
    // the way back to the best position is expected to take (as long as the
    // moves since the variable was last there), stays below it.
    double max_seconds = 0;
    bool converge = false;  // sift again while a whole pass gains
    // 0: no limit.  Everything the engine allocates, the Result included,
    // stays below it.  A move whose worst case would not fit is not made:
    // the variable goes no further that way (stopped is set) and sifting
    // goes on within the limit.  When the limit cannot even hold the
    // engine's copy of the diagrams, sift throws vorna::memory_limit_error.
    std::size_t max_bytes = 0;
};

struct Result {
    std::vector<int> order;            // order[new position] = old position
    std::vector<Node> nodes;           // the same functions in the new order (levels are new positions), canonical, children first, node 0 the terminal
    std::vector<std::uint32_t> roots;  // problem.roots[i] becomes roots[i]
    // The nodes the roots reach, the terminal included, as vorna::node_count
    // counts them; 0 without roots.  nodes holds exactly these (with the
    // terminal, level = levels, even without roots).
    std::size_t nodes_before = 0, nodes_after = 0;
    long swaps = 0;  // swaps of two adjacent levels, those of moves undone included
    double seconds = 0;
    std::size_t peak_bytes = 0;
    bool stopped = false;  // a limit cut the search short (the best order found within it is returned)
};

// Sifts p's diagrams and returns them in the best order found, never larger
// than p's; the nodes no root reaches are dropped first.  Throws
// std::invalid_argument for a Problem that is not as described above (with
// what is wrong, and where) or Limits out of range, and
// vorna::memory_limit_error as Limits::max_bytes says; p is never changed.
Result sift(const Problem &p, const Limits &limits);

// ===========================================================================
// The engine
// ===========================================================================

[[noreturn]] inline void invalid(const std::string &what) { throw std::invalid_argument("vorna: sift: " + what); }

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// What the engine holds, against the limit.  A vector that grows holds its
// old block and its new one at once: the new one is taken before the old
// one is given back.
class Budget {
public:
    explicit Budget(std::size_t max) : max_(max) {}
    bool fits(std::size_t more) const { return max_ == 0 || (held_ <= max_ && more <= max_ - held_); }
    void take(std::size_t bytes) {
        held_ += bytes;
        peak_ = std::max(peak_, held_);
    }
    void give(std::size_t bytes) { held_ -= bytes; }
    std::size_t peak() const { return peak_; }
    std::size_t max() const { return max_; }

private:
    std::size_t max_, held_ = 0, peak_ = 0;
};

// Blocks of 2 MiB and more are aligned to 2 MiB and asked for huge pages:
// a swap reads its two levels' nodes at random, and with small pages the
// translations miss as often as the caches (measured: c3540 took 1.35
// times as long without).
constexpr std::size_t kHugePage = std::size_t{1} << 21;

inline std::size_t allocationBytes(std::size_t bytes) {
    return bytes < kHugePage ? bytes : (bytes + kHugePage - 1) & ~(kHugePage - 1);
}

template <class T>
struct PageAllocator {
    using value_type = T;
    PageAllocator() = default;
    template <class U>
    explicit PageAllocator(const PageAllocator<U> &) {}
    T *allocate(std::size_t n) {
        const std::size_t bytes = allocationBytes(n * sizeof(T));
        void *p = bytes < kHugePage ? std::malloc(bytes) : std::aligned_alloc(kHugePage, bytes);
        if (p == nullptr) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        if (bytes >= kHugePage) (void)madvise(p, bytes, MADV_HUGEPAGE);
#endif
        return static_cast<T *>(p);
    }
    void deallocate(T *p, std::size_t) { std::free(p); }
    template <class U>
    bool operator==(const PageAllocator<U> &) const {
        return true;
    }
    template <class U>
    bool operator!=(const PageAllocator<U> &) const {
        return false;
    }
};

template <class T>
using Array = std::vector<T, PageAllocator<T>>;

template <class T, class A>
std::size_t bytesOf(const std::vector<T, A> &v) {
    return allocationBytes(v.capacity() * sizeof(T));
}

// A node record.  lo is an edge (node << 1 | mark), hi a node; next links
// the record into its variable's chain, or into the free list; ref counts
// the edges that point to the node (from parents and roots).  var is the
// variable (its position in the Problem), kNoVar for the terminal and for a
// free record.
struct Record {
    std::uint32_t lo, hi, next, ref, var;
};
constexpr std::uint32_t kNoVar = 0xffffffffu;
// What the sifter holds per variable at most: its blocks, their positions
// and first levels, the order of a pass and a bit set.
constexpr std::size_t kSifterBytes = 48;
constexpr std::size_t kMaxRecords = 0x7fffffff;  // an edge holds node << 1 in 32 bits

// The node records: one block.  On Linux a block of 2 MiB and more is
// mapped directly and grows by moving its pages (mremap): growth copies
// nothing and never holds the old block beside the new one (growth that
// copied held 78 bytes per node at the peak on c6288, this 58).  Smaller
// blocks, and blocks elsewhere, grow by copying.  Records are trivially
// copyable, so either way is exact.
class Records {
public:
    Records() = default;
    Records(const Records &) = delete;
    Records &operator=(const Records &) = delete;
    ~Records() { release(data_, bytes_); }

    Record &operator[](std::size_t n) { return data_[n]; }
    const Record &operator[](std::size_t n) const { return data_[n]; }
    Record *data() { return data_; }
    const Record *data() const { return data_; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    std::size_t bytes() const { return bytes_; }
    void push_back(const Record &r) { data_[size_++] = r; }  // within the capacity
    void resize(std::size_t n, const Record &r) {
        while (size_ < n) push_back(r);
    }

    // What growing to n records holds beyond the present block, while it
    // grows: the whole new block when growth copies, the difference when it
    // remaps.
    std::size_t growthBytes(std::size_t n) const {
        const std::size_t fresh = blockBytes(n);
        return remaps(bytes_, fresh) ? fresh - bytes_ : fresh;
    }
    void reserve(std::size_t n) {
        if (n <= capacity_) return;
        const std::size_t fresh = blockBytes(n);
        void *p = remaps(bytes_, fresh) ? remap(data_, bytes_, fresh) : copy(fresh);
        if (p == nullptr) throw std::bad_alloc();
        data_ = static_cast<Record *>(p);
        bytes_ = fresh;
        capacity_ = fresh / sizeof(Record);
    }

private:
#if defined(__linux__) && defined(MREMAP_MAYMOVE)
    static constexpr bool kMapped = true;
#else
    static constexpr bool kMapped = false;
#endif
    static std::size_t blockBytes(std::size_t n) { return allocationBytes(n * sizeof(Record)); }
    static bool mapped(std::size_t bytes) { return kMapped && bytes >= kHugePage; }
    static bool remaps(std::size_t from, std::size_t to) { return mapped(from) && mapped(to); }
    static void advise(void *p, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        (void)madvise(p, bytes, MADV_HUGEPAGE);
#endif
        (void)p;
        (void)bytes;
    }
    static void *remap(void *p, std::size_t from, std::size_t to) {
#if defined(__linux__) && defined(MREMAP_MAYMOVE)
        void *q = mremap(p, from, to, MREMAP_MAYMOVE);
        if (q == MAP_FAILED) return nullptr;
        advise(q, to);
        return q;
#else
        (void)p;
        (void)from;
        (void)to;
        return nullptr;
#endif
    }
    static void *allocate(std::size_t bytes) {
#if defined(__linux__) && defined(MREMAP_MAYMOVE)
        if (mapped(bytes)) {
            void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED) return nullptr;
            advise(p, bytes);
            return p;
        }
#endif
        return std::malloc(bytes);
    }
    static void release(void *p, std::size_t bytes) {
        if (p == nullptr) return;
#if defined(__linux__) && defined(MREMAP_MAYMOVE)
        if (mapped(bytes)) {
            (void)munmap(p, bytes);
            return;
        }
#endif
        std::free(p);
    }
    void *copy(std::size_t fresh) {
        void *p = allocate(fresh);
        if (p == nullptr) return nullptr;
        if (size_ != 0) std::memcpy(p, data_, size_ * sizeof(Record));
        release(data_, bytes_);
        return p;
    }

    Record *data_ = nullptr;
    std::size_t size_ = 0, capacity_ = 0, bytes_ = 0;
};

// One variable's unique table: chains through Record::next, ended by 0
// (node 0, the terminal, is in no table); a power of two slots, up to two
// nodes per slot (measured against one and four: as fast as one, with half
// the room; four took 1.02 to 1.37 times as long).
constexpr std::size_t kLoad = 2;
struct Table {
    Array<std::uint32_t> slots;
    std::uint32_t count = 0;
    unsigned shift = 62;  // 64 - log2(slots)
};

inline std::uint32_t slotOf(std::uint32_t lo, std::uint32_t hi, unsigned shift) {
    const std::uint64_t key = (std::uint64_t{hi} << 32 | lo) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::uint32_t>(key >> shift);
}

// Which variables occur together in the support of one root.  Two that do
// not swap levels without a node changing; without the matrix (when it
// would not be worth its room) every pair counts as interacting.
class Interaction {
public:
    bool built() const { return !bits_.empty(); }
    bool test(std::uint32_t x, std::uint32_t y) const {
        return bits_.empty() || ((bits_[x * words_ + y / 64] >> (y % 64)) & 1u) != 0;
    }
    std::size_t words() const { return words_; }
    const std::uint64_t *row(std::uint32_t x) const { return bits_.data() + x * words_; }
    void allocate(std::size_t vars, Budget &budget) {
        words_ = (vars + 63) / 64;
        if (!budget.fits(vars * words_ * sizeof(std::uint64_t))) return;
        bits_.assign(vars * words_, 0);
        budget.take(bytesOf(bits_));
    }
    // Every variable of support (a bit set, listed in vars) interacts with
    // every other.
    void add(const std::vector<std::uint32_t> &vars, const std::vector<std::uint64_t> &support) {
        for (std::uint32_t v : vars)
            for (std::size_t w = 0; w < words_; ++w) bits_[v * words_ + w] |= support[w];
    }
    void release(Budget &budget) {
        budget.give(bytesOf(bits_));
        std::vector<std::uint64_t>().swap(bits_);
    }

private:
    std::vector<std::uint64_t> bits_;
    std::size_t words_ = 0;
};

// ---------------------------------------------------------------------------
// The node store
// ---------------------------------------------------------------------------

class Store {
public:
    explicit Store(Budget &budget) : budget_(budget) {}
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    // Copies the nodes p's roots reach (renumbered, in the same order),
    // then the interaction of the variables, then the tables.
    void load(const Problem &p);

    std::size_t live() const { return live_; }  // nodes, the terminal excluded
    std::uint32_t vars() const { return static_cast<std::uint32_t>(tables_.size()); }
    std::uint32_t count(std::uint32_t var) const { return tables_[var].count; }
    const Interaction &interaction() const { return interaction_; }

    // Exchanges the variables of levels level and level + 1.  Not forced,
    // it first makes sure that its worst case fits the budget, and when it
    // does not returns false with nothing changed.  Forced (a swap that
    // retraces one made before, whose nodes fitted then) it always swaps.
    bool swap(std::uint32_t level, bool forced);
    void shrinkTables();

    // The diagrams as they stand, into r (order, nodes, roots).
    void write(Result &r);

private:
    void checkNode(const Problem &p, std::size_t i) const;
    std::size_t markReachable(const Problem &p, std::vector<std::uint32_t> &map,
                              std::vector<std::uint32_t> &perLevel) const;
    std::size_t recordsWithin(std::size_t reached, std::size_t tables) const;
    void copy(const Problem &p, std::vector<std::uint32_t> &map, std::vector<std::uint32_t> &perLevel);
    void buildInteraction();
    bool addSupport(std::uint32_t root, std::vector<std::uint32_t> &vars, std::vector<std::uint64_t> &support,
                    std::size_t &work);
    void index();

    std::uint32_t allocate();
    void release(std::uint32_t n);
    bool reserveFree(std::size_t n, bool forced);
    void growRecords(std::size_t n);
    void resize(Table &t, std::size_t slots);
    void insert(Table &t, std::uint32_t n);
    void unlink(Table &t, std::uint32_t n);
    std::uint32_t find(std::uint32_t var, std::uint32_t lo, std::uint32_t h) const;
    std::uint32_t make(std::uint32_t var, std::uint32_t lo, std::uint32_t hi);
    void cofactors(std::uint32_t e, std::uint32_t y, std::uint32_t &lo, std::uint32_t &hi) const;
    std::size_t newNodesAtMost(std::uint32_t list, std::uint32_t x, std::uint32_t y) const;
    bool roomFor(std::uint32_t list, std::uint32_t count, std::uint32_t x, std::uint32_t y, bool forced);
    std::uint32_t detachDependents(std::uint32_t x, std::uint32_t y, std::uint32_t &count);
    void rewrite(std::uint32_t n, std::uint32_t x, std::uint32_t y, std::uint32_t &dead);
    void drop(std::uint32_t n, std::uint32_t &dead);
    void collect(std::uint32_t dead);
    std::vector<std::uint32_t> levelLists();

    Budget &budget_;
    Records rec_;
    std::uint32_t free_ = 0;  // the free list's head (0: empty)
    std::size_t freeCount_ = 0;
    std::size_t planned_ = 0;  // records a swap's check allowed under a limit
    std::size_t pending_ = 0;  // and the bytes it keeps for them
    std::size_t live_ = 0;
    std::vector<Table> tables_;           // by variable
    std::vector<std::uint32_t> varAt_;    // level -> variable
    std::vector<std::uint32_t> roots_;    // the Problem's roots, in records
    Interaction interaction_;
    std::size_t fixedBytes_ = 0;  // what stays as it is from load to write
    std::size_t reserved_ = 0;    // held for the Result
};

// ---- node records ---------------------------------------------------------

// A new record: from the free list, or at the end, the records growing by
// an eighth when they are full (or to what the swap's check planned):
// growth moves pages rather than copying (Records).  Callers hold no
// reference into rec_ across it.
inline std::uint32_t Store::allocate() {
    ++live_;
    if (free_ != 0) {
        const std::uint32_t n = free_;
        free_ = rec_[n].next;
        --freeCount_;
        return n;
    }
    if (rec_.size() == rec_.capacity())
        growRecords(std::min(planned_ > rec_.size() ? planned_ : rec_.size() + rec_.size() / 8 + 64, kMaxRecords));
    rec_.push_back(Record{0, 0, 0, 0, kNoVar});
    return static_cast<std::uint32_t>(rec_.size() - 1);
}

// Cold and out of line, so that make(), which can call it, stays small
// enough to be inlined into the swap (measured: 0.88 of the time).
[[gnu::cold, gnu::noinline]] inline void Store::growRecords(std::size_t n) {
    const std::size_t held = rec_.bytes(), extra = rec_.growthBytes(n);
    budget_.take(extra);
    rec_.reserve(n);
    budget_.give(held + extra - rec_.bytes());
}

inline void Store::release(std::uint32_t n) {
    rec_[n].next = free_;
    rec_[n].var = kNoVar;
    free_ = n;
    ++freeCount_;
    --live_;
}

// Whether a swap may make n more nodes.  Without a limit they always may:
// the records grow if they must.  With one, the growth they could need
// must fit it (Records::growthBytes), and is planned:
// the tables grow during the swap only into what is left beside it.  The
// records grow when a node is made, not before, so that a worst case that
// does not come costs nothing.  Forced swaps retrace ones made before,
// which fitted: nothing to check.
inline bool Store::reserveFree(std::size_t n, bool forced) {
    planned_ = 0;
    pending_ = 0;
    const std::size_t room = freeCount_ + (rec_.capacity() - rec_.size());
    if (room >= n) return true;
    if (forced) return true;
    const std::size_t needed = rec_.size() + (n - freeCount_);
    if (needed > kMaxRecords) return false;
    if (budget_.max() == 0) return true;
    std::size_t want = std::min(std::max(needed, rec_.capacity() + rec_.capacity() / 8 + 64), kMaxRecords);
    if (!budget_.fits(rec_.growthBytes(want))) want = needed;
    if (!budget_.fits(rec_.growthBytes(want))) return false;
    planned_ = want;
    pending_ = rec_.growthBytes(want);
    return true;
}

// ---- unique tables --------------------------------------------------------

// Tables that fell below one node per slot halve, between two variables'
// sifts (the way back to a best position needs none of their room).
inline void Store::shrinkTables() {
    for (Table &t : tables_)
        if (t.slots.size() > 4 && t.count < t.slots.size()) resize(t, t.count / kLoad);
}

inline void Store::resize(Table &t, std::size_t slots) {
    unsigned bits = 2;
    while ((std::size_t{1} << bits) < slots) ++bits;
    Array<std::uint32_t> fresh(std::size_t{1} << bits, 0);
    budget_.take(bytesOf(fresh));
    const unsigned shift = 64 - bits;
    Record *r = rec_.data();
    for (std::uint32_t head : t.slots)
        for (std::uint32_t n = head; n != 0;) {
            const std::uint32_t next = r[n].next;
            std::uint32_t &slot = fresh[slotOf(r[n].lo, r[n].hi, shift)];
            r[n].next = slot;
            slot = n;
            n = next;
        }
    budget_.give(bytesOf(t.slots));
    t.slots.swap(fresh);
    t.shift = shift;
}

// Links n in.  A table with more nodes than slots doubles when the budget
// lets it; otherwise its chains just grow longer.
inline void Store::insert(Table &t, std::uint32_t n) {
    Record &r = rec_[n];
    std::uint32_t &slot = t.slots[slotOf(r.lo, r.hi, t.shift)];
    r.next = slot;
    slot = n;
    if (++t.count > kLoad * t.slots.size() && budget_.fits(2 * bytesOf(t.slots) + pending_))
        resize(t, 2 * t.slots.size());
}

inline void Store::unlink(Table &t, std::uint32_t n) {
    const Record &r = rec_[n];
    std::uint32_t *link = &t.slots[slotOf(r.lo, r.hi, t.shift)];
    while (*link != n) link = &rec_[*link].next;
    *link = r.next;
    --t.count;
}

// The node of var with else edge lo and then node h, or 0.
inline std::uint32_t Store::find(std::uint32_t var, std::uint32_t lo, std::uint32_t h) const {
    const Table &t = tables_[var];
    const Record *r = rec_.data();
    std::uint32_t n = t.slots[slotOf(lo, h, t.shift)];
    while (n != 0 && (r[n].lo != lo || r[n].hi != h)) n = r[n].next;
    return n;
}

// The node (var, lo, hi) for edges lo and hi below var, found or made, as
// an edge that holds one reference for the caller.
inline std::uint32_t Store::make(std::uint32_t var, std::uint32_t lo, std::uint32_t hi) {
    if (lo == hi) {
        ++rec_[lo >> 1].ref;
        return lo;
    }
    // Then edges are regular: a complemented one moves its mark to the result.
    const std::uint32_t mark = hi & 1u;
    lo ^= mark;
    const std::uint32_t h = hi >> 1;
    std::uint32_t n = find(var, lo, h);
    if (n == 0) {
        n = allocate();
        rec_[n] = Record{lo, h, 0, 0, var};
        ++rec_[lo >> 1].ref;
        ++rec_[h].ref;
        insert(tables_[var], n);
    }
    ++rec_[n].ref;
    return n << 1 | mark;
}

// The cofactors of edge e for y's two values.
inline void Store::cofactors(std::uint32_t e, std::uint32_t y, std::uint32_t &lo, std::uint32_t &hi) const {
    const Record &c = rec_[e >> 1];
    lo = hi = e;
    if (c.var != y) return;
    lo = c.lo ^ (e & 1u);
    hi = (c.hi << 1) ^ (e & 1u);
}

// ---- the swap -------------------------------------------------------------

// Takes out of x's table the nodes with a child of y (they become nodes of
// y) and returns them as a list through next.
inline std::uint32_t Store::detachDependents(std::uint32_t x, std::uint32_t y, std::uint32_t &count) {
    Table &t = tables_[x];
    Record *r = rec_.data();
    std::uint32_t list = 0;
    for (std::uint32_t &head : t.slots) {
        std::uint32_t *link = &head;
        while (*link != 0) {
            Record &f = r[*link];
            if (r[f.lo >> 1].var != y && r[f.hi].var != y) {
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

// Node n of x, which has a child of y, becomes the node of y of the same
// function: its children are the nodes of x for y's two values, found among
// x's nodes or made.  Its old children lose a parent.
inline void Store::rewrite(std::uint32_t n, std::uint32_t x, std::uint32_t y, std::uint32_t &dead) {
    const std::uint32_t e0 = rec_[n].lo, e1 = rec_[n].hi << 1;
    std::uint32_t e00 = 0, e01 = 0, e10 = 0, e11 = 0;
    cofactors(e0, y, e00, e01);
    cofactors(e1, y, e10, e11);
    const std::uint32_t hi = make(x, e01, e11);  // e11 is regular, so is hi
    const std::uint32_t lo = make(x, e00, e10);
    drop(e0 >> 1, dead);
    drop(e1 >> 1, dead);
    Record &f = rec_[n];
    f.lo = lo;
    f.hi = hi >> 1;
    f.var = y;
    insert(tables_[y], n);
}

// One edge fewer to n; a node left without one joins the list dead, linked
// through ref (nothing reads a dead node's count again: no node made in a
// swap points to a node of the upper two levels).
inline void Store::drop(std::uint32_t n, std::uint32_t &dead) {
    if (--rec_[n].ref == 0 && n != 0) {
        rec_[n].ref = dead;
        dead = n;
    }
}

// Frees the listed nodes.  Their children cannot die with them in a swap
// (the levels below keep their nodes), but a child that did would join the
// list all the same.
inline void Store::collect(std::uint32_t dead) {
    while (dead != 0) {
        const std::uint32_t n = dead;
        dead = rec_[n].ref;
        unlink(tables_[rec_[n].var], n);
        drop(rec_[n].lo >> 1, dead);
        drop(rec_[n].hi, dead);
        release(n);
    }
}

// Whether the rewrite of the listed nodes may go ahead.  Each makes at most
// two nodes of x; when that does not fit a limit, the pairs of children
// not yet among x's nodes are counted (a pair that two of them share counts
// twice: still a bound).
inline std::size_t Store::newNodesAtMost(std::uint32_t list, std::uint32_t x, std::uint32_t y) const {
    std::size_t count = 0;
    for (std::uint32_t n = list; n != 0; n = rec_[n].next) {
        std::uint32_t e00 = 0, e01 = 0, e10 = 0, e11 = 0;
        cofactors(rec_[n].lo, y, e00, e01);
        cofactors(rec_[n].hi << 1, y, e10, e11);
        for (const auto &[lo, hi] : {std::make_pair(e01, e11), std::make_pair(e00, e10)})
            if (lo != hi && find(x, lo ^ (hi & 1u), hi >> 1) == 0) ++count;
    }
    return count;
}

inline bool Store::roomFor(std::uint32_t list, std::uint32_t count, std::uint32_t x, std::uint32_t y, bool forced) {
    return reserveFree(2 * std::size_t{count}, forced) || reserveFree(newNodesAtMost(list, x, y), forced);
}

inline bool Store::swap(std::uint32_t level, bool forced) {
    const std::uint32_t x = varAt_[level], y = varAt_[level + 1];
    if (tables_[x].count != 0 && tables_[y].count != 0 && interaction_.test(x, y)) {
        std::uint32_t count = 0;
        std::uint32_t moving = detachDependents(x, y, count);
        if (count != 0 && !roomFor(moving, count, x, y, forced)) {
            while (moving != 0) {
                const std::uint32_t n = moving;
                moving = rec_[n].next;
                insert(tables_[x], n);
            }
            return false;
        }
        std::uint32_t dead = 0;
        while (moving != 0) {
            const std::uint32_t n = moving;
            moving = rec_[n].next;
            rewrite(n, x, y, dead);
        }
        collect(dead);
        planned_ = pending_ = 0;
    }
    std::swap(varAt_[level], varAt_[level + 1]);
    return true;
}

// ---- loading --------------------------------------------------------------

inline void Store::checkNode(const Problem &p, std::size_t i) const {
    const Node &n = p.nodes[i];
    auto fail = [i](const std::string &what) { invalid("node " + std::to_string(i) + ": " + what); };
    if (n.level >= static_cast<std::uint32_t>(p.levels))
        fail("level " + std::to_string(n.level) + " is not below levels (" + std::to_string(p.levels) + ")");
    if ((n.lo >> 1) >= i || n.hi >= i) fail("a child does not come before it");
    if (n.lo == n.hi << 1) fail("both children are the same edge (the input is not reduced)");
    auto below = [&](std::uint32_t c) { return c == 0 || p.nodes[c].level > n.level; };
    if (!below(n.lo >> 1) || !below(n.hi)) fail("a child's level is not below its own");
}

// map[i] becomes 1 for each node a root reaches, counted in perLevel;
// returns how many there are, the terminal excluded.  Checks every node.
inline std::size_t Store::markReachable(const Problem &p, std::vector<std::uint32_t> &map,
                                        std::vector<std::uint32_t> &perLevel) const {
    for (std::size_t k = 0; k < p.roots.size(); ++k) {
        if ((p.roots[k] >> 1) >= map.size())
            invalid("root " + std::to_string(k) + " names node " + std::to_string(p.roots[k] >> 1) +
                    ", past the last node");
        map[p.roots[k] >> 1] = 1;
    }
    std::size_t reached = 0;
    for (std::size_t i = p.nodes.size(); i-- > 1;) {
        checkNode(p, i);
        if (map[i] == 0) continue;
        ++reached;
        ++perLevel[p.nodes[i].level];
        map[p.nodes[i].lo >> 1] = 1;
        map[p.nodes[i].hi] = 1;
    }
    return reached;
}

// The reachable nodes into rec_, map[i] becoming node i's record, a
// level's nodes side by side and the bottom level first (children still
// come first): a swap then starts on two compact runs of records (measured:
// 0.70 to 0.97 of the time of the Problem's own numbering).  The counts
// are the parents' (the roots' come after buildInteraction).
inline void Store::copy(const Problem &p, std::vector<std::uint32_t> &map, std::vector<std::uint32_t> &next) {
    std::uint32_t at = 1;  // next[level]: its count, then its next record
    for (std::size_t level = next.size(); level-- > 0;) at += std::exchange(next[level], at);
    map[0] = 0;
    for (std::size_t i = 1; i < p.nodes.size(); ++i)
        if (map[i] != 0) map[i] = next[p.nodes[i].level]++;
    rec_.resize(at, Record{0, 0, 0, 0, kNoVar});
    for (std::size_t i = 1; i < p.nodes.size(); ++i) {
        if (map[i] == 0) continue;
        const Node &n = p.nodes[i];
        const std::uint32_t lo = map[n.lo >> 1] << 1 | (n.lo & 1u), hi = map[n.hi];
        ++rec_[lo >> 1].ref;
        ++rec_[hi].ref;
        rec_[map[i]] = Record{lo, hi, 0, 0, n.level};
    }
    live_ = rec_.size() - 1;
    roots_.reserve(p.roots.size());
    for (std::uint32_t e : p.roots) roots_.push_back(map[e >> 1] << 1 | (e & 1u));
}

// Tables sized for count nodes, as index() makes them.
inline std::size_t tableBytesFor(std::size_t count) {
    std::size_t slots = 4;
    while (slots < count / kLoad) slots *= 2;
    return allocationBytes(slots * sizeof(std::uint32_t));
}

// How many records to start with: the copy's, and room for the first swaps
// (a quarter more).  Under a limit, as much room as it leaves, up to half
// more: room taken now costs its records, room grown later the old block
// and the new one at once.
inline std::size_t Store::recordsWithin(std::size_t reached, std::size_t tables) const {
    const std::size_t least = reached + 1;
    std::size_t most = least + std::min((budget_.max() == 0 ? reached / 4 : reached / 2) + 64, kMaxRecords - least);
    while (most > least && !budget_.fits(rec_.growthBytes(most) + tables))
        most = std::max(least, most - (most - least + 1) / 2);
    return most;
}

inline void Store::load(const Problem &p) {
    const std::size_t given = std::max<std::size_t>(p.nodes.size(), 1);
    if (given > kMaxRecords) invalid("more than 2^31 - 1 nodes");
    const auto vars = static_cast<std::size_t>(p.levels);
    std::vector<std::uint32_t> map(given, 0), perLevel(vars, 0);
    budget_.take(bytesOf(map));
    const std::size_t reached = markReachable(p, map, perLevel);
    // The copy, its tables and the result must fit.
    reserved_ = (reached + 1) * sizeof(Node) + p.roots.size() * sizeof(std::uint32_t) + vars * sizeof(int);
    // Per variable: a table's header, the level's variable, and the
    // sifter's arrays (kSifterBytes); the roots.
    fixedBytes_ = vars * (sizeof(Table) + sizeof(std::uint32_t) + kSifterBytes) +
                  p.roots.size() * sizeof(std::uint32_t);
    std::size_t tables = 0;
    for (std::uint32_t count : perLevel) tables += tableBytesFor(count);
    const std::size_t least = allocationBytes((reached + 1) * sizeof(Record)) + tables + fixedBytes_ + reserved_;
    if (!budget_.fits(least))
        throw memory_limit_error("vorna: sift: the diagrams' copy needs " + std::to_string(least + bytesOf(map)) +
                                 " bytes, more than the limit of " + std::to_string(budget_.max()));
    budget_.take(fixedBytes_ + reserved_);
    growRecords(recordsWithin(reached, tables));
    copy(p, map, perLevel);
    budget_.give(bytesOf(map));
    std::vector<std::uint32_t>().swap(map);
    tables_.resize(vars);
    varAt_.resize(vars);
    for (std::uint32_t v = 0; v < vars; ++v) varAt_[v] = v;
    buildInteraction();
    for (std::uint32_t e : roots_) ++rec_[e >> 1].ref;
    index();
}

// Fills the tables; two equal nodes make the Problem invalid.
inline void Store::index() {
    std::vector<std::uint32_t> counts(tables_.size(), 0);
    for (std::size_t i = 1; i < rec_.size(); ++i) ++counts[rec_[i].var];
    for (std::size_t v = 0; v < tables_.size(); ++v) resize(tables_[v], counts[v] / kLoad);
    Record *r = rec_.data();
    for (std::uint32_t n = 1; n < rec_.size(); ++n) {
        Table &t = tables_[r[n].var];
        std::uint32_t &slot = t.slots[slotOf(r[n].lo, r[n].hi, t.shift)];
        for (std::uint32_t m = slot; m != 0; m = r[m].next)
            if (r[m].lo == r[n].lo && r[m].hi == r[n].hi)
                invalid("two nodes of level " + std::to_string(r[n].var) + " are equal (the input is not canonical)");
        r[n].next = slot;
        slot = n;
        ++t.count;
    }
}

// The variables of root's diagram, into vars and the bit set support.  The
// walk goes depth first, a frame per level, and stamps the nodes it enters
// through next, which the tables do not use yet; it gives up (false) once
// work runs out.
inline bool Store::addSupport(std::uint32_t root, std::vector<std::uint32_t> &vars,
                              std::vector<std::uint64_t> &support, std::size_t &work) {
    const std::uint32_t stamp = root;  // no earlier walk started here
    struct Frame {
        std::uint32_t node, step;
    };
    std::vector<Frame> stack{{root, 0}};
    rec_[root].next = stamp;
    while (!stack.empty()) {
        Frame &f = stack.back();
        const Record &n = rec_[f.node];
        if (f.step == 0) {
            if (work-- == 0) return false;
            if ((support[n.var / 64] >> (n.var % 64) & 1u) == 0) vars.push_back(n.var);
            support[n.var / 64] |= std::uint64_t{1} << (n.var % 64);
        }
        if (f.step == 2) {
            stack.pop_back();
            continue;
        }
        const std::uint32_t c = f.step++ == 0 ? n.lo >> 1 : n.hi;
        if (c != 0 && rec_[c].next != stamp) {
            rec_[c].next = stamp;
            stack.push_back(Frame{c, 0});
        }
    }
    return true;
}

// Only the roots that are no node's child need a walk (a child's support
// lies within its parent's); the matrix is built when it takes no more room
// than the node records (or 1 MiB) and the walks stay within 64 visits per
// node.
inline void Store::buildInteraction() {
    const std::size_t vars = tables_.size();
    const std::size_t bytes = vars * ((vars + 63) / 64) * sizeof(std::uint64_t);
    if (vars < 2 || bytes > std::max(rec_.bytes(), std::size_t{1} << 20)) return;
    interaction_.allocate(vars, budget_);
    if (!interaction_.built()) return;
    std::vector<std::uint64_t> support(interaction_.words(), 0);
    std::vector<std::uint32_t> inSupport;
    std::size_t work = 64 * rec_.size() + (std::size_t{1} << 20);
    for (std::uint32_t e : roots_) {
        const std::uint32_t n = e >> 1;
        if (n == 0 || rec_[n].ref != 0 || rec_[n].next != 0) continue;  // a child, or walked already
        if (!addSupport(n, inSupport, support, work)) {
            interaction_.release(budget_);
            break;
        }
        interaction_.add(inSupport, support);
        for (std::uint32_t v : inSupport) support[v / 64] = 0;
        inSupport.clear();
    }
    for (std::size_t n = 0; n < rec_.size(); ++n) rec_[n].next = 0;
}

// ---- the result -----------------------------------------------------------

// Each variable's chains become one list (heads by variable), and the
// tables go, to make room for the result.
inline std::vector<std::uint32_t> Store::levelLists() {
    std::vector<std::uint32_t> lists(tables_.size(), 0);
    for (std::size_t v = 0; v < tables_.size(); ++v) {
        for (std::uint32_t head : tables_[v].slots)
            for (std::uint32_t n = head; n != 0;) {
                const std::uint32_t next = rec_[n].next;
                rec_[n].next = lists[v];
                lists[v] = n;
                n = next;
            }
        budget_.give(bytesOf(tables_[v].slots));
        Array<std::uint32_t>().swap(tables_[v].slots);
    }
    return lists;
}

// The bottom level first, so that children come before parents; ref
// becomes each record's new number.
inline void Store::write(Result &r) {
    const std::vector<std::uint32_t> lists = levelLists();
    budget_.give(reserved_);
    reserved_ = 0;
    r.order.assign(varAt_.begin(), varAt_.end());
    r.nodes.reserve(live_ + 1);
    r.roots.reserve(roots_.size());
    const std::size_t resultBytes = bytesOf(r.order) + bytesOf(r.nodes) + bytesOf(r.roots);
    budget_.take(resultBytes);
    r.nodes.push_back(Node{vars(), 0, 0});
    rec_[0].ref = 0;
    for (std::uint32_t level = vars(); level-- > 0;)
        for (std::uint32_t n = lists[varAt_[level]]; n != 0; n = rec_[n].next) {
            const Record &c = rec_[n];
            r.nodes.push_back(Node{level, rec_[c.lo >> 1].ref << 1 | (c.lo & 1u), rec_[c.hi].ref});
            rec_[n].ref = static_cast<std::uint32_t>(r.nodes.size() - 1);
        }
    for (std::uint32_t e : roots_) r.roots.push_back(rec_[e >> 1].ref << 1 | (e & 1u));
    budget_.give(resultBytes);  // the Result is the caller's now; peak() has counted it
}

// ---------------------------------------------------------------------------
// Sifting
// ---------------------------------------------------------------------------

class Sifter {
public:
    Sifter(Store &s, const Problem &p, const Limits &limits, Clock::time_point start);
    void run();
    long swaps() const { return swaps_; }
    bool stopped() const { return stopped_; }

private:
    struct Block {
        std::uint32_t first, size;  // the variables first .. first + size - 1, in this order
    };
    // The block being sifted: where it is, where it was best, how far it
    // has been each way, and the sum behind the lower bound of its leg.
    struct Walk {
        std::uint32_t id = 0, nodesMin = 0;
        std::size_t pos = 0, best = 0, lowest = 0, highest = 0, bestSize = 0;
        std::uint32_t bestStart = 0;
        Clock::time_point lastAtBest;
        long long shrinkable = 0;
    };

    std::size_t nodesOf(std::uint32_t id) const;
    bool interacts(std::uint32_t var) const;
    long long shrinkableOf(std::uint32_t id) const;
    void startLeg(Walk &w, bool down);
    bool allowed(const Walk &w, bool down) const;
    bool exchange(std::size_t pos, bool down, bool forced);
    bool step(Walk &w, bool down, bool forced);
    bool leg(Walk &w, bool down);
    void siftBlock(std::uint32_t id);
    void pass();

    Store &s_;
    const Limits &limits_;
    Clock::time_point start_;
    std::vector<Block> blocks_;          // by id
    std::vector<std::uint32_t> at_;      // block position -> id
    std::vector<std::size_t> posOf_;     // id -> block position
    std::vector<std::uint32_t> startOf_; // block position -> its first level
    std::vector<std::uint64_t> mask_;    // the variables the sifted block interacts with (empty: all)
    long swaps_ = 0;
    bool stopped_ = false;  // a limit cut the search short
    bool ended_ = false;    // the limit on swaps or time: no more moves
};

inline Sifter::Sifter(Store &s, const Problem &p, const Limits &limits, Clock::time_point start)
    : s_(s), limits_(limits), start_(start) {
    for (std::uint32_t v = 0; v < s.vars(); ++v) {
        if (v == 0 || p.group.empty() || p.group[v] != p.group[v - 1]) {
            blocks_.push_back(Block{v, 0});
            at_.push_back(static_cast<std::uint32_t>(at_.size()));
            posOf_.push_back(posOf_.size());
            startOf_.push_back(v);
        }
        ++blocks_.back().size;
    }
    if (s.interaction().built()) mask_.assign(s.interaction().words(), 0);
}

inline std::size_t Sifter::nodesOf(std::uint32_t id) const {
    std::size_t n = 0;
    for (std::uint32_t k = 0; k < blocks_[id].size; ++k) n += s_.count(blocks_[id].first + k);
    return n;
}

inline bool Sifter::interacts(std::uint32_t var) const {
    return mask_.empty() || ((mask_[var / 64] >> (var % 64)) & 1u) != 0;
}

// What block id's variables could lose as the sifted block passes them: all
// of their nodes but one each, for the variables it interacts with; none for
// the others (their nodes do not change, and a variable of the support keeps
// a node wherever it is).
inline long long Sifter::shrinkableOf(std::uint32_t id) const {
    long long n = 0;
    for (std::uint32_t k = 0; k < blocks_[id].size; ++k) {
        const std::uint32_t v = blocks_[id].first + k, c = s_.count(v);
        if (c != 0 && interacts(v)) n += c - 1;
    }
    return n;
}

inline void Sifter::startLeg(Walk &w, bool down) {
    w.shrinkable = 0;
    if (down)
        for (std::size_t k = w.pos + 1; k < at_.size(); ++k) w.shrinkable += shrinkableOf(at_[k]);
    else
        for (std::size_t k = 0; k < w.pos; ++k) w.shrinkable += shrinkableOf(at_[k]);
}

// The limits on swaps and time, for one more move.
inline bool Sifter::allowed(const Walk &w, bool down) const {
    const std::uint32_t a = blocks_[w.id].size;
    const std::uint32_t b = blocks_[at_[down ? w.pos + 1 : w.pos - 1]].size;
    if (limits_.max_swaps > 0) {
        const std::uint32_t start = startOf_[w.pos], after = down ? start + b : start - b;
        const std::uint32_t back = after > w.bestStart ? after - w.bestStart : w.bestStart - after;
        if (swaps_ + static_cast<long>(a) * b + static_cast<long>(a) * back > limits_.max_swaps) return false;
    }
    if (limits_.max_seconds > 0) {
        const Clock::time_point now = Clock::now();
        const double used = std::chrono::duration<double>(now - start_).count();
        const double back = std::chrono::duration<double>(now - w.lastAtBest).count();
        if (used + back >= limits_.max_seconds) return false;
    }
    return true;
}

// Moves the block at pos one block down (or up), its variables one by one
// through the neighbour's levels: down, its last variable first; up, its
// first.  Either order undoes the other swap for swap, so that a way back
// retraces the way out.  A swap that does not fit undoes the others.
inline bool Sifter::exchange(std::size_t pos, bool down, bool forced) {
    const std::size_t other = down ? pos + 1 : pos - 1;
    const std::uint32_t a = blocks_[at_[pos]].size, b = blocks_[at_[other]].size, s = startOf_[pos];
    // Swap i of the a * b: variable j of the block, past level t of the other.
    auto level = [&](std::uint32_t i) {
        const std::uint32_t j = i / b, t = i % b;
        return down ? s + (a - 1 - j) + t : s + j - 1 - t;
    };
    for (std::uint32_t i = 0; i < a * b; ++i) {
        if (s_.swap(level(i), forced)) {
            ++swaps_;
            continue;
        }
        while (i-- > 0) {
            (void)s_.swap(level(i), true);
            ++swaps_;
        }
        return false;
    }
    std::swap(at_[pos], at_[other]);
    posOf_[at_[pos]] = pos;
    posOf_[at_[other]] = other;
    const std::size_t top = std::min(pos, other);
    startOf_[top + 1] = startOf_[top] + blocks_[at_[top]].size;
    return true;
}

inline bool Sifter::step(Walk &w, bool down, bool forced) {
    w.shrinkable -= shrinkableOf(at_[down ? w.pos + 1 : w.pos - 1]);
    if (!exchange(w.pos, down, forced)) return false;
    w.pos = down ? w.pos + 1 : w.pos - 1;
    w.lowest = std::min(w.lowest, w.pos);
    w.highest = std::max(w.highest, w.pos);
    return true;
}

// Moves the block as far as it can go one way.  On ground not yet seen it
// stops when even the lower bound (the size, less what the variables ahead
// and the block itself could lose) is no better than the best, when the
// size passes the growth allowed, and when a move would not fit the memory
// limit; false when the limit on swaps or time ends the call.
inline bool Sifter::leg(Walk &w, bool down) {
    startLeg(w, down);
    while (down ? w.pos + 1 < at_.size() : w.pos > 0) {
        const bool fresh = down ? w.pos >= w.highest : w.pos <= w.lowest;
        const long long ownNow = static_cast<long long>(nodesOf(w.id)) - w.nodesMin;
        if (fresh && static_cast<long long>(s_.live()) - ownNow - w.shrinkable >= static_cast<long long>(w.bestSize))
            return true;
        if (!allowed(w, down)) {
            stopped_ = ended_ = true;
            return false;
        }
        if (!step(w, down, false)) {  // over the memory limit: this way ends here
            stopped_ = true;
            return true;
        }
        const std::size_t size = s_.live();
        if (size < w.bestSize) {
            w.bestSize = size;
            w.best = w.pos;
            w.bestStart = startOf_[w.pos];
        }
        if (w.pos == w.best) w.lastAtBest = Clock::now();
        if (fresh && static_cast<double>(size) > limits_.max_growth * static_cast<double>(w.bestSize)) return true;
    }
    return true;
}

inline void Sifter::siftBlock(std::uint32_t id) {
    Walk w;
    w.id = id;
    w.pos = w.best = w.lowest = w.highest = posOf_[id];
    w.bestSize = s_.live();
    w.bestStart = startOf_[w.pos];
    w.lastAtBest = Clock::now();
    const Block &b = blocks_[id];
    std::fill(mask_.begin(), mask_.end(), 0);
    for (std::uint32_t k = 0; k < b.size; ++k) {
        if (s_.count(b.first + k) != 0) ++w.nodesMin;
        for (std::size_t i = 0; i < mask_.size(); ++i) mask_[i] |= s_.interaction().row(b.first + k)[i];
    }
    // Toward the nearer end first.
    const bool down = at_.size() - 1 - w.pos < w.pos;
    if (leg(w, down)) (void)leg(w, !down);
    while (w.pos != w.best) (void)step(w, w.pos < w.best, true);
    s_.shrinkTables();
}

inline void Sifter::pass() {
    std::vector<std::pair<std::size_t, std::uint32_t>> units;
    for (std::uint32_t id = 0; id < blocks_.size(); ++id)
        if (const std::size_t n = nodesOf(id); n != 0) units.emplace_back(n, id);
    std::stable_sort(units.begin(), units.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (const auto &unit : units) {
        siftBlock(unit.second);
        if (ended_) return;
    }
}

inline void Sifter::run() {
    if (at_.size() < 2) return;
    for (;;) {
        const std::size_t before = s_.live();
        pass();
        if (!limits_.converge || ended_ || s_.live() >= before) return;
    }
}

// ---------------------------------------------------------------------------
// The entry point
// ---------------------------------------------------------------------------

inline void checkLimits(const Limits &l) {
    if (!(l.max_growth >= 1)) invalid("max_growth must be at least 1");
    if (l.max_swaps < 0) invalid("max_swaps must not be negative");
    if (!(l.max_seconds >= 0)) invalid("max_seconds must not be negative");
}

inline void checkGroups(const Problem &p) {
    if (p.levels < 0) invalid("levels must not be negative");
    if (p.group.empty()) return;
    if (p.group.size() != static_cast<std::size_t>(p.levels))
        invalid("group has " + std::to_string(p.group.size()) + " entries for " + std::to_string(p.levels) +
                " levels");
    std::vector<int> firsts;  // each group's id, once per run of positions
    for (std::size_t q = 0; q < p.group.size(); ++q)
        if (q == 0 || p.group[q] != p.group[q - 1]) firsts.push_back(p.group[q]);
    std::sort(firsts.begin(), firsts.end());
    const auto twice = std::adjacent_find(firsts.begin(), firsts.end());
    if (twice != firsts.end()) invalid("the positions of group " + std::to_string(*twice) + " are not contiguous");
}

inline Result sift(const Problem &p, const Limits &limits) {
    const Clock::time_point start = Clock::now();
    checkLimits(limits);
    checkGroups(p);
    Budget budget(limits.max_bytes);
    Result r;
    {
        Store s(budget);
        s.load(p);
        r.nodes_before = p.roots.empty() ? 0 : s.live() + 1;
        Sifter sifter(s, p, limits, start);
        sifter.run();
        s.write(r);
        r.swaps = sifter.swaps();
        r.stopped = sifter.stopped();
    }
    r.nodes_after = p.roots.empty() ? 0 : r.nodes.size();
    r.peak_bytes = budget.peak();
    r.seconds = secondsSince(start);
    return r;
}

}  // namespace vorna::detail::sift

#endif  // VORNA_SIFT_HPP
