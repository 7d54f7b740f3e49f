// The diagram core and the Boolean operations.
//
// Sections, in the order a node lives through them: failure reports, edges
// and nodes, library state and start-up, the unique table and node storage,
// generations and the collector, variables, if-then-else, and the walks over
// one diagram (restriction, composition, quantification).  The select and
// repair walks live with the diagram measures in vornaStat.cpp.
// docs/internals.md maps the sections and says where each fixed fact (sizes,
// messages, hashes) is decided.
//
// Every exported function is a thin wrapper around a file-local one, so the
// library's own calls stay inside this object and never pay for the PLT
// (tests/test_exports.cpp checks that no Vorna_ symbol has a PLT slot).
// Exported data, however, is always read and written through its symbol:
// a non-PIE client owns copy-relocated instances of it.

#include "vornaInternal.h"

#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

using namespace vorna_detail;

// ===========================================================================
// Exported data
// ===========================================================================

// The default sizes (see docs/internals.md for what changes with them).
int vornaBlockSize = 50021;
int vornaIteCacheSize = 500057;
int vornaEAxCacheSize = 100043;

Vorna_NodeTable vornaNodeTable;
Vorna_VariableTable vornaVariableTable;
Vorna_IteCache vornaIteCache;
Vorna_EAxCache vornaEAxCache;
Vorna_CacheList *vornaCacheList;

int vornaCount;

Vorna_Node *vornaFreeNodes;
Vorna_Node *vornaFirstNewNode;
Vorna_Node *vornaFreshNodes;
Vorna_Node *vornaNewNodes;

Vorna_Edge vorna_termTrue;
Vorna_Edge vorna_termFalse;
Vorna_Edge vorna_termNull;

namespace {

// ===========================================================================
// Failure reports
// ===========================================================================

// The texts of every message are fixed, byte for byte; docs/internals.md
// lists the places that repeat them.  The reports are cold: the compiler
// keeps them, and the paths that lead to them, out of the hot code.

// A bad argument: the message on standard output, five seconds' pause, exit.
template <std::size_t N>
[[noreturn, gnu::cold]] void badArgument(const char (&message)[N]) {
    std::fwrite(message, 1, N - 1, stdout);
    std::fflush(stdout);
    struct timespec left = {5, 0};
    while (nanosleep(&left, &left) == -1 && errno == EINTR) {
    }
    std::exit(1);
}

// A failure at start-up: the message on standard error, exit at once.
template <std::size_t N>
[[noreturn, gnu::cold]] void startupFailure(const char (&message)[N]) {
    std::fwrite(message, 1, N - 1, stderr);
    std::exit(1);
}

// Exhausted storage while nodes or variables are made: the message, the
// node count, exit at once.
template <std::size_t N>
[[noreturn, gnu::cold]] void outOfMemory(const char (&message)[N]) {
    std::fwrite(message, 1, N - 1, stderr);
    std::fprintf(stderr, "Currently, there exist %d nodes.\n",
                 vornaNodeTable.num);
    std::exit(1);
}

inline bool liveEdge(Vorna_Edge e) { return e.node != nullptr && isLive(e.node); }

inline Vorna_Node *terminalNode() { return vorna_termTrue.node; }

// ===========================================================================
// Library state and start-up
// ===========================================================================

// State that is the library's own, beside the exported records.  init()
// sets all of it, exitLibrary() releases what it holds.
bool collecting = false;  // a collection is running its cleaners and sweep

// Entries allocated for vornaVariableTable.table, size of them in use.
std::size_t variableSlots = 0;

// A hash index of the variables' names, so that a look-up costs the same for
// any number of variables: open addressing over variable indices (-1 for an
// empty slot), entries 0 .. covered - 1 indexed.  None while the table is
// small, and after a failed allocation the entries it lacks are scanned, so
// it never adds a message or a moment at which one is given.
struct NameIndex {
    int *slots = nullptr;
    std::size_t mask = 0;  // slots - 1, a power of two minus one
    int covered = 0;
};
NameIndex nameIndex;

// Large tables are read at random; on 2 MiB pages they cost far fewer TLB
// misses, so they are advised to be given huge pages (only the whole huge
// pages inside, so the tail of a table costs no more memory than it uses).
// Where memory is fragmented, the kernel may compact it to make each huge
// page as it is first touched, and a start-up then took seconds where it
// usually takes hundredths.  So a large table is written 2 MiB at a time,
// each step timed: once two steps have each taken longer than kSlowStep
// (a huge page normally comes in well under a millisecond, small pages for
// 2 MiB in about one), the rest of the table, and every table after it
// until the next Vorna_Init, takes small pages.  The memory is released
// with free().
constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr double kSlowStep = 0.005;  // seconds
bool hugePagesStall = false;         // seen since Vorna_Init

double monotonicSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void *allocTable(std::size_t bytes) {
    if (bytes < kHugePage) return std::malloc(bytes);
    void *p = nullptr;
    if (posix_memalign(&p, kHugePage, bytes) != 0) return nullptr;
    if (!hugePagesStall) madvise(p, bytes & ~(kHugePage - 1), MADV_HUGEPAGE);
    return p;
}

// fill(from, to) writes the bytes [from, to) of the table at p (and may
// spill a little past to); it is called in steps of 2 MiB while huge pages
// come quickly.
template <class Fill>
void populate(void *p, std::size_t bytes, Fill fill) {
    int slowSteps = 0;
    for (std::size_t from = 0; from < bytes;) {
        if (hugePagesStall || bytes < kHugePage) {
            fill(from, bytes);
            return;
        }
        const std::size_t to = std::min(bytes, from + kHugePage);
        const double t0 = monotonicSeconds();
        fill(from, to);
        if (monotonicSeconds() - t0 > kSlowStep && ++slowSteps == 2) {
            hugePagesStall = true;
            const std::size_t advised = bytes & ~(kHugePage - 1);
            if (advised > to) madvise(static_cast<char *>(p) + to, advised - to, MADV_NOHUGEPAGE);
        }
        from = to;
    }
}

// A table that starts zero.
void *zeroedTable(std::size_t bytes) {
    if (bytes < kHugePage) return std::calloc(1, bytes);
    void *p = allocTable(bytes);
    if (p != nullptr) populate(p, bytes, [p](std::size_t from, std::size_t to) {
        std::memset(static_cast<char *>(p) + from, 0, to - from);
    });
    return p;
}

// Threads a fresh block onto a new free list, in address order.
Vorna_Node *threadBlock(Vorna_Node *block, int records) {
    constexpr std::size_t size = sizeof(Vorna_Node);
    const auto n = static_cast<std::size_t>(records);
    populate(block, n * size, [block, n](std::size_t from, std::size_t to) {
        // The records that start in [from, to).
        const std::size_t last = std::min(n - 1, (to + size - 1) / size);
        for (std::size_t i = (from + size - 1) / size; i < last; ++i) block[i].list = &block[i + 1];
    });
    block[records - 1].list = nullptr;
    return block;
}

void IteGarbage() {
    const int size = vornaIteCache.size;
    const int now = vornaCount;
    Vorna_IteCacheEntry *table = vornaIteCache.table;
    for (int i = 0; i < size; ++i) {
        Vorna_IteCacheEntry &e = table[i];
        if (!e.ok) continue;
        if ((e.f->count != 0 && e.f->count != now) ||
            (e.g->count != 0 && e.g->count != now) ||
            (e.h->count != 0 && e.h->count != now) || !isLive(e.result.node))
            e.ok = 0;
    }
}

void EAxGarbage() {
    const int size = vornaEAxCache.size;
    const int now = vornaCount;
    Vorna_EAxCacheEntry *table = vornaEAxCache.table;
    for (int i = 0; i < size; ++i) {
        Vorna_EAxCacheEntry &e = table[i];
        if (!e.ok) continue;
        if ((e.f->count != 0 && e.f->count != now) || !isLive(e.result.node))
            e.ok = 0;
    }
}

void addCache(void (*gc)()) {
    Vorna_CacheList **link = &vornaCacheList;
    while (*link != nullptr) link = &(*link)->next;
    auto *entry = static_cast<Vorna_CacheList *>(std::malloc(sizeof(Vorna_CacheList)));
    if (entry == nullptr) {
        static const char message[] = "Vorna_AddCache: Out of memoy!\n";
        std::fwrite(message, 1, sizeof message - 1, stdout);
        std::exit(1);
    }
    *link = entry;
    entry->gc = gc;
    entry->next = nullptr;
}

void liftStackLimit() {
    struct rlimit unlimited = {RLIM_INFINITY, RLIM_INFINITY};
    if (setrlimit(RLIMIT_STACK, &unlimited) != 0) {
        static const char message[] = "ERROR: setrlimit\n";
        std::fwrite(message, 1, sizeof message - 1, stderr);
        std::perror("setrlimit");
        std::exit(1);
    }
}

void initNodeTable() {
    if (vornaBlockSize < 2)
        startupFailure("Vorna_Init (Node table): vornaBlockSize below 2!\n");
    Vorna_NodeTable &nt = vornaNodeTable;
    nt.size = vornaBlockSize;
    nt.table = static_cast<Vorna_Node **>(
        zeroedTable((static_cast<std::size_t>(nt.size) + 1) * sizeof(Vorna_Node *)));
    if (nt.table == nullptr) startupFailure("Vorna_Init (Node table): Out of memoy!\n");
}

void initVariableTable() {
    Vorna_VariableTable &vt = vornaVariableTable;
    vt.size = 1;
    vt.table = static_cast<Vorna_Variable *>(std::malloc(sizeof(Vorna_Variable)));
    char *name = strdup("1");
    if (vt.table == nullptr || name == nullptr)
        startupFailure("Vorna_Init (Variable table): Out of memoy!\n");
    vt.table[0].name = name;
    vt.table[0].order = 0;
    vt.table[0].flag = 1;
    vt.table[0].term = vorna_termNull;
    variableSlots = 1;
    nameIndex = NameIndex();
}

void initTerminal() {
    Vorna_NodeTable &nt = vornaNodeTable;
    auto *terminal = static_cast<Vorna_Node *>(std::malloc(sizeof(Vorna_Node)));
    if (terminal == nullptr) startupFailure("Vorna_Init (Terminal node): Out of memoy!\n");
    nt.table[nt.size] = terminal;
    terminal->prev = nullptr;
    terminal->next = nullptr;
    terminal->list = nullptr;
    terminal->v = 0;
    terminal->count = 0;
    terminal->f = vorna_termNull;
    terminal->t = vorna_termNull;
    vorna_termTrue = makeEdge(terminal, 0);
    vorna_termFalse = makeEdge(terminal, 1);
    nt.max = nt.num = nt.numf = 1;
    nt.foa = nt.compare = nt.add = nt.garbage = 0;
}

void initNodeStorage() {
    Vorna_NodeTable &nt = vornaNodeTable;
    const int records = vornaBlockSize;
    auto *block = static_cast<Vorna_Node *>(
        allocTable(static_cast<std::size_t>(records) * sizeof(Vorna_Node)));
    if (block == nullptr) startupFailure("Vorna_Init (Nodes): Out of memoy!\n");
    vornaFreeNodes = block;
    nt.blocktable = static_cast<Vorna_Node **>(std::malloc(sizeof(Vorna_Node *)));
    if (nt.blocktable == nullptr) startupFailure("Vorna_Init (Block table): Out of memoy!\n");
    nt.blocktable[0] = threadBlock(block, records);
    nt.generated = records;
    nt.blocknumber = 1;
    vornaFirstNewNode = vornaFreshNodes = vornaNewNodes = nt.table[nt.size];
}

void initIteCache() {
    if (vornaIteCacheSize < 1)
        startupFailure("Vorna_Init (ITE CACHE): vornaIteCacheSize below 1!\n");
    vornaIteCache.size = vornaIteCacheSize;
    // Zero-filled: every entry starts with its ok byte cleared.
    vornaIteCache.table = static_cast<Vorna_IteCacheEntry *>(zeroedTable(
        static_cast<std::size_t>(vornaIteCache.size) * sizeof(Vorna_IteCacheEntry)));
    if (vornaIteCache.table == nullptr)
        startupFailure("Vorna_Init (ITE CACHE): Out of memoy!\n");
}

void initEAxCache() {
    vornaEAxCache.overwrite = vornaEAxCache.find = vornaEAxCache.search = 0;
    if (vornaEAxCacheSize < 1)
        startupFailure("Vorna_Init (EAx CACHE): vornaEAxCacheSize below 1!\n");
    vornaEAxCache.size = vornaEAxCacheSize;
    vornaEAxCache.table = static_cast<Vorna_EAxCacheEntry *>(std::calloc(
        static_cast<std::size_t>(vornaEAxCache.size), sizeof(Vorna_EAxCacheEntry)));
    if (vornaEAxCache.table == nullptr)
        startupFailure("Vorna_Init (EAx CACHE): Out of memoy!\n");
}

void init() {
    liftStackLimit();
    hugePagesStall = false;
    initNodeTable();
    initVariableTable();
    initTerminal();
    initNodeStorage();
    vornaIteCache.overwrite = vornaIteCache.find = vornaIteCache.search = 0;
    vornaCount = 1;
    vornaCacheList = nullptr;
    collecting = false;
    initIteCache();
    addCache(IteGarbage);
    initEAxCache();
    addCache(EAxGarbage);
}

void exitLibrary() {
    Vorna_NodeTable &nt = vornaNodeTable;
    std::free(nt.table[nt.size]);
    for (int i = 0; i < nt.blocknumber; ++i) std::free(nt.blocktable[i]);
    std::free(nt.blocktable);
    std::free(nt.table);
    for (Vorna_CacheList *c = vornaCacheList; c != nullptr;) {
        Vorna_CacheList *next = c->next;
        std::free(c);
        c = next;
    }
    std::free(vornaIteCache.table);
    std::free(vornaEAxCache.table);
    for (int i = 0; i < vornaVariableTable.size; ++i) std::free(vornaVariableTable.table[i].name);
    std::free(vornaVariableTable.table);
    std::free(nameIndex.slots);
    nameIndex = NameIndex();
}

// ===========================================================================
// Unique table and node storage
// ===========================================================================

void collect();
void fresh(Vorna_Node *n);

// One more block of vornaBlockSize records (its value now) onto the free list.
// Once per block: kept out of line, so that the node search stays small.
[[gnu::cold, gnu::noinline]] void growNodeStorage() {
    Vorna_NodeTable &nt = vornaNodeTable;
    const int records = vornaBlockSize;
    if (records < 1) startupFailure("\nVORNA (Vorna_FoaNode): vornaBlockSize below 1!\n");
    auto *block = static_cast<Vorna_Node *>(
        allocTable(static_cast<std::size_t>(records) * sizeof(Vorna_Node)));
    if (block == nullptr) outOfMemory("\nVORNA (Vorna_FoaNode): Out of memory error!\n");
    bump(nt.blocknumber);
    auto *blocks = static_cast<Vorna_Node **>(std::realloc(
        nt.blocktable, static_cast<std::size_t>(nt.blocknumber) * sizeof(Vorna_Node *)));
    if (blocks == nullptr) outOfMemory("\nVORNA (Vorna_FoaNode): Out of memory error!\n");
    nt.blocktable = blocks;
    blocks[nt.blocknumber - 1] = block;
    vornaFreeNodes = threadBlock(block, records);
    addTo(nt.generated, records);
}

// Where a new node goes in chain h: after the returned record (a node, or
// the chain's pseudo-record), unless *found is set to an existing match.
// Chains run by descending v; nodes of one v keep their insertion order.
Vorna_Node *searchChain(int h, int v, Vorna_Node *pf, unsigned char elseMark,
                        Vorna_Node *pt, Vorna_Node **found) {
    Vorna_NodeTable &nt = vornaNodeTable;
    Vorna_Node *pred = chainHead(nt.table, h);
    Vorna_Node *cur = nt.table[h];
    if (cur == nullptr) return pred;
    while (cur->v > v) {
        Vorna_Node *next = cur->next;
        bump(nt.compare);
        if (next == nullptr) return cur;
        pred = cur;
        cur = next;
    }
    if (cur->v < v) return pred;
    for (;;) {
        if (cur->f.node == pf && cur->t.node == pt && cur->f.mark == elseMark &&
            cur->t.mark == 0) {
            *found = cur;
            return nullptr;
        }
        Vorna_Node *next = cur->next;
        bump(nt.compare);
        if (next == nullptr || next->v != v) return cur;
        cur = next;
    }
}

Vorna_Node *addNode(Vorna_Node *pred, int v, Vorna_Edge pf, Vorna_Node *pt) {
    Vorna_NodeTable &nt = vornaNodeTable;
    bump(nt.add);
    bump(nt.num);
    if (nt.num > nt.max) nt.max = nt.num;
    if (vornaFreeNodes == nullptr) growNodeStorage();
    Vorna_Node *n = vornaFreeNodes;
    vornaFreeNodes = n->list;

    Vorna_Node **predNext = nextLink(pred);
    n->prev = pred;
    n->next = *predNext;
    *predNext = n;
    if (n->next != nullptr) n->next->prev = n;

    n->v = v;
    n->f = pf;
    n->t = makeEdge(pt, 0);
    n->count = vornaCount;

    vornaNewNodes->list = n;
    vornaNewNodes = n;
    return n;
}

Vorna_Edge foaNode(int v, Vorna_Edge pf, Vorna_Edge pt) {
    if (!liveEdge(pf)) badArgument("ERROR (Vorna_FoaNode): Bad pf\n");
    if (!liveEdge(pt)) badArgument("ERROR (Vorna_FoaNode): Bad pt\n");
    Vorna_NodeTable &nt = vornaNodeTable;
    bump(nt.foa);
    if (sameEdge(pf, pt)) return pf;

    // The then edge is stored uncomplemented; its mark moves onto the result.
    const unsigned char resultMark = pt.mark;
    const unsigned char elseMark = pf.mark ^ pt.mark;

    if (nt.num >= nt.generated && vornaFirstNewNode != vornaFreshNodes) collect();

    const int h = chainIndex(v, pf.node, pt.node, nt.size);
    Vorna_Node *found = nullptr;
    Vorna_Node *pred = searchChain(h, v, pf.node, elseMark, pt.node, &found);
    if (found != nullptr) {
        if (!isLive(found)) fresh(found);
        return makeEdge(found, resultMark);
    }
    return makeEdge(addNode(pred, v, makeEdge(pf.node, elseMark), pt.node), resultMark);
}

// ===========================================================================
// Generations and the collector
// ===========================================================================

void fresh(Vorna_Node *n) {
    while (n != nullptr && !isLive(n)) {
        n->count = vornaCount;
        fresh(n->f.node);
        n = n->t.node;
    }
}

void fortify(Vorna_Node *n) {
    while (n != nullptr && n->count != 0) {
        n->count = 0;
        bump(vornaNodeTable.numf);
        fortify(n->f.node);
        n = n->t.node;
    }
}

// vornaCount stays positive.  Before it would pass INT_MAX every stamp is
// renumbered, so that each keeps its meaning: fortified stays 0, the current
// generation becomes kCurrentStamp and every stale one kStaleStamp (stale
// generations are never told apart), a selected node stays selected with the
// complement of its new stamp; then counting goes on from kCurrentStamp.
constexpr int kStaleStamp = 1;
constexpr int kCurrentStamp = 2;

inline int renumberedStamp(int count, int now) {
    const bool selected = count < 0;
    const int stamp = selected ? ~count : count;
    const int renumbered = stamp == 0 ? 0 : stamp == now ? kCurrentStamp : kStaleStamp;
    return selected ? ~renumbered : renumbered;
}

// Once in two billion generations.  Every node in use lies on exactly one
// chain, the terminal node in slot size.  The records on the free list hold
// the stamps they had when reclaimed, or none at all (never used), so they
// are written, not read: they take the stale stamp, and no record keeps a
// stamp that the restarted count could reach.  Cache entries hold nodes, not
// stamps, and need nothing.
[[gnu::cold, gnu::noinline]] void renumberGenerations() {
    const int now = vornaCount;
    Vorna_NodeTable &nt = vornaNodeTable;
    for (int h = 1; h < nt.size; ++h)
        for (Vorna_Node *n = nt.table[h]; n != nullptr; n = n->next)
            n->count = renumberedStamp(n->count, now);
    Vorna_Node *const terminal = nt.table[nt.size];
    terminal->count = renumberedStamp(terminal->count, now);
    for (Vorna_Node *n = vornaFreeNodes; n != nullptr; n = n->list) n->count = kStaleStamp;
    vornaCount = kCurrentStamp;
}

void incCounter() {
    if (vornaCount == INT_MAX) [[unlikely]] renumberGenerations();
    bump(vornaCount);
    vornaFreshNodes = vornaNewNodes;
}

void unlinkFromChain(Vorna_Node *n) {
    *nextLink(n->prev) = n->next;
    if (n->next != nullptr) n->next->prev = n->prev;
}

// Walks the creation list up to the boundary: fortified nodes drop out,
// current (and selected) nodes move to the end, stale nodes are reclaimed.
void sweep() {
    Vorna_Node *const boundary = vornaFreshNodes;
    Vorna_Node *last = vornaNewNodes;
    Vorna_Node *freeList = vornaFreeNodes;
    const int now = vornaCount;
    int num = vornaNodeTable.num;
    for (Vorna_Node *n = vornaFirstNewNode; n != boundary;) {
        Vorna_Node *next = n->list;
        if (n->count == now || n->count < 0) {
            last->list = n;
            last = n;
        } else if (n->count != 0) {
            unlinkFromChain(n);
            n->list = freeList;
            freeList = n;
            --num;
        }
        n = next;
    }
    vornaFirstNewNode = boundary;
    vornaNewNodes = last;
    vornaFreeNodes = freeList;
    vornaNodeTable.num = num;
}

// Calls the cleaners registered when the walk begins, in registration
// order; one that a cleaner registers meanwhile runs from the next
// collection on.
void runCleaners() {
    Vorna_CacheList *last = vornaCacheList;
    if (last == nullptr) return;
    while (last->next != nullptr) last = last->next;
    for (Vorna_CacheList *c = vornaCacheList;; c = c->next) {
        c->gc();
        if (c == last) break;
    }
}

// A collection asked for while one runs (a cleaner calling Vorna_Garbage)
// returns at once: the running one completes the work.
void collect() {
    if (collecting || vornaFirstNewNode == vornaFreshNodes) return;
    collecting = true;
    bump(vornaNodeTable.garbage);
    runCleaners();
    sweep();
    collecting = false;
}

// ===========================================================================
// Variables
// ===========================================================================

// Tables of fewer entries are scanned, and need no index.
constexpr int kIndexFrom = 32;

std::size_t hashName(const char *name) {
    uint64_t h = 14695981039346656037ull;  // 64-bit FNV-1a
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p != 0; ++p)
        h = (h ^ *p) * 1099511628211ull;
    return static_cast<std::size_t>(h ^ (h >> 32));
}

// Names are unique in the table, so the first match of a scan from entry 0,
// the answer the table defines, is the only one.
int findVariable(const char *name) {
    const Vorna_Variable *table = vornaVariableTable.table;
    int scanFrom = 0;
    if (nameIndex.slots != nullptr) {
        for (std::size_t s = hashName(name) & nameIndex.mask; nameIndex.slots[s] >= 0;
             s = (s + 1) & nameIndex.mask)
            if (std::strcmp(table[nameIndex.slots[s]].name, name) == 0) return nameIndex.slots[s];
        scanFrom = nameIndex.covered;
    }
    for (int i = scanFrom; i < vornaVariableTable.size; ++i)
        if (std::strcmp(table[i].name, name) == 0) return i;
    return -1;
}

// Brings the index up to the table, keeping at most half its slots in use:
// it is rebuilt four times as large when it would pass that.  A failed
// allocation leaves it as it was.
void indexNames() {
    const int size = vornaVariableTable.size;
    if (size < kIndexFrom) return;
    const std::size_t needed = 2 * static_cast<std::size_t>(size);
    if (nameIndex.slots == nullptr || needed > nameIndex.mask + 1) {
        std::size_t count = 64;
        while (count < 2 * needed) count *= 2;
        auto *slots = static_cast<int *>(std::malloc(count * sizeof(int)));
        if (slots == nullptr) return;
        std::fill(slots, slots + count, -1);
        std::free(nameIndex.slots);
        nameIndex.slots = slots;
        nameIndex.mask = count - 1;
        nameIndex.covered = 0;
    }
    const Vorna_Variable *table = vornaVariableTable.table;
    for (; nameIndex.covered < size; ++nameIndex.covered) {
        std::size_t s = hashName(table[nameIndex.covered].name) & nameIndex.mask;
        while (nameIndex.slots[s] >= 0) s = (s + 1) & nameIndex.mask;
        nameIndex.slots[s] = nameIndex.covered;
    }
}

// The variable table with room for `entries`, or null.  It grows by doubling,
// so that n variables copy O(n) entries in all; the entries beyond size are
// never read.
Vorna_Variable *variableTableFor(int entries) {
    const std::size_t wanted = static_cast<std::size_t>(entries);
    if (wanted <= variableSlots) return vornaVariableTable.table;
    const std::size_t slots = std::max(wanted, 2 * variableSlots);
    auto *table = static_cast<Vorna_Variable *>(
        std::realloc(vornaVariableTable.table, slots * sizeof(Vorna_Variable)));
    if (table != nullptr) variableSlots = slots;
    return table;
}

Vorna_Edge foaTerminal(const char *name) {
    const int known = findVariable(name);
    if (known >= 0) return vornaVariableTable.table[known].term;

    Vorna_VariableTable &vt = vornaVariableTable;
    const int n = vt.size;
    vt.size = n + 1;
    Vorna_Variable *table = variableTableFor(n + 1);
    if (table == nullptr) outOfMemory("\nVORNA (Vorna_FoaTerminal): Out of memory error!\n");
    vt.table = table;
    char *copy = strdup(name);
    if (copy == nullptr) outOfMemory("\nVORNA (Vorna_FoaTerminal): Out of memory error!\n");
    table[n].name = copy;
    table[n].term = vorna_termNull;
    table[n].flag = 0;
    table[n].order = table[0].order;
    bump(table[0].order);

    Vorna_Edge term = foaNode(n, vorna_termFalse, vorna_termTrue);
    vt.table[n].term = term;
    term.node->count = 0;  // both successors are the terminal: nothing below
    bump(vornaNodeTable.numf);
    indexNames();
    return term;
}

inline bool validIndex(int v) { return v >= 0 && v < vornaVariableTable.size; }

inline int orderOf(int v) { return vornaVariableTable.table[v].order; }

// The entry of an edge's variable, or null when the edge has no node or the
// node's index lies outside the table.
const Vorna_Variable *variableOf(Vorna_Edge f) {
    if (f.node == nullptr || !validIndex(f.node->v)) return nullptr;
    return &vornaVariableTable.table[f.node->v];
}

// ===========================================================================
// If-then-else
// ===========================================================================

// a becomes NOT b and b becomes NOT a.
inline void complExchangeEdges(Vorna_Edge &a, Vorna_Edge &b) {
    Vorna_Edge oldA = a;
    a = negate(b);
    b = negate(oldA);
}

inline void swapEdges(Vorna_Edge &a, Vorna_Edge &b) {
    Vorna_Edge t = a;
    a = b;
    b = t;
}

inline bool above(const Vorna_Node *a, const Vorna_Node *b) {
    return reinterpret_cast<uintptr_t>(a) > reinterpret_cast<uintptr_t>(b);
}

void checkIteArguments(Vorna_Edge f, Vorna_Edge g, Vorna_Edge h) {
    if (f.node == nullptr) badArgument("ERROR (Vorna_ITE): f = NULL!\n");
    if (g.node == nullptr) badArgument("ERROR (Vorna_ITE): g = NULL!\n");
    if (h.node == nullptr) badArgument("ERROR (Vorna_ITE): h = NULL!\n");
    if (!isLive(f.node)) badArgument("ERROR (Vorna_ITE): Bad f\n");
    if (!isLive(g.node)) badArgument("ERROR (Vorna_ITE): Bad g\n");
    if (!isLive(h.node)) badArgument("ERROR (Vorna_ITE): Bad h\n");
}

// Rewrites the triple into its standard form; the five rules run once each,
// in order, each on what the ones before it left.
void standardTriple(Vorna_Edge &f, Vorna_Edge &g, Vorna_Edge &h, Vorna_Node *one) {
    if (f.node == g.node) g = f.mark == g.mark ? vorna_termTrue : vorna_termFalse;
    if (f.node == h.node) h = f.mark == h.mark ? vorna_termFalse : vorna_termTrue;
    if (g.node == one && above(f.node, h.node)) {
        if (g.mark == 0) swapEdges(f, h);
        else complExchangeEdges(f, h);
    }
    if (h.node == one && above(f.node, g.node)) {
        if (h.mark == 1) swapEdges(f, g);
        else complExchangeEdges(f, g);
    }
    if (g.node == h.node && g.mark != h.mark && above(f.node, g.node)) {
        Vorna_Edge oldF = f;
        f = g;
        g = oldF;
        h = negate(oldF);
    }
}

// Makes f and g regular; returns whether the result must be inverted.
bool normaliseMarks(Vorna_Edge &f, Vorna_Edge &g, Vorna_Edge &h) {
    if (f.mark == 0) {
        if (g.mark == 0) return false;
        g.mark = 0;
        h = negate(h);
        return true;
    }
    f.mark = 0;
    if (h.mark == 0) {
        swapEdges(g, h);
        return false;
    }
    complExchangeEdges(g, h);
    return true;
}

// Then and else cofactors of e with respect to variable top.
inline void cofactors(Vorna_Edge e, int eVar, int top, Vorna_Edge &hi, Vorna_Edge &lo) {
    if (eVar != top) {
        hi = lo = e;
        return;
    }
    hi = e.node->t;
    lo = e.node->f;
    if (e.mark) {
        hi = negate(hi);
        lo = negate(lo);
    }
}

Vorna_Edge ite(Vorna_Edge f, Vorna_Edge g, Vorna_Edge h) {
    static int topF, topG, topH;

    checkIteArguments(f, g, h);
    Vorna_Node *const one = terminalNode();
    standardTriple(f, g, h, one);

    // Terminal cases: answered before the cache is touched.
    if (f.node == one) return f.mark == 0 ? g : h;
    if (g.node == h.node) {
        if (g.mark == h.mark) return g;
        if (g.node == one) return g.mark == 0 ? f : negate(f);
    }

    const bool complement = normaliseMarks(f, g, h);

    // Look-up.
    Vorna_IteCache &cache = vornaIteCache;
    {
        const Vorna_IteCacheEntry &e = cache.table[iteSlot(f.node, g.node, h.node, cache.size)];
        bump(cache.search);
        if (e.ok && e.f == f.node && e.g == g.node && e.h == h.node && e.hmark == h.mark) {
            bump(cache.find);
            fresh(e.result.node);
            return complement ? negate(e.result) : e.result;
        }
    }

    // Top variable: the smallest order among the non-constant arguments.
    topF = f.node->v;
    topG = g.node->v;
    topH = h.node->v;
    const int oF = orderOf(topF), oG = orderOf(topG), oH = orderOf(topH);
    int top;
    if (oF < oG || g.node == one) top = (oF < oH || h.node == one) ? topF : topH;
    else top = (oG <= oH || h.node == one) ? topG : topH;

    Vorna_Edge fT, fE, gT, gE, hT, hE;
    cofactors(f, topF, top, fT, fE);
    cofactors(g, topG, top, gT, gE);
    cofactors(h, topH, top, hT, hE);

    const Vorna_Edge thenResult = ite(fT, gT, hT);
    const Vorna_Edge elseResult = ite(fE, gE, hE);
    const Vorna_Edge r = foaNode(top, elseResult, thenResult);

    // Store.  The slot is found again: the recursion may have stored into it
    // and a collection may have emptied it, so its ok byte is read now.
    Vorna_IteCacheEntry &e = cache.table[iteSlot(f.node, g.node, h.node, cache.size)];
    if (e.ok) bump(cache.overwrite);
    e.f = f.node;
    e.g = g.node;
    e.h = h.node;
    e.result = r;
    e.hmark = h.mark;
    e.ok = 1;
    return complement ? negate(r) : r;
}

// ===========================================================================
// Restriction, composition and quantification: the walks over one diagram
// ===========================================================================
// Each walk checks its node at every level (a node below a live node is live,
// so in a diagram kept correctly only the top can fail) and, at the top, the
// variable index as well.  Each names its messages in a struct of its own.

struct RestrictWalk {
    static constexpr char badF[] = "ERROR (Vorna_Restrict): Bad f\n";
    static constexpr char badV[] = "ERROR (Vorna_Restrict): Bad v\n";
};
struct ComposeWalk {
    static constexpr char badF[] = "ERROR (Vorna_Compose): Bad f\n";
    static constexpr char badV[] = "ERROR (Vorna_Compose): Bad v\n";
};

template <class Walk>
inline void checkLevel(Vorna_Edge f) {
    if (!liveEdge(f)) badArgument(Walk::badF);
}

// The checks of the exported entry points, in this order: f, then v.
template <class Walk>
inline void checkWalkArguments(Vorna_Edge f, int v) {
    checkLevel<Walk>(f);
    if (!validIndex(v)) badArgument(Walk::badV);
}

// Restriction and composition walk f down to v's level and rebuild the
// levels above through the unique table; negation commutes with them, so f's
// mark is applied once to each level's result.  No memo: shared subdiagrams
// are walked once per path.

Vorna_Edge restrictRec(Vorna_Edge f, int v, unsigned char value) {
    checkLevel<RestrictWalk>(f);
    if (f.node == terminalNode()) return f;
    const int t = f.node->v;
    if (orderOf(t) > orderOf(v)) return f;
    if (t == v) return transferMark(value ? f.node->t : f.node->f, f.mark);
    const Vorna_Edge lo = restrictRec(f.node->f, v, value);
    const Vorna_Edge hi = restrictRec(f.node->t, v, value);
    return transferMark(foaNode(t, lo, hi), f.mark);
}

// Joins a rebuilt level of composition.  When g brought a variable ordered at
// or before t into a successor, a node made directly would be unordered, so
// such a level is joined through if-then-else on t's own edge instead.
Vorna_Edge joinLevel(int t, Vorna_Edge lo, Vorna_Edge hi) {
    const int ot = orderOf(t);
    if (orderOf(lo.node->v) <= ot || orderOf(hi.node->v) <= ot)
        return ite(vornaVariableTable.table[t].term, hi, lo);
    return foaNode(t, lo, hi);
}

Vorna_Edge composeRec(Vorna_Edge f, int v, Vorna_Edge g) {
    checkLevel<ComposeWalk>(f);
    if (f.node == terminalNode()) return f;
    const int t = f.node->v;
    if (orderOf(t) > orderOf(v)) return f;
    if (t == v) return transferMark(ite(g, f.node->t, f.node->f), f.mark);
    const Vorna_Edge lo = composeRec(f.node->f, v, g);
    const Vorna_Edge hi = composeRec(f.node->t, v, g);
    return transferMark(joinLevel(t, lo, hi), f.mark);
}

// Quantification applies f's mark to each successor on the way down, since
// it does not commute with negation, and rebuilds every level through
// if-then-else.  At v's level the two cofactors are joined by the
// quantifier's own connective.

struct ForAllWalk {
    static constexpr char badF[] = "ERROR (Vorna_A): Bad f\n";
    static constexpr char badV[] = "ERROR (Vorna_A): Bad v\n";
    static Vorna_Edge join(Vorna_Edge hi, Vorna_Edge lo) { return ite(hi, lo, vorna_termFalse); }
};
struct ExistsWalk {
    static constexpr char badF[] = "ERROR (Vorna_E): Bad f\n";
    static constexpr char badV[] = "ERROR (Vorna_E): Bad v\n";
    static Vorna_Edge join(Vorna_Edge hi, Vorna_Edge lo) { return ite(hi, vorna_termTrue, lo); }
};

template <class Quantifier>
Vorna_Edge quantifyRec(Vorna_Edge f, int v) {
    checkLevel<Quantifier>(f);
    if (f.node == terminalNode()) return f;
    const int t = f.node->v;
    if (orderOf(t) > orderOf(v)) return f;
    const Vorna_Edge lo = transferMark(f.node->f, f.mark);
    if (t == v) return Quantifier::join(transferMark(f.node->t, f.mark), lo);
    const Vorna_Edge loQ = quantifyRec<Quantifier>(lo, v);
    const Vorna_Edge hiQ = quantifyRec<Quantifier>(transferMark(f.node->t, f.mark), v);
    return ite(vornaVariableTable.table[t].term, hiQ, loQ);
}

}  // namespace

// ===========================================================================
// Exported functions
// ===========================================================================

void Vorna_Init(void) { init(); }

void Vorna_Exit(void) { exitLibrary(); }

char *Vorna_About(void) {
    char *text = static_cast<char *>(std::malloc(4));
    if (text != nullptr) std::memcpy(text, "1.0", 4);
    return text;
}

void Vorna_AddCache(void (*gc)(void)) { addCache(gc); }

unsigned char Vorna_isOK(Vorna_Edge f) { return liveEdge(f) ? 1 : 0; }

Vorna_Edge Vorna_GetThen(Vorna_Edge f) { return f.node != nullptr ? f.node->t : vorna_termNull; }

Vorna_Edge Vorna_GetElse(Vorna_Edge f) { return f.node != nullptr ? f.node->f : vorna_termNull; }

int Vorna_GetVariable(Vorna_Edge f) { return f.node != nullptr ? f.node->v : -1; }

void Vorna_SelectNode(Vorna_Edge f) {
    if (f.node != nullptr) selectNode(f.node);
}

void Vorna_DeselectNode(Vorna_Edge f) {
    if (f.node != nullptr) deselectNode(f.node);
}

unsigned char Vorna_isSelected(Vorna_Edge f) {
    return f.node != nullptr && isSelected(f.node) ? 1 : 0;
}

Vorna_Edge Vorna_NOT(Vorna_Edge f) { return negate(f); }

Vorna_Edge Vorna_TransferMark(Vorna_Edge f, unsigned char mark) { return transferMark(f, mark); }

Vorna_Edge Vorna_FoaNode(int v, Vorna_Edge pf, Vorna_Edge pt) { return foaNode(v, pf, pt); }

void Vorna_IncCounter(void) { incCounter(); }

void Vorna_Fresh(Vorna_Edge f) { fresh(f.node); }

void Vorna_Fortify(Vorna_Edge f) { fortify(f.node); }

void Vorna_Garbage(void) { collect(); }

Vorna_Edge Vorna_FoaTerminal(const char *name) { return foaTerminal(name); }

Vorna_Edge Vorna_FindTerminal(const char *name) {
    const int i = findVariable(name);
    return i >= 0 ? vornaVariableTable.table[i].term : vorna_termNull;
}

const char *Vorna_GetVariableName(Vorna_Edge f) {
    const Vorna_Variable *var = variableOf(f);
    return var != nullptr ? var->name : nullptr;
}

char Vorna_GetVariableChar(Vorna_Edge f) {
    const Vorna_Variable *var = variableOf(f);
    return var != nullptr ? var->name[0] : '\0';
}

const char *Vorna_GetIthVariableName(int i) {
    return validIndex(i) ? vornaVariableTable.table[i].name : nullptr;
}

int Vorna_GetVariableOrder(Vorna_Edge f) {
    const Vorna_Variable *var = variableOf(f);
    return var != nullptr ? var->order : -1;
}

Vorna_Edge Vorna_ITE(Vorna_Edge f, Vorna_Edge g, Vorna_Edge h) { return ite(f, g, h); }

Vorna_Edge Vorna_Restrict(Vorna_Edge f, int v, unsigned char value) {
    checkWalkArguments<RestrictWalk>(f, v);
    return restrictRec(f, v, value);
}

Vorna_Edge Vorna_Compose(Vorna_Edge f, int v, Vorna_Edge g) {
    checkWalkArguments<ComposeWalk>(f, v);
    return composeRec(f, v, g);
}

Vorna_Edge Vorna_A(Vorna_Edge f, int v) {
    checkWalkArguments<ForAllWalk>(f, v);
    return quantifyRec<ForAllWalk>(f, v);
}

Vorna_Edge Vorna_E(Vorna_Edge f, int v) {
    checkWalkArguments<ExistsWalk>(f, v);
    return quantifyRec<ExistsWalk>(f, v);
}
