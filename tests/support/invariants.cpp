/*
 * Checks the library's global records for consistency and stops at the first broken rule.
 * Checker::run() strings the checks together so that later ones can lean on what earlier ones
 * proved: the terminal node and the tables come first, then the chain walk gathers the nodes in
 * use, and the checks of lists, blocks, variables and caches look nodes up in that set. The
 * vectors and sets in Scratch carry results from check to check and keep their capacity between
 * calls. The library's records are only read, so a check leaves them as they were.
 */
#include "invariants.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <vector>

#include "vorna.h"

namespace vorna_test {
namespace {

// Prints the address alone and does not read the record, so it also serves for null and for a
// pointer not yet known to be a node in use.
std::string describe(const Vorna_Node *n) {
    std::ostringstream s;
    s << "node " << static_cast<const void *>(n);
    return s.str();
}

// Reads the record, so n must point to one. The casts to int make the one-byte marks print as
// numbers.
std::string describeFields(const Vorna_Node *n) {
    std::ostringstream s;
    s << describe(n) << " (v " << n->v << ", count " << n->count << ", else "
      << static_cast<const void *>(n->f.node) << "/" << int(n->f.mark) << ", then "
      << static_cast<const void *>(n->t.node) << "/" << int(n->t.mark) << ")";
    return s.str();
}

// The chain a node belongs in, computed here rather than taken from the
// library: successor addresses plus v as pointer-wide unsigned integers,
// modulo the table size, with 0 moved to 1 (docs/internals.md lists every
// place that states the hash).
int expectedChain(const Vorna_Node *n, int size) {
    // The marks take no part, so two nodes that differ only in the mark of their else edge belong
    // in the same chain. The unsigned sum may wrap around.
    std::uintptr_t sum = reinterpret_cast<std::uintptr_t>(n->f.node) +
                         reinterpret_cast<std::uintptr_t>(n->t.node) +
                         static_cast<std::uintptr_t>(static_cast<std::intptr_t>(n->v));
    // With size 7, a sum of 30 gives chain 2, while a sum of 28 gives 0 and so chain 1. The size
    // must not be zero; globals() has required at least 2 by the time this runs.
    std::uintptr_t h = sum % static_cast<std::uintptr_t>(static_cast<unsigned>(size));
    return h == 0 ? 1 : static_cast<int>(h);
}

// A set of node records with open addressing: the checker runs after every
// step of long tests, so membership must be cheap.  Records are told apart
// by address, or with byKey by variable and successors (the unique table's
// key).
class RecordSet {
public:
    explicit RecordSet(bool byKey) : byKey_(byKey) {}
    RecordSet() = default;

    // The slots stay allocated. A set that is already empty skips the fill, whose cost follows the
    // capacity and not the number of records.
    void clear() {
        if (size_ != 0) std::fill(slots_.begin(), slots_.end(), nullptr);
        size_ = 0;
    }

    // Empties the set, with room for the expected number of records.
    void reserve(std::size_t expected) {
        clear();
        // The capacity stays a power of two, since slot() and the probing use capacity - 1 as a
        // bit mask. For 10 expected records the loop needs at least 36 slots and stops at 64. A
        // larger array from an earlier call is kept.
        std::size_t capacity = 16;
        while (capacity < 2 * expected + 16) capacity *= 2;
        if (slots_.size() < capacity) slots_.assign(capacity, nullptr);
    }

    // The record already in the set that equals n, or null after adding n.
    const Vorna_Node *insert(const Vorna_Node *n) {
        // At most half of the slots are ever filled: with 16 slots the ninth insert grows the
        // array first. The null slots that remain are what ends a probe. Growing must come before
        // slot(), because the mask changes with the capacity.
        if (2 * (size_ + 1) > slots_.size()) grow();
        std::size_t i = slot(n);
        while (slots_[i] != nullptr) {
            if (equal(slots_[i], n)) return slots_[i];
            i = (i + 1) & (slots_.size() - 1);
        }
        slots_[i] = n;
        ++size_;
        return nullptr;
    }

    bool contains(const Vorna_Node *n) const {
        // Without slots the mask would wrap to all ones and the first probe would read outside the
        // vector.
        if (slots_.empty()) return false;
        for (std::size_t i = slot(n); slots_[i] != nullptr; i = (i + 1) & (slots_.size() - 1))
            if (equal(slots_[i], n)) return true;
        return false;
    }

    std::size_t size() const { return size_; }

private:
    bool equal(const Vorna_Node *a, const Vorna_Node *b) const {
        if (!byKey_) return a == b;
        // The mark of the then edge is left out: liveNodes() rejects a complemented then edge
        // before it inserts a node here. Records that are equal by this test must also get the
        // same start from slot(), so the two functions have to change together.
        return a->v == b->v && a->f.node == b->f.node && a->f.mark == b->f.mark &&
               a->t.node == b->t.node;
    }

    std::size_t slot(const Vorna_Node *n) const {
        std::uint64_t x = reinterpret_cast<std::uintptr_t>(n);
        if (byKey_)
            x = (reinterpret_cast<std::uintptr_t>(n->f.node) + n->f.mark) * 31 +
                reinterpret_cast<std::uintptr_t>(n->t.node) * 7 + static_cast<unsigned>(n->v);
        // Aligned addresses have zeros in their low bits, and the mask below keeps just the low
        // bits. The shifts and the multiplication spread the higher bits down into them, so that
        // records do not crowd into a few slots.
        x ^= x >> 31;
        x *= 0x9E3779B97F4A7C15ull;
        x ^= x >> 29;
        return static_cast<std::size_t>(x) & (slots_.size() - 1);
    }

    void grow() {
        // A copy is needed because reserve() empties the slots. Passing the old capacity as the
        // expected count takes 16 slots to 64 and an empty vector to 16, so the inserts below
        // cannot trigger another growth.
        const std::vector<const Vorna_Node *> old = slots_;
        reserve(old.size());
        for (const Vorna_Node *n : old)
            if (n != nullptr) insert(n);
    }

    bool byKey_ = false;
    std::vector<const Vorna_Node *> slots_;
    std::size_t size_ = 0;
};

// The checker's working storage, kept from call to call so that a check
// after every step does not allocate afresh (the library is single-threaded,
// and so is the checker).
struct Scratch {
    std::vector<const Vorna_Node *> nodes;  // chain nodes, in chain order
    RecordSet inTable;                      // the same, as a set
    std::vector<const Vorna_Node *> freeRecords;
    RecordSet freeSet;
    RecordSet onCreationList;
    RecordSet keys{true};  // live nodes by variable and successors

    void clear() {
        nodes.clear();
        freeRecords.clear();
        inTable.clear();
        freeSet.clear();
        onCreationList.clear();
        keys.clear();
    }
};

// One Checker serves one run: the constructor empties the scratch storage, and a second run()
// would find the first node of the creation list already in its set. It holds references into the
// Scratch, which must outlive it.
class Checker {
public:
    Checker(bool afterCollection, Scratch &scratch)
        : afterCollection_(afterCollection),
          nodes_(scratch.nodes),
          inTable_(scratch.inTable),
          freeRecords_(scratch.freeRecords),
          freeSet_(scratch.freeSet),
          onCreationList_(scratch.onCreationList),
          keys_(scratch.keys) {
        scratch.clear();
    }

    // The order matters, as || stops at the first failure and later checks index and dereference
    // on the strength of earlier ones. For instance, liveNodes() looks up orders by v, which
    // chains() has found to be in range.
    std::string run() {
        if (!globals() || !chains() || !stamps() || !freeList() || !blocks() || !creationList() ||
            !variables() || !liveNodes() || !fortifiedCount() || !iteCache() || !eaxCache())
            return message_.str();
        return std::string();
    }

private:
    // Records the message of the first violation; always false, so that a
    // check reads "return fail(...)".
    template <class... Parts>
    bool fail(const Parts &...parts) {
        (message_ << ... << parts);
        return false;
    }

    bool inTable(const Vorna_Node *n) const { return inTable_.contains(n); }
    // The terminal node lies on no chain, so it is not in inTable_ and has to be named here. Null
    // gives false once globals() has set terminal_.
    bool inUse(const Vorna_Node *n) const { return n == terminal_ || inTable(n); }
    // Count 0 means fortified; otherwise the stamp must be the current vornaCount. With vornaCount
    // 5, counts 0 and 5 are live and 3 is stale.
    bool live(const Vorna_Node *n) const { return n->count == 0 || n->count == vornaCount; }
    int orderOf(int v) const { return vornaVariableTable.table[v].order; }

    bool globals() {
        const Vorna_NodeTable &nt = vornaNodeTable;
        if (nt.table == nullptr) return fail("the slot array is null");
        if (nt.size < 2) return fail("table size ", nt.size, " is below 2");
        if (nt.blocktable == nullptr || nt.blocknumber < 1)
            return fail("no node block (blocknumber ", nt.blocknumber, ")");
        // The slot array has size + 1 slots: 0 stays null, 1 to size - 1 head the chains, and the
        // last holds the terminal node.
        terminal_ = nt.table[nt.size];
        if (terminal_ == nullptr) return fail("slot size holds no terminal node");
        if (nt.table[0] != nullptr) return fail("slot 0 is not null");
        if (vorna_termTrue.node != terminal_ || vorna_termTrue.mark != 0)
            return fail("vorna_termTrue is not (terminal node, 0)");
        if (vorna_termFalse.node != terminal_ || vorna_termFalse.mark != 1)
            return fail("vorna_termFalse is not (terminal node, 1)");
        if (vorna_termNull.node != nullptr || vorna_termNull.mark != 0)
            return fail("vorna_termNull is not zero");
        // The test below would reject a negative count as well; this one comes first to give the
        // more exact message.
        if (terminal_->count < 0) return fail("the terminal node is selected");
        if (terminal_->v != 0 || terminal_->count != 0 || terminal_->f.node != nullptr ||
            terminal_->t.node != nullptr)
            return fail("terminal ", describeFields(terminal_),
                        " is not v 0, count 0 with null successors");
        if (vornaCount < 1) return fail("vornaCount ", vornaCount, " is not positive");
        if (vornaVariableTable.table == nullptr || vornaVariableTable.size < 1)
            return fail("the variable table is empty");
        return true;
    }

    // Walks every chain; fills inTable_ with the nodes in use.
    bool chains() {
        const Vorna_NodeTable &nt = vornaNodeTable;
        const long long bound = static_cast<long long>(nt.generated) + 1;
        // num has not been verified yet at this point. The lower bound of 1 keeps a zero or
        // negative value from turning into a huge unsigned size.
        nodes_.reserve(static_cast<std::size_t>(std::max(nt.num, 1)));
        inTable_.reserve(static_cast<std::size_t>(std::max(nt.num, 1)));
        for (int h = 1; h < nt.size; ++h) {
            // SAFETY: the view of slot h - 1 as a record, as the library links
            // it; only its address is compared.
            const Vorna_Node *expectedPrev = reinterpret_cast<const Vorna_Node *>(&nt.table[h - 1]);
            int lastV = 0;
            for (const Vorna_Node *n = nt.table[h]; n != nullptr; n = n->next) {
                if (static_cast<long long>(nodes_.size()) >= bound)
                    return fail("chain ", h, ": more nodes on chains than generated records (",
                                nt.generated, "), a cycle?");
                if (n == terminal_) return fail("chain ", h, " holds the terminal node");
                // Besides a chain that runs back into itself, this catches a node reached from two
                // different chains.
                if (inTable_.insert(n) != nullptr)
                    return fail("chain ", h, ": ", describe(n), " is on the chains twice");
                nodes_.push_back(n);
                // next lies one pointer after prev, so when slot h - 1 is viewed as a record, its
                // next field is slot h itself. Code that unlinks a node through prev->next can
                // therefore treat the head like any other node, provided prev holds exactly this
                // address.
                if (n->prev != expectedPrev) {
                    if (n == nt.table[h])
                        return fail("chain ", h, ": head ", describe(n), " has prev ",
                                    static_cast<const void *>(n->prev),
                                    ", not the slot before its slot");
                    return fail("chain ", h, ": ", describe(n), " has prev ",
                                static_cast<const void *>(n->prev), ", not its predecessor ",
                                describe(expectedPrev));
                }
                const int want = expectedChain(n, nt.size);
                if (want != h)
                    return fail("chain ", h, ": ", describeFields(n), " hashes to chain ", want);
                // orderOf() later indexes the variable table with v, so the range is settled here.
                // Index 0 belongs to the terminal node and is not allowed on a chain.
                if (n->v < 1 || n->v >= vornaVariableTable.size)
                    return fail("chain ", h, ": ", describeFields(n),
                                " has no variable of the table (size ", vornaVariableTable.size,
                                ")");
                // Equal values of v may follow each other; only a rise is a fault. The head has no
                // predecessor to compare with.
                if (n != nt.table[h] && n->v > lastV)
                    return fail("chain ", h, ": ", describeFields(n),
                                " follows a node with the smaller v ", lastV,
                                " (chains run by descending v)");
                lastV = n->v;
                expectedPrev = n;
            }
        }
        const long long onChains = static_cast<long long>(inTable_.size());
        if (nt.num != onChains + 1)
            return fail("num is ", nt.num, " but the chains hold ", onChains,
                        " nodes (plus the terminal node)");
        if (nt.max < nt.num) return fail("max ", nt.max, " is below num ", nt.num);
        return true;
    }

    bool freeList() {
        const Vorna_NodeTable &nt = vornaNodeTable;
        // The terminal node counts in num but not in generated, hence the + 1. With 10 generated
        // records and num 4, three nodes are on chains and 7 records must be free.
        const long long expected = static_cast<long long>(nt.generated) - nt.num + 1;
        long long length = 0;
        // Free records are linked through list, the same field that links the creation list, so a
        // record can be on only one of the two. The inUse() test guards against a node that would
        // be handed out again while still on a chain.
        for (const Vorna_Node *n = vornaFreeNodes; n != nullptr; n = n->list) {
            if (length > expected)
                return fail("the free list is longer than generated - num + 1 = ", expected);
            if (inUse(n)) return fail("free record ", describeFields(n), " is also in use");
            if (freeSet_.insert(n) != nullptr)
                return fail("free record ", describe(n), " is on the free list twice");
            freeRecords_.push_back(n);
            ++length;
        }
        if (length != expected)
            return fail("the free list holds ", length,
                        " records, but generated - num + 1 = ", expected);
        return true;
    }

    // Chain nodes and free records together are exactly the records of the
    // blocks: in each block as many records as its highest offset plus one.
    bool blocks() {
        const Vorna_NodeTable &nt = vornaNodeTable;
        std::vector<const Vorna_Node *> starts(nt.blocktable, nt.blocktable + nt.blocknumber);
        // The blocks are separate allocations, for which std::less guarantees a total order of
        // addresses where a plain < does not.
        std::sort(starts.begin(), starts.end(), std::less<const Vorna_Node *>());
        struct Fill {
            long long records = 0;
            long long highest = -1;  // offset of the last record seen
        };
        std::vector<Fill> fill(starts.size());
        auto place = [&](const Vorna_Node *n, const char *what) {
            // upper_bound finds the first block that starts after n, so the one before it is the
            // only block that can hold n. If there is none before it, n lies below them all.
            auto it =
                std::upper_bound(starts.begin(), starts.end(), n, std::less<const Vorna_Node *>());
            if (it == starts.begin())
                return fail(what, " ", describe(n), " lies below every node block");
            const std::size_t b = static_cast<std::size_t>(it - starts.begin()) - 1;
            // The distance is taken in bytes so that a misaligned pointer shows up. With records
            // of 72 bytes, a distance of 144 is offset 2, while 100 leaves a remainder of 28 and
            // fails.
            const std::ptrdiff_t bytes =
                reinterpret_cast<const char *>(n) - reinterpret_cast<const char *>(starts[b]);
            if (bytes % static_cast<std::ptrdiff_t>(sizeof(Vorna_Node)) != 0)
                return fail(what, " ", describe(n), " is not on a record boundary of its block");
            ++fill[b].records;
            fill[b].highest = std::max<long long>(
                fill[b].highest, bytes / static_cast<std::ptrdiff_t>(sizeof(Vorna_Node)));
            return true;
        };
        for (const Vorna_Node *n : nodes_)
            if (!place(n, "chain node")) return false;
        for (const Vorna_Node *n : freeRecords_)
            if (!place(n, "free record")) return false;
        long long total = 0;
        // Records at offsets 0, 1 and 3 give a count of 3 against a highest offset of 3, so one
        // record is missing. A block without records passes, as 0 equals -1 + 1. The count can be
        // relied on because chains() and freeList() have ruled out duplicates.
        for (std::size_t b = 0; b < starts.size(); ++b) {
            // Distinct records at distinct offsets: no gap exactly when the
            // count reaches the highest offset.
            if (fill[b].records != fill[b].highest + 1)
                return fail("block ", static_cast<const void *>(starts[b]), ": ",
                            fill[b].highest + 1 - fill[b].records,
                            " records up to its last one in use or free are neither");
            total += fill[b].records;
        }
        if (total != nt.generated)
            return fail("chains and free list hold ", total, " records, but generated is ",
                        nt.generated);
        return true;
    }

    bool creationList() {
        // One more than the nodes on chains, because the terminal node may be on the creation list
        // too.
        const long long bound = static_cast<long long>(inTable_.size()) + 1;
        bool pastBoundary = false;
        const Vorna_Node *n = vornaFirstNewNode;
        for (;;) {
            if (n == nullptr) return fail("the creation list ends before vornaNewNodes");
            if (!inUse(n)) return fail("creation list: ", describe(n), " is not in use");
            if (onCreationList_.insert(n) != nullptr)
                return fail("creation list: ", describe(n), " appears twice");
            if (static_cast<long long>(onCreationList_.size()) > bound)
                return fail("the creation list does not end at vornaNewNodes");
            // The flag is raised only after this test, so the boundary node itself may be stale
            // while the nodes behind it may not.
            if (pastBoundary && !live(n))
                return fail("creation list: ", describeFields(n),
                            " lies behind the boundary but is not live");
            if (n == vornaFreshNodes) pastBoundary = true;
            // Tested after the boundary, so that vornaFreshNodes and vornaNewNodes may be the same
            // node. The list field of the last node is not followed.
            if (n == vornaNewNodes) break;
            n = n->list;
        }
        if (!pastBoundary)
            return fail("vornaFreshNodes ", describe(vornaFreshNodes),
                        " is not between vornaFirstNewNode and vornaNewNodes");
        // The converse direction: a node that is neither fortified nor on the list would be out of
        // reach for a walk along the creation list.
        for (const Vorna_Node *m : nodes_)
            if (m->count != 0 && !onCreationList_.contains(m))
                return fail(describeFields(m),
                            " is not fortified but missing from the creation list");
        return true;
    }

    bool stamps() {
        for (const Vorna_Node *n : nodes_) {
            if (n->count < 0) return fail(describeFields(n), " is selected");
            if (n->count > vornaCount)
                return fail(describeFields(n), " carries a stamp above vornaCount ", vornaCount);
        }
        return true;
    }

    bool variables() {
        const Vorna_VariableTable &vt = vornaVariableTable;
        const Vorna_Variable &zero = vt.table[0];
        // Entry 0 stands for the terminal node, whose v is 0. Its order, size - 1, is higher than
        // that of each variable, which places the terminal below them all.
        if (zero.name == nullptr || std::strcmp(zero.name, "1") != 0 || zero.flag != 1 ||
            zero.term.node != nullptr || zero.order != vt.size - 1)
            return fail("variable entry 0 is not (\"1\", order ", vt.size - 1,
                        ", null term, flag 1)");
        for (int i = 1; i < vt.size; ++i) {
            const Vorna_Variable &var = vt.table[i];
            const Vorna_Node *n = var.term.node;
            // A collection run while Vorna_FoaTerminal makes the newest
            // variable's node sees its entry without a node yet.
            if (i == vt.size - 1 && n == nullptr) continue;
            // Indices start at 1 and orders at 0. In a table of size 5, variables 1 to 4 have
            // orders 0 to 3 and entry 0 has order 4.
            if (var.order != i - 1 || var.flag != 0 || var.name == nullptr)
                return fail("variable ", i, " has order ", var.order, " and flag ", int(var.flag),
                            " (expected order ", i - 1, ", flag 0)");
            if (n == nullptr || var.term.mark != 0 || !inTable(n))
                return fail("variable ", i, ": its edge is not an uncomplemented node in use");
            // The else edge leads to the constant false (mark 1) and the then edge to true (mark
            // 0), which makes the node the function of the variable itself.
            if (n->v != i || n->count != 0 || n->f.node != terminal_ || n->f.mark != 1 ||
                n->t.node != terminal_ || n->t.mark != 0)
                return fail("variable ", i, ": ", describeFields(n),
                            " is not the fortified node (v, 0, 1)");
        }
        return true;
    }

    bool successor(const Vorna_Node *n, Vorna_Edge s, const char *which) {
        // This must precede the tests below, which read fields of the successor: a record that is
        // not in use has no meaningful count or v.
        if (s.node == nullptr || !inUse(s.node))
            return fail("live ", describeFields(n), ": its ", which, " successor is not in use");
        if (!live(s.node))
            return fail("live ", describeFields(n), ": its ", which, " successor ",
                        describeFields(s.node), " is not live");
        // A successor that is merely current stops being live as soon as vornaCount moves on,
        // while the fortified node above it stays live.
        if (n->count == 0 && s.node->count != 0)
            return fail("fortified ", describeFields(n), ": its ", which, " successor ",
                        describeFields(s.node), " is not fortified");
        // Orders must rise strictly along each edge, which also rules out cycles among live nodes.
        // The terminal node passes below any variable because of its order, size - 1.
        if (orderOf(s.node->v) <= orderOf(n->v))
            return fail("live ", describeFields(n), ": its ", which, " successor ",
                        describeFields(s.node), " is not ordered after it");
        return true;
    }

    bool liveNodes() {
        keys_.reserve(nodes_.size());
        for (const Vorna_Node *n : nodes_) {
            if (!live(n)) continue;
            // Comes before the insert into keys_, whose comparison ignores this mark.
            if (n->t.mark != 0)
                return fail("live ", describeFields(n), " has a complemented then edge");
            // The same node under different marks is allowed; a variable's own node has the
            // terminal node on both sides, with marks 1 and 0.
            if (n->f.node == n->t.node && n->f.mark == n->t.mark)
                return fail("live ", describeFields(n), " has two equal successors");
            if (!successor(n, n->f, "else") || !successor(n, n->t, "then")) return false;
            if (const Vorna_Node *twin = keys_.insert(n))
                return fail("live ", describeFields(n), " duplicates live ", describe(twin));
        }
        return true;
    }

    bool fortifiedCount() {
        // Starts at 1 because nodes_ does not contain the terminal node.
        long long fortified = 1;  // the terminal node
        for (const Vorna_Node *n : nodes_) fortified += n->count == 0;
        if (vornaNodeTable.numf != fortified)
            return fail("numf is ", vornaNodeTable.numf, " but ", fortified,
                        " nodes in use are fortified (the terminal included)");
        return true;
    }

    bool cacheNode(const char *cache, int slot, const char *field, const Vorna_Node *n) {
        if (n == nullptr || !inUse(n))
            return fail(cache, " entry ", slot, ": ", field, " ", describe(n), " is not in use");
        // Before a collection, a valid entry may still refer to a stale node, as long as that node
        // is on a chain. The fields are read only here, after the node has been found in use.
        if (afterCollection_ && !live(n))
            return fail(cache, " entry ", slot, ": ", field, " ", describeFields(n),
                        " is not live after a collection");
        return true;
    }

    bool iteCache() {
        const Vorna_IteCache &c = vornaIteCache;
        for (int i = 0; i < c.size; ++i) {
            const Vorna_IteCacheEntry &e = c.table[i];
            // The pointers of an invalid entry are not looked at, so they may refer to reclaimed
            // records.
            if (!e.ok) continue;
            if (!cacheNode("ITE cache", i, "f", e.f) || !cacheNode("ITE cache", i, "g", e.g) ||
                !cacheNode("ITE cache", i, "h", e.h) ||
                !cacheNode("ITE cache", i, "result", e.result.node))
                return false;
        }
        return true;
    }

    bool eaxCache() {
        const Vorna_EAxCache &c = vornaEAxCache;
        for (int i = 0; i < c.size; ++i) {
            const Vorna_EAxCacheEntry &e = c.table[i];
            // Only f and result refer to nodes here; the key words are not examined.
            if (!e.ok) continue;
            if (!cacheNode("EAx cache", i, "f", e.f) ||
                !cacheNode("EAx cache", i, "result", e.result.node))
                return false;
        }
        return true;
    }

    const bool afterCollection_;
    std::ostringstream message_;
    // Null until globals() sets it from the last slot; inUse() and the checks after globals()
    // depend on it.
    const Vorna_Node *terminal_ = nullptr;
    std::vector<const Vorna_Node *> &nodes_;
    RecordSet &inTable_;
    std::vector<const Vorna_Node *> &freeRecords_;
    RecordSet &freeSet_;
    RecordSet &onCreationList_;
    RecordSet &keys_;
};

}  // namespace

std::string checkInvariants(bool afterCollection) {
    // Being static, the storage is shared by successive calls, so two checks must not overlap. The
    // returned string is a copy and stays valid after the next call.
    static Scratch scratch;
    return Checker(afterCollection, scratch).run();
}

}  // namespace vorna_test
