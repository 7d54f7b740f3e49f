// The invariant checker: walks the library's global records and reports the
// first broken rule of the unique table, node storage, the generations and
// the computed tables.  Test code only; nothing here is exported.
//
// Use it whenever no selection is active (a selected node counts as a
// fault):
//
//     ASSERT_EQ(vorna_test::checkInvariants(), "");
//
// What it checks, in this order:
//  - the terminal node, the constant edges and slot 0 / slot size;
//  - every chain of the unique table: each node hashes to its own chain
//    (hash computed here), the head's prev is the slot before the chain's
//    slot, prev/next agree, v descends along the chain, no cycles;
//  - num equals the nodes on chains plus the terminal node, and max >= num;
//  - the free list holds exactly generated - num + 1 records, none of them
//    on a chain; chain nodes and free records together fill every block
//    from its first record on, without gaps;
//  - the creation list runs from vornaFirstNewNode through vornaFreshNodes
//    to vornaNewNodes over nodes in use, every node behind the boundary is
//    current or fortified, and every node in use that is not fortified is on
//    it;
//  - no stamp is negative (selected) or above vornaCount;
//  - the variable table: entry 0 and each variable's own fortified node
//    (the newest entry may lack its node: a collection run while that node
//    is made sees it so);
//  - for every live node: then edge uncomplemented, the two successors
//    different, no other live node with the same variable and successors,
//    successors in use and live (fortified below fortified), successors'
//    variables ordered after its own;
//  - numf equals the fortified nodes in use, the terminal included;
//  - every valid entry of the ITE and EAx caches refers only to nodes in use
//    and, when afterCollection is set, only to live nodes.
//
// Stale nodes are exempt from the per-node rules: a stale boundary node may
// outlive stale successors that the same collection reclaimed.
//
// afterCollection: set it when a collection has run since the last
// Vorna_IncCounter (or the check runs inside a cache cleaner registered with
// Vorna_AddCache); only then must every valid cache entry be live.
#ifndef VORNA_TESTS_INVARIANTS_H
#define VORNA_TESTS_INVARIANTS_H

#include <string>

namespace vorna_test {

// Empty when every invariant holds, else a message naming the first
// violation and the record it was found on.
std::string checkInvariants(bool afterCollection = false);

}  // namespace vorna_test

#endif
