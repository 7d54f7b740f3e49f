// Private helpers shared by the library's sources (and by white-box tests).
// Nothing here is exported: the library is built with hidden visibility and
// a version script that names the interface.
#ifndef VORNA_INTERNAL_H
#define VORNA_INTERNAL_H

#include "vorna.h"

#include <cstddef>
#include <cstdint>

namespace vorna_detail {

// ---- edges and nodes ------------------------------------------------------

inline Vorna_Edge makeEdge(Vorna_Node *node, unsigned char mark) {
    Vorna_Edge e;
    e.node = node;
    e.mark = mark;
    return e;
}

inline bool sameEdge(Vorna_Edge a, Vorna_Edge b) {
    return a.node == b.node && a.mark == b.mark;
}

inline Vorna_Edge negate(Vorna_Edge e) {
    return makeEdge(e.node, e.mark == 0 ? 1 : 0);
}

inline Vorna_Edge transferMark(Vorna_Edge e, unsigned char mark) {
    return makeEdge(e.node, e.mark != mark ? 1 : 0);
}

// Live: fortified (0) or stamped with the current generation.
inline bool isLive(const Vorna_Node *n) {
    return n->count == 0 || n->count == vornaCount;
}

inline bool isSelected(const Vorna_Node *n) { return n->count < 0; }

inline void selectNode(Vorna_Node *n) {
    if (n->count >= 0) n->count = ~n->count;
}

inline void deselectNode(Vorna_Node *n) {
    if (n->count < 0) n->count = ~n->count;
}

// Counters are 32-bit by interface; unsigned arithmetic makes their wrap
// past INT_MAX defined.
inline void bump(int &counter) {
    counter = static_cast<int>(static_cast<unsigned>(counter) + 1u);
}

inline void addTo(int &counter, int amount) {
    counter = static_cast<int>(static_cast<unsigned>(counter) +
                               static_cast<unsigned>(amount));
}

// ---- unique table ---------------------------------------------------------

// Chain of a node: the sum of both successor addresses and the variable, as
// pointer-wide unsigned integers, modulo the table size; 0 maps to chain 1
// because slot 0 has no slot before it to serve as its pseudo-record.  A
// fixed fact: docs/internals.md lists what changes with it.
inline int chainIndex(int v, const Vorna_Node *pf, const Vorna_Node *pt,
                      int size) {
    uintptr_t sum = reinterpret_cast<uintptr_t>(pf) +
                    reinterpret_cast<uintptr_t>(pt) +
                    static_cast<uintptr_t>(static_cast<intptr_t>(v));
    uintptr_t h = sum % static_cast<uintptr_t>(static_cast<unsigned>(size));
    return h == 0 ? 1 : static_cast<int>(h);
}

// The `next` field of a record, reached by address arithmetic so that it
// works for real nodes and for a chain head's pseudo-record alike: the
// pseudo-record of chain h is slot h - 1, and its `next` field is slot h.
inline Vorna_Node **nextLink(Vorna_Node *record) {
    // SAFETY: record is either a real node or &table[h - 1]; in both cases
    // the pointer-sized word at offset 8 is a Vorna_Node * object.
    return reinterpret_cast<Vorna_Node **>(reinterpret_cast<char *>(record) +
                                           offsetof(Vorna_Node, next));
}

// The pseudo-record that heads chain h: slot h - 1 viewed as a node record.
inline Vorna_Node *chainHead(Vorna_Node **table, int h) {
    // SAFETY: only the `next` field of this view is ever touched, through
    // nextLink, and that field is slot h itself.
    return reinterpret_cast<Vorna_Node *>(&table[h - 1]);
}

// ---- ITE cache ------------------------------------------------------------

// Folds a node address to the 32-bit operand of the slot formula; lookup and
// store both go through here.  The reduction is a fixed fact of the library:
// docs/reference.md (section 16) defines it and says why, docs/performance.md
// has the measurements that chose it, and docs/internals.md lists every place
// that changes with it.
inline uint32_t iteOperand(const Vorna_Node *n) {
    const uint64_t a = reinterpret_cast<uintptr_t>(n);
    return static_cast<uint32_t>(a + (((a >> 10) * 0x9E3779B97F4A7C15ull) >> 32));
}

inline uint32_t iteSlot(const Vorna_Node *f, const Vorna_Node *g,
                        const Vorna_Node *h, int size) {
    uint32_t key = (iteOperand(f) << 16) + (iteOperand(g) << 8) + iteOperand(h);
    return key % static_cast<uint32_t>(size);
}

}  // namespace vorna_detail

#endif  // VORNA_INTERNAL_H
