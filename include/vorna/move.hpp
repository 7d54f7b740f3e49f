// vorna/move.hpp - writing the live diagrams down compactly and building
// them again: what a move to other sizes, a new order and a reordering
// share.  Part of vorna.hpp; include that instead.
//
// A snapshot numbers every node the edges given to it reach, children
// before parents, without recursion, and keeps {variable, else, then} per
// node: 12 bytes a node, against 72 for a record of the library.  While it
// is taken, a visited node's count holds the bitwise complement of its
// number (it looks selected), so it costs no memory of its own; the library
// is ended right after, so nothing has to be given back.
#ifndef VORNA_MOVE_HPP
#define VORNA_MOVE_HPP

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vorna.h"
#include "vorna/cache.hpp"
#include "vorna/detail.hpp"

namespace vorna {
namespace detail {

// A node written down: its variable's index (the top bit set when the node
// was fortified), its else child as (number << 1 | mark) and its then
// child's number; number 0 is the terminal.
struct Record {
    std::uint32_t v, lo, hi;
};
constexpr std::uint32_t kFortified = 0x80000000u;
// References that are no node's: an edge the snapshot does not hold, and
// the empty key of a cache entry.
constexpr std::uint32_t kNoRef = 0xFFFFFFFFu;
constexpr std::uint32_t kEmptyRef = 0xFFFFFFFEu;

class Snapshot {
public:
    // Room for every node in existence, and a stack as deep as the order:
    // no allocation happens once the first count has changed.
    Snapshot() {
        records_.reserve(static_cast<std::size_t>(vornaNodeTable.num) + 1);
        records_.push_back(Record{0, 0, 0});
        stack_.reserve(static_cast<std::size_t>(vornaVariableTable.size) + 2);
    }

    // Writes down the diagram of e (what is not written yet) and returns
    // e's reference, (number << 1 | mark).
    std::uint32_t add(Vorna_Edge e) {
        Vorna_Node *const one = terminal();
        if (pending(e.node, one)) walk(e.node, one);
        return ref(e.node, one) << 1 | (e.mark != 0 ? 1u : 0u);
    }
    // The reference of e when its node is written down, else kNoRef.
    std::uint32_t find(Vorna_Edge e) const {
        Vorna_Node *const one = terminal();
        if (e.node != one && e.node->count >= 0) return kNoRef;
        return ref(e.node, one) << 1 | (e.mark != 0 ? 1u : 0u);
    }

    const std::vector<Record> &records() const { return records_; }
    std::size_t size() const { return records_.size(); }
    static std::size_t bytesPerNode() { return sizeof(Record) + sizeof(std::uintptr_t); }

private:
    struct Frame {
        Vorna_Node *n;
        int step;
    };
    static bool pending(const Vorna_Node *n, const Vorna_Node *one) { return n != one && n->count >= 0; }
    static std::uint32_t ref(const Vorna_Node *n, const Vorna_Node *one) {
        return n == one ? 0u : static_cast<std::uint32_t>(~n->count);
    }

    void walk(Vorna_Node *root, Vorna_Node *one) {
        stack_.push_back(Frame{root, 0});
        while (!stack_.empty()) {
            Frame &top = stack_.back();
            Vorna_Node *n = top.n;
            if (top.step == 0) {
                top.step = 1;
                if (pending(n->f.node, one)) stack_.push_back(Frame{n->f.node, 0});
                continue;
            }
            if (top.step == 1) {
                top.step = 2;
                if (pending(n->t.node, one)) stack_.push_back(Frame{n->t.node, 0});
                continue;
            }
            stack_.pop_back();
            const std::uint32_t number = static_cast<std::uint32_t>(records_.size());
            records_.push_back(Record{static_cast<std::uint32_t>(n->v) | (n->count == 0 ? kFortified : 0u),
                                      ref(n->f.node, one) << 1 | n->f.mark, ref(n->t.node, one)});
            n->count = static_cast<int>(~number);
        }
    }

    std::vector<Record> records_;
    std::vector<Frame> stack_;
};

// The operation cache's entries by reference, across a move.
struct CachedRefs {
    std::uint32_t op, aux;
    std::uint32_t a, b, c, r;
};

// The entries whose every edge the snapshot holds, into out (reserved by
// the caller for every valid entry, before the snapshot began); with
// addAll, their diagrams are written down first (the results of an
// abandoned operation, kept through the move so that its new start finds
// them).
inline void cacheRefs(const OpCache &cache, Snapshot &snap, bool addAll, std::vector<CachedRefs> &out) {
    auto refOf = [&](std::uintptr_t k) -> std::uint32_t {
        if (k == 0) return kEmptyRef;
        const Vorna_Edge e = edgeOfKey(k);
        return addAll ? snap.add(e) : snap.find(e);
    };
    cache.forEach([&](const OpCache::Entry &e) {
        const CachedRefs c{e.op, e.aux, refOf(e.a), refOf(e.b), refOf(e.c), refOf(e.r)};
        if (c.a != kNoRef && c.b != kNoRef && c.c != kNoRef && c.r != kNoRef) out.push_back(c);
    });
}

// Puts the entries back under the nodes' new keys.
inline void restoreCache(OpCache &cache, const std::vector<CachedRefs> &refs,
                         const std::vector<std::uintptr_t> &rebuilt) {
    auto keyOf = [&](std::uint32_t ref) -> std::uintptr_t {
        if (ref == kEmptyRef) return 0;
        return edgeKey(transferMark(edgeOfKey(rebuilt[ref >> 1]), static_cast<unsigned char>(ref & 1u)));
    };
    for (const CachedRefs &c : refs) {
        OpCache::Entry e;
        e.op = c.op;
        e.aux = c.aux;
        e.a = keyOf(c.a);
        e.b = keyOf(c.b);
        e.c = keyOf(c.c);
        e.r = keyOf(c.r);
        cache.store(e);
    }
}

// Before a rebuild: the next n free records are handed out in descending
// address order, so that the rebuilt diagrams lie root first (a parent, made
// after its children, below them).  The library's chain hash adds the two
// children's addresses: a rebuild that laid the nodes out children first
// had every later recursion over them meet them in falling order while it
// made its own nodes in rising order, and the nodes over one old and one new
// child then shared one sum, and one chain (a 20-bit adder put 32,770 nodes
// into one).  Both rising, the sums rise.  The library threads a fresh
// block's records on its free list in rising order, and reads the list
// through the exported head and the records' list links, as here.
inline void reverseFreeRecords(std::size_t n) {
    Vorna_Node *first = vornaFreeNodes, *prev = nullptr, *cur = vornaFreeNodes;
    for (std::size_t k = 0; cur != nullptr && k < n; ++k) {
        Vorna_Node *const next = cur->list;
        cur->list = prev;
        prev = cur;
        cur = next;
    }
    if (first == nullptr) return;
    first->list = cur;
    vornaFreeNodes = prev;
}

// The same order: every node is made directly, children first.  rebuilt[i]
// is the key of record i's new node.
inline void rebuildInOrder(const std::vector<Record> &records, std::vector<std::uintptr_t> &rebuilt) {
    reverseFreeRecords(records.size());
    rebuilt[0] = edgeKey(vorna_termTrue);
    for (std::size_t i = 1; i < records.size(); ++i) {
        const Record &r = records[i];
        const Vorna_Edge lo = transferMark(edgeOfKey(rebuilt[r.lo >> 1]), static_cast<unsigned char>(r.lo & 1u));
        const Vorna_Edge hi = edgeOfKey(rebuilt[r.hi]);
        const Vorna_Edge e = Vorna_FoaNode(static_cast<int>(r.v & ~kFortified), lo, hi);
        if (r.v & kFortified) Vorna_Fortify(e);
        rebuilt[i] = edgeKey(e);
    }
}

}  // namespace detail
}  // namespace vorna

#endif  // VORNA_MOVE_HPP
