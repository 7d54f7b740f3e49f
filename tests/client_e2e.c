/* client_e2e: a plain C11 client, built without PIE, that uses the whole
 * interface the way a user does and checks what it gets back.
 *
 * Built non-PIE, the program owns copy-relocated instances of the sixteen
 * data objects; the library must read and write those copies, so every
 * comparison of an accessor with a record field below is also a check that
 * the library and the client see the same object.
 *
 * Functions are checked against truth tables that the client computes by
 * evaluating the node records itself; counters against values derived from
 * the interface's rules (hash chains, the collector's walk of the creation
 * list, the ITE cache's slot formula).  The program prints one line per
 * failed check and exits with status 1 if there was any.
 *
 * Stages:
 *   1. the loaded state, before Vorna_Init, and the non-PIE set-up
 *   2. start-up with changed sizes, two client cleaners
 *   3. variables
 *   4. connectives through Vorna_ITE, and Vorna_FoaNode by hand
 *   5. restriction, composition, both quantifiers
 *   6. one collection whose outcome is derived in full
 *   7. many generations with automatic collections, a client memo kept
 *      clean by its cleaner, quantification results kept in the EAx cache
 *   8. diagram measures, select and repair
 *   9. Vorna_Exit, a second start-up with a tiny ITE cache whose counters
 *      follow a model of the slot formula
 */
#include <elf.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vorna.h"

#define NVARS 6
#define ROWS 64 /* 2^NVARS assignments: a truth table is one uint64_t */

/* ======================================================================== */
/* Checks                                                                   */
/* ======================================================================== */

static int failures;
static const char *stage = "start";

static void fail(int line, const char *what) {
    printf("FAIL [%s] line %d: %s\n", stage, line, what);
    ++failures;
}

#define CHECK(cond)                                                          \
    do {                                                                     \
        if (!(cond)) fail(__LINE__, #cond);                                  \
    } while (0)

#define CHECK_INT(seen, expected)                                            \
    do {                                                                     \
        long long seen_ = (long long)(seen), expected_ = (long long)(expected); \
        if (seen_ != expected_) {                                            \
            char text_[256];                                                 \
            snprintf(text_, sizeof text_, "%s is %lld, expected %s = %lld",  \
                     #seen, seen_, #expected, expected_);                    \
            fail(__LINE__, text_);                                           \
        }                                                                    \
    } while (0)

static int sameEdge(Vorna_Edge a, Vorna_Edge b) { return a.node == b.node && a.mark == b.mark; }

#define CHECK_EDGE(a, b) CHECK(sameEdge((a), (b)))

/* ======================================================================== */
/* A set of node addresses (open addressing), for walks of the client's own  */
/* ======================================================================== */

typedef struct {
    const Vorna_Node **slot;
    size_t capacity; /* a power of two */
    size_t used;
} NodeSet;

static void setInit(NodeSet *s, size_t capacity) {
    s->slot = calloc(capacity, sizeof *s->slot);
    s->capacity = capacity;
    s->used = 0;
    if (s->slot == NULL) {
        printf("FAIL: out of memory in the client\n");
        exit(1);
    }
}

static void setClear(NodeSet *s) {
    memset(s->slot, 0, s->capacity * sizeof *s->slot);
    s->used = 0;
}

static void setFree(NodeSet *s) { free(s->slot); }

/* 1 when n was not in the set yet. */
static int setAdd(NodeSet *s, const Vorna_Node *n) {
    size_t i = ((uintptr_t)n >> 3) * 0x9E3779B97F4A7C15u & (s->capacity - 1);
    while (s->slot[i] != NULL) {
        if (s->slot[i] == n) return 0;
        i = (i + 1) & (s->capacity - 1);
    }
    if (2 * (s->used + 1) > s->capacity) {
        printf("FAIL: node set of the client overflows\n");
        exit(1);
    }
    s->slot[i] = n;
    ++s->used;
    return 1;
}

static int setHas(const NodeSet *s, const Vorna_Node *n) {
    size_t i = ((uintptr_t)n >> 3) * 0x9E3779B97F4A7C15u & (s->capacity - 1);
    while (s->slot[i] != NULL) {
        if (s->slot[i] == n) return 1;
        i = (i + 1) & (s->capacity - 1);
    }
    return 0;
}

static NodeSet scratch; /* reused by the walks below */

/* ======================================================================== */
/* Reading the records                                                      */
/* ======================================================================== */

static Vorna_Edge var[NVARS]; /* the variables, in creation order */

static Vorna_Node *terminal(void) { return vorna_termTrue.node; }

static int isLiveNode(const Vorna_Node *n) { return n->count == 0 || n->count == vornaCount; }

static int orderOfIndex(int v) { return vornaVariableTable.table[v].order; }

/* The value of e under assignment a (bit i of a: the variable created i-th),
 * read from the node records: the terminal node is true, a mark negates. */
static int evaluate(Vorna_Edge e, unsigned a) {
    int negated = e.mark != 0;
    const Vorna_Node *n = e.node;
    for (int steps = 0; n->v != 0; ++steps) {
        if (steps > NVARS || n->v < 1 || n->v > NVARS) {
            fail(__LINE__, "a path leaves the variables of the truth tables");
            return 0;
        }
        const Vorna_Edge next = ((a >> (n->v - 1)) & 1u) ? n->t : n->f;
        negated ^= next.mark != 0;
        n = next.node;
    }
    return !negated;
}

static uint64_t truthTable(Vorna_Edge e) {
    uint64_t t = 0;
    for (unsigned a = 0; a < ROWS; ++a)
        if (evaluate(e, a)) t |= (uint64_t)1 << a;
    return t;
}

static uint64_t varTable(int p) {
    uint64_t t = 0;
    for (unsigned a = 0; a < ROWS; ++a)
        if ((a >> p) & 1u) t |= (uint64_t)1 << a;
    return t;
}

static uint64_t cofactorTable(uint64_t t, int p, int value) {
    uint64_t r = 0;
    for (unsigned a = 0; a < ROWS; ++a) {
        const unsigned b = value ? (a | (1u << p)) : (a & ~(1u << p));
        if ((t >> b) & 1u) r |= (uint64_t)1 << a;
    }
    return r;
}

static uint64_t composeTable(uint64_t f, int p, uint64_t g) {
    return (g & cofactorTable(f, p, 1)) | (~g & cofactorTable(f, p, 0));
}

/* The diagram's form, checked on every node reachable from e: the then edge
 * is never complemented, the two successors differ, every successor lies
 * strictly below its parent in the variable order, every node is live. */
static void checkFormRec(const Vorna_Node *n, int line) {
    if (n == terminal() || !setAdd(&scratch, n)) return;
    if (n->t.mark != 0) fail(line, "a then edge carries a mark");
    if (n->f.node == n->t.node && n->f.mark == n->t.mark) fail(line, "a node with equal successors");
    if (!isLiveNode(n)) fail(line, "a node of a fresh result is not live");
    const Vorna_Node *kids[2] = {n->f.node, n->t.node};
    for (int k = 0; k < 2; ++k) {
        if (kids[k] == NULL) {
            fail(line, "a null successor below a variable node");
            continue;
        }
        if (kids[k] != terminal() && orderOfIndex(kids[k]->v) <= orderOfIndex(n->v))
            fail(line, "a successor is not ordered below its parent");
        checkFormRec(kids[k], line);
    }
}

static void checkForm(Vorna_Edge e, int line) {
    setClear(&scratch);
    checkFormRec(e.node, line);
}

/* Collects the distinct nodes reachable from n (the terminal included). */
static void reachRec(const Vorna_Node *n, NodeSet *seen) {
    if (n == NULL || !setAdd(seen, n)) return;
    reachRec(n->f.node, seen);
    reachRec(n->t.node, seen);
}

static int countNodes(Vorna_Edge e) {
    setClear(&scratch);
    reachRec(e.node, &scratch);
    return (int)scratch.used;
}

/* Nodes reachable from e whose count is not 0: what Vorna_Fortify changes. */
static int countUnfortified(Vorna_Edge e) {
    setClear(&scratch);
    reachRec(e.node, &scratch);
    int n = 0;
    for (size_t i = 0; i < scratch.capacity; ++i)
        if (scratch.slot[i] != NULL && scratch.slot[i]->count != 0) ++n;
    return n;
}

static int allLive(Vorna_Edge e) {
    setClear(&scratch);
    reachRec(e.node, &scratch);
    for (size_t i = 0; i < scratch.capacity; ++i)
        if (scratch.slot[i] != NULL && !isLiveNode(scratch.slot[i])) return 0;
    return 1;
}

static int longestPath(const Vorna_Node *n) {
    if (n == NULL) return 0;
    const int lo = longestPath(n->f.node), hi = longestPath(n->t.node);
    return 1 + (lo > hi ? lo : hi);
}

/* Sum of levels and number of visits over every path of the unfolded tree. */
static void levelSums(const Vorna_Node *n, long level, long *sum, long *visits) {
    if (n == NULL) return;
    *sum += level;
    ++*visits;
    levelSums(n->f.node, level + 1, sum, visits);
    levelSums(n->t.node, level + 1, sum, visits);
}

/* ======================================================================== */
/* The unique table, the storage and the accessors                          */
/* ======================================================================== */

/* The chain a node belongs in: successor addresses plus the variable, as
 * pointer-wide unsigned integers, modulo the table size; 0 goes to 1. */
static int chainOf(int v, const Vorna_Node *pf, const Vorna_Node *pt) {
    const uintptr_t sum = (uintptr_t)pf + (uintptr_t)pt + (uintptr_t)(intptr_t)v;
    const uintptr_t h = sum % (uintptr_t)(unsigned)vornaNodeTable.size;
    return h == 0 ? 1 : (int)h;
}

/* The size each block was made with: a block takes the value vornaBlockSize
 * has when it is made, so the client notes new blocks before it changes the
 * size. */
#define MAX_BLOCKS 256
static int blockRecords[MAX_BLOCKS];
static int knownBlocks;

static void trackBlocks(void) {
    for (; knownBlocks < vornaNodeTable.blocknumber && knownBlocks < MAX_BLOCKS; ++knownBlocks)
        blockRecords[knownBlocks] = vornaBlockSize;
}

static int inSomeBlock(const Vorna_Node *n) {
    for (int b = 0; b < knownBlocks; ++b) {
        const Vorna_Node *first = vornaNodeTable.blocktable[b];
        if (n >= first && n < first + blockRecords[b]) {
            /* Whole records only. */
            return ((const char *)n - (const char *)first) % (long)sizeof(Vorna_Node) == 0;
        }
    }
    return 0;
}

/* Every accessor returns the field of the record the client sees. */
static void checkAccessors(int line) {
    const Vorna_NodeTable *nt = &vornaNodeTable;
    if (Vorna_NodeTableSize() != nt->size || Vorna_NodeTableMax() != nt->max ||
        Vorna_NodeTableNum() != nt->num || Vorna_NodeTableNumF() != nt->numf ||
        Vorna_NodeTableFOA() != nt->foa || Vorna_NodeTableCompare() != nt->compare ||
        Vorna_NodeTableAdd() != nt->add || Vorna_NodeTableGarbage() != nt->garbage ||
        Vorna_NodeTableGenerated() != nt->generated ||
        Vorna_NodeTableBlockNumber() != nt->blocknumber ||
        Vorna_IteCacheFind() != vornaIteCache.find ||
        Vorna_IteCacheOverwrite() != vornaIteCache.overwrite)
        fail(line, "an accessor disagrees with the record the client reads");
    if (nt->max < nt->num) fail(line, "max below num");
}

/* Walks every chain of the slot array and checks it against the rules: each
 * node in the chain its hash names, linked both ways (the head's prev being
 * the slot before viewed as a record), sorted by descending variable, no two
 * equal nodes; every node inside a block; the free list and the nodes in use
 * together make up every record generated; the chain statistics. */
static void checkUniqueTable(int line) {
    const Vorna_NodeTable *nt = &vornaNodeTable;
    int used = 0, longest = 0, total = 0;
    trackBlocks();
    CHECK(nt->blocknumber <= MAX_BLOCKS);
    if (nt->table[0] != NULL) fail(line, "slot 0 heads a chain");
    if (nt->table[nt->size] != terminal()) fail(line, "slot size does not hold the terminal node");
    for (int h = 1; h < nt->size; ++h) {
        const Vorna_Node *n = nt->table[h];
        if (n == NULL) continue;
        ++used;
        int length = 0;
        const Vorna_Node *before = (const Vorna_Node *)(const void *)&nt->table[h - 1];
        for (; n != NULL; before = n, n = n->next) {
            ++length;
            if (n->prev != before) fail(line, "a chain's prev link is broken");
            if (chainOf(n->v, n->f.node, n->t.node) != h) fail(line, "a node lies in the wrong chain");
            if (n->next != NULL && n->next->v > n->v) fail(line, "a chain is not sorted by variable");
            if (n->t.mark != 0) fail(line, "a stored then edge is complemented");
            if (n->count < 0) fail(line, "a node is left selected");
            if (!inSomeBlock(n)) fail(line, "a node lies outside every block");
            for (const Vorna_Node *m = n->next; m != NULL && m->v == n->v; m = m->next)
                if (m->f.node == n->f.node && m->f.mark == n->f.mark && m->t.node == n->t.node)
                    fail(line, "two equal nodes in the unique table");
        }
        total += length;
        if (length > longest) longest = length;
    }
    CHECK_INT(total, nt->num - 1); /* the terminal node is in no chain */
    CHECK_INT(Vorna_ListUsed(), used);
    CHECK_INT(Vorna_ListMaxLength(), longest);
    if (used == 0) CHECK(isnan(Vorna_ListAvgLength()));
    else CHECK(Vorna_ListAvgLength() == (double)total / used);

    int freeRecords = 0;
    for (const Vorna_Node *n = vornaFreeNodes; n != NULL; n = n->list) {
        if (!inSomeBlock(n)) {
            fail(line, "a free record lies outside every block");
            break;
        }
        if (++freeRecords > nt->generated) {
            fail(line, "the free list does not end");
            break;
        }
    }
    CHECK_INT(freeRecords + nt->num - 1, nt->generated);
    long generated = 0;
    for (int b = 0; b < knownBlocks; ++b) generated += blockRecords[b];
    CHECK_INT(nt->generated, generated);
    checkAccessors(line);
}

/* ======================================================================== */
/* Connectives, all through Vorna_ITE                                       */
/* ======================================================================== */

static Vorna_Edge AND(Vorna_Edge f, Vorna_Edge g) { return Vorna_ITE(f, g, vorna_termFalse); }
static Vorna_Edge OR(Vorna_Edge f, Vorna_Edge g) { return Vorna_ITE(f, vorna_termTrue, g); }
static Vorna_Edge XOR(Vorna_Edge f, Vorna_Edge g) { return Vorna_ITE(f, Vorna_NOT(g), g); }
static Vorna_Edge IMPLIES(Vorna_Edge f, Vorna_Edge g) { return Vorna_ITE(f, g, vorna_termTrue); }
static Vorna_Edge MAJ(Vorna_Edge a, Vorna_Edge b, Vorna_Edge c) {
    return Vorna_ITE(a, OR(b, c), AND(b, c));
}

/* ======================================================================== */
/* The client's own caches                                                  */
/* ======================================================================== */

/* A memo from truth tables to diagrams.  Its cleaner drops every entry whose
 * result is not live, as the cleaner contract asks; a hit is refreshed, the
 * way the ITE cache refreshes its own hits, so that a result kept from an
 * older generation is live again before it is used. */
#define MEMO_SIZE 257
typedef struct {
    uint64_t key;
    Vorna_Edge result;
    unsigned char ok;
} MemoEntry;
static MemoEntry memo[MEMO_SIZE];
static int memoHits, memoCleanerRuns, otherCleanerRuns;
static char cleanerLog[256];
static int cleanerLogLength;

static size_t memoSlot(uint64_t key) { return (size_t)((key * 0x9E3779B97F4A7C15u) >> 7) % MEMO_SIZE; }

/* Every valid entry of the library's caches refers only to live nodes. */
static int libraryCachesClean(void) {
    for (int i = 0; i < vornaIteCache.size; ++i) {
        const Vorna_IteCacheEntry *e = &vornaIteCache.table[i];
        if (e->ok && (!isLiveNode(e->f) || !isLiveNode(e->g) || !isLiveNode(e->h) ||
                      !isLiveNode(e->result.node)))
            return 0;
    }
    for (int i = 0; i < vornaEAxCache.size; ++i) {
        const Vorna_EAxCacheEntry *e = &vornaEAxCache.table[i];
        if (e->ok && (!isLiveNode(e->f) || !isLiveNode(e->result.node))) return 0;
    }
    return 1;
}

static int inItsChain(const Vorna_Node *n) {
    const Vorna_Node *m = vornaNodeTable.table[chainOf(n->v, n->f.node, n->t.node)];
    while (m != NULL && m != n) m = m->next;
    return m == n;
}

static void memoCleaner(void) {
    ++memoCleanerRuns;
    if (cleanerLogLength + 1 < (int)sizeof cleanerLog) cleanerLog[cleanerLogLength++] = 'M';
    /* The library's cleaners run first, and garbage is counted before any. */
    if (!libraryCachesClean()) fail(__LINE__, "the library's caches are not clean when the client's cleaner runs");
    if (vornaNodeTable.garbage != memoCleanerRuns) fail(__LINE__, "garbage does not count this collection yet");
    for (size_t i = 0; i < MEMO_SIZE; ++i) {
        MemoEntry *e = &memo[i];
        if (!e->ok || isLiveNode(e->result.node)) continue;
        /* Nothing is reclaimed before the cleaners return: a doomed node
         * still holds its stale stamp and still lies in its chain. */
        if (e->result.node->count <= 0 || e->result.node->count > vornaCount ||
            !inItsChain(e->result.node))
            fail(__LINE__, "a node was reclaimed before the cleaners ran");
        e->ok = 0;
    }
}

static void otherCleaner(void) {
    ++otherCleanerRuns;
    if (cleanerLogLength + 1 < (int)sizeof cleanerLog) cleanerLog[cleanerLogLength++] = 'O';
}

/* The diagram of truth table t, built by Shannon expansion on the first
 * variable t depends on, through the memo. */
static Vorna_Edge build(uint64_t t) {
    if (t == 0) return vorna_termFalse;
    if (t == ~(uint64_t)0) return vorna_termTrue;
    MemoEntry *e = &memo[memoSlot(t)];
    if (e->ok && e->key == t) {
        ++memoHits;
        Vorna_Fresh(e->result);
        return e->result;
    }
    int p = 0;
    while (cofactorTable(t, p, 0) == cofactorTable(t, p, 1)) ++p;
    const Vorna_Edge hi = build(cofactorTable(t, p, 1));
    const Vorna_Edge lo = build(cofactorTable(t, p, 0));
    const Vorna_Edge r = Vorna_ITE(var[p], hi, lo);
    e = &memo[memoSlot(t)]; /* the recursion may have filled the slot */
    e->key = t;
    e->result = r;
    e->ok = 1;
    return r;
}

/* Quantification results kept in the library's EAx cache, which the
 * library keeps clean across collections: f is the argument's node, key[0]
 * the variable, key[1] 0 for A and 1 for E, keymark the argument's mark. */
static int eaxHits;

static size_t eaxSlot(const Vorna_Node *f, int v, int q) {
    return (size_t)((((uintptr_t)f >> 3) * 31u + (unsigned)v * 7u + (unsigned)q) %
                    (unsigned)vornaEAxCache.size);
}

static Vorna_Edge quantify(Vorna_Edge f, int v, int exists) {
    Vorna_EAxCacheEntry *e = &vornaEAxCache.table[eaxSlot(f.node, v, exists)];
    if (e->ok && e->f == f.node && e->key[0] == v && e->key[1] == exists && e->keymark == f.mark) {
        ++eaxHits;
        Vorna_Fresh(e->result);
        return e->result;
    }
    const Vorna_Edge r = exists ? Vorna_E(f, v) : Vorna_A(f, v);
    e = &vornaEAxCache.table[eaxSlot(f.node, v, exists)];
    e->f = f.node;
    e->key[0] = v;
    e->key[1] = exists;
    e->keymark = f.mark;
    e->result = r;
    e->ok = 1;
    return r;
}

/* A fixed pseudo-random sequence (xorshift64). */
static uint64_t rngState = 0x2545F4914F6CDD1Du;
static uint64_t rng(void) {
    rngState ^= rngState << 13;
    rngState ^= rngState >> 7;
    rngState ^= rngState << 17;
    return rngState;
}

/* ======================================================================== */
/* Stage 1: loaded state and the non-PIE set-up                             */
/* ======================================================================== */

extern char __executable_start[], _end[];

static int insideExecutable(const void *p) {
    return (const char *)p >= __executable_start && (const char *)p < _end;
}

static void stageLoaded(void) {
    stage = "loaded";
    /* The program is a non-PIE executable ... */
    FILE *self = fopen("/proc/self/exe", "rb");
    Elf64_Ehdr header;
    CHECK(self != NULL);
    if (self != NULL) {
        CHECK(fread(&header, sizeof header, 1, self) == 1);
        fclose(self);
        CHECK_INT(header.e_type, ET_EXEC);
    }
    /* ... so the data objects it uses are copies inside its own image. */
    const void *objects[] = {&vornaBlockSize, &vornaIteCacheSize, &vornaEAxCacheSize,
                             &vornaNodeTable, &vornaVariableTable, &vornaIteCache,
                             &vornaEAxCache, &vornaCacheList, &vornaCount, &vornaFreeNodes,
                             &vornaFirstNewNode, &vornaFreshNodes, &vornaNewNodes,
                             &vorna_termTrue, &vorna_termFalse, &vorna_termNull};
    for (size_t i = 0; i < sizeof objects / sizeof objects[0]; ++i)
        if (!insideExecutable(objects[i])) fail(__LINE__, "a data object is not copy-relocated");

    /* Loaded: the sizes hold their defaults, everything else is zero. */
    CHECK_INT(vornaBlockSize, 50021);
    CHECK_INT(vornaIteCacheSize, 500057);
    CHECK_INT(vornaEAxCacheSize, 100043);
    static const Vorna_NodeTable zeroTable;
    static const Vorna_IteCache zeroCache;
    static const Vorna_EAxCache zeroEAx;
    CHECK(memcmp(&vornaNodeTable, &zeroTable, sizeof zeroTable) == 0);
    CHECK(memcmp(&vornaIteCache, &zeroCache, sizeof zeroCache) == 0);
    CHECK(memcmp(&vornaEAxCache, &zeroEAx, sizeof zeroEAx) == 0);
    CHECK(vornaVariableTable.table == NULL && vornaVariableTable.size == 0);
    CHECK(vornaCacheList == NULL && vornaCount == 0);
    CHECK(vornaFreeNodes == NULL && vornaFirstNewNode == NULL);
    CHECK(vornaFreshNodes == NULL && vornaNewNodes == NULL);
    CHECK(vorna_termTrue.node == NULL && vorna_termFalse.node == NULL);
    CHECK(vorna_termNull.node == NULL && vorna_termNull.mark == 0);
    checkAccessors(__LINE__);

    /* The version text may be asked for at any time; the client frees it. */
    char *about = Vorna_About();
    CHECK(about != NULL && strcmp(about, "1.0") == 0);
    free(about);
}

/* ======================================================================== */
/* Stage 2: start-up                                                        */
/* ======================================================================== */

/* The state right after Vorna_Init with the given sizes. */
static void checkStartedState(int block, int iteSize, int eaxSize) {
    const Vorna_NodeTable *nt = &vornaNodeTable;
    CHECK_INT(nt->size, block);
    CHECK_INT(nt->max, 1);
    CHECK_INT(nt->num, 1);
    CHECK_INT(nt->numf, 1);
    CHECK_INT(nt->foa, 0);
    CHECK_INT(nt->compare, 0);
    CHECK_INT(nt->add, 0);
    CHECK_INT(nt->garbage, 0);
    CHECK_INT(nt->generated, block);
    CHECK_INT(nt->blocknumber, 1);
    CHECK_INT(vornaCount, 1);
    CHECK_INT(vornaIteCache.size, iteSize);
    CHECK_INT(vornaEAxCache.size, eaxSize);
    CHECK(vornaIteCache.search == 0 && vornaIteCache.find == 0 && vornaIteCache.overwrite == 0);
    CHECK(vornaEAxCache.search == 0 && vornaEAxCache.find == 0 && vornaEAxCache.overwrite == 0);
    int valid = 0;
    for (int i = 0; i < iteSize; ++i) valid += vornaIteCache.table[i].ok != 0;
    for (int i = 0; i < eaxSize; ++i) valid += vornaEAxCache.table[i].ok != 0;
    CHECK_INT(valid, 0);

    /* The terminal node and the constant edges. */
    const Vorna_Node *one = nt->table[nt->size];
    CHECK(one != NULL && one == vorna_termTrue.node && one == vorna_termFalse.node);
    CHECK(vorna_termTrue.mark == 0 && vorna_termFalse.mark == 1);
    CHECK(one->v == 0 && one->count == 0);
    CHECK(one->f.node == NULL && one->t.node == NULL);
    CHECK(vornaFirstNewNode == one && vornaFreshNodes == one && vornaNewNodes == one);
    int slots = 0;
    for (int h = 0; h < nt->size; ++h) slots += nt->table[h] != NULL;
    CHECK_INT(slots, 0);

    /* The free list: the whole first block, in address order. */
    const Vorna_Node *n = vornaFreeNodes;
    int records = 0;
    for (; n != NULL && records <= block; n = n->list, ++records)
        if (n != nt->blocktable[0] + records) break;
    CHECK_INT(records, block);
    CHECK(n == NULL);

    /* The variable table: entry 0 alone. */
    CHECK_INT(vornaVariableTable.size, 1);
    CHECK(strcmp(vornaVariableTable.table[0].name, "1") == 0);
    CHECK_INT(vornaVariableTable.table[0].order, 0);
    CHECK_INT(vornaVariableTable.table[0].flag, 1);
    CHECK(vornaVariableTable.table[0].term.node == NULL);

    /* The cache list: the two cleaners of the library's caches. */
    CHECK(vornaCacheList != NULL && vornaCacheList->next != NULL &&
          vornaCacheList->next->next == NULL);
    CHECK(vornaCacheList->gc != NULL && vornaCacheList->next->gc != NULL);

    CHECK_INT(Vorna_ListUsed(), 0);
    CHECK_INT(Vorna_ListMaxLength(), 0);
    CHECK(isnan(Vorna_ListAvgLength()));
    checkAccessors(__LINE__);

    /* Nothing lies before the boundary: a collection has nothing to do. */
    const int cleanersBefore = memoCleanerRuns + otherCleanerRuns;
    Vorna_Garbage();
    CHECK_INT(nt->garbage, 0);
    CHECK_INT(memoCleanerRuns + otherCleanerRuns, cleanersBefore);
}

static void stageStart(void) {
    stage = "start-up";
    /* The library reads the client's copies of the sizes. */
    vornaBlockSize = 1009;
    vornaIteCacheSize = 4099;
    vornaEAxCacheSize = 211;
    Vorna_Init();
    /* Start-up wrote the client's copies, or nothing below can be read. */
    if (vornaCount != 1 || vornaNodeTable.table == NULL || vorna_termTrue.node == NULL ||
        Vorna_NodeTableSize() != vornaNodeTable.size) {
        fail(__LINE__, "Vorna_Init did not write the records the client sees (a private alias of "
                       "the exported data?)");
        exit(1);
    }
    knownBlocks = 0;
    trackBlocks();
    checkStartedState(1009, 4099, 211);

    Vorna_AddCache(memoCleaner);
    Vorna_AddCache(otherCleaner);
    const Vorna_CacheList *third = vornaCacheList->next->next;
    CHECK(third != NULL && third->gc == memoCleaner);
    CHECK(third != NULL && third->next != NULL && third->next->gc == otherCleaner &&
          third->next->next == NULL);
}

/* ======================================================================== */
/* Stage 3: variables                                                       */
/* ======================================================================== */

static void makeVariables(void) {
    const Vorna_NodeTable *nt = &vornaNodeTable;
    char name[8];
    for (int i = 0; i < NVARS; ++i) {
        const int num = nt->num, numf = nt->numf, foa = nt->foa, add = nt->add;
        snprintf(name, sizeof name, "x%d", i);
        var[i] = Vorna_FoaTerminal(name);
        name[0] = 'q'; /* the table keeps a copy of its own */
        CHECK(strcmp(Vorna_GetVariableName(var[i]), name) != 0);
        name[0] = 'x';
        CHECK(strcmp(Vorna_GetVariableName(var[i]), name) == 0);
        CHECK_INT(Vorna_GetVariable(var[i]), i + 1);
        CHECK_INT(Vorna_GetVariableOrder(var[i]), i);
        CHECK_INT(Vorna_GetVariableChar(var[i]), 'x');
        CHECK(strcmp(Vorna_GetIthVariableName(i + 1), name) == 0);
        CHECK_INT(vornaVariableTable.size, i + 2);
        CHECK_INT(vornaVariableTable.table[0].order, i + 1);
        CHECK_INT(vornaVariableTable.table[i + 1].flag, 0);
        CHECK_EDGE(vornaVariableTable.table[i + 1].term, var[i]);
        CHECK_INT(var[i].mark, 0);
        CHECK_EDGE(Vorna_GetElse(var[i]), vorna_termFalse);
        CHECK_EDGE(Vorna_GetThen(var[i]), vorna_termTrue);
        CHECK_INT(var[i].node->count, 0);
        /* One node, fortified; a new greatest variable heads its chain, so
         * the search reads no link. */
        CHECK_INT(nt->num, num + 1);
        CHECK_INT(nt->numf, numf + 1);
        CHECK_INT(nt->foa, foa + 1);
        CHECK_INT(nt->add, add + 1);
        CHECK_INT(nt->compare, 0);
        CHECK(nt->table[chainOf(i + 1, terminal(), terminal())] == var[i].node);
        CHECK_EDGE(Vorna_FindTerminal(name), var[i]);
        /* Asking again changes nothing. */
        const Vorna_NodeTable before = *nt;
        CHECK_EDGE(Vorna_FoaTerminal(name), var[i]);
        CHECK(memcmp(&before, nt, sizeof before) == 0);
    }
    CHECK(Vorna_FoaTerminal("1").node == NULL); /* the constant's entry */
    CHECK(Vorna_FindTerminal("1").node == NULL);
    CHECK(Vorna_FindTerminal("x6").node == NULL);
    CHECK_INT(vornaVariableTable.size, NVARS + 1);
    CHECK(strcmp(Vorna_GetIthVariableName(0), "1") == 0);
    CHECK(strcmp(Vorna_GetVariableName(vorna_termTrue), "1") == 0);
    CHECK_INT(Vorna_GetVariableChar(vorna_termFalse), '1');
    CHECK_INT(Vorna_GetVariableOrder(vorna_termTrue), NVARS);
    CHECK_INT(Vorna_GetVariable(vorna_termTrue), 0);
    checkUniqueTable(__LINE__);
}

/* ======================================================================== */
/* Stage 4: connectives                                                     */
/* ======================================================================== */

/* The number of links the search of chain h reads for (v, pf, elseMark, pt),
 * and the node it finds, by the rules: links are read while passing nodes
 * of greater variable and along the run of v; looking at the head is free. */
static int simulateSearch(int v, const Vorna_Node *pf, unsigned char elseMark,
                          const Vorna_Node *pt, const Vorna_Node **found) {
    const Vorna_Node *n = vornaNodeTable.table[chainOf(v, pf, pt)];
    int reads = 0;
    *found = NULL;
    if (n == NULL) return 0;
    while (n->v > v) {
        ++reads;
        if (n->next == NULL) return reads;
        n = n->next;
    }
    if (n->v < v) return reads;
    for (;;) {
        if (n->f.node == pf && n->t.node == pt && n->f.mark == elseMark && n->t.mark == 0) {
            *found = n;
            return reads;
        }
        ++reads;
        if (n->next == NULL || n->next->v != v) return reads;
        n = n->next;
    }
}

/* The functions of the connectives stage, by truth table: their edges go
 * stale with their generation, the tables do not. */
#define MAX_BUILT 64
static Vorna_Edge built[MAX_BUILT];
static uint64_t builtTable[MAX_BUILT];
static int builtCount;

static void remember(Vorna_Edge e, uint64_t table) {
    if (builtCount >= MAX_BUILT) return;
    built[builtCount] = e;
    builtTable[builtCount++] = table;
}

static void stageConnectives(void) {
    stage = "connectives";
    const Vorna_NodeTable *nt = &vornaNodeTable;
    const Vorna_Edge x = var[0], y = var[1], z = var[2];
    const uint64_t X = varTable(0), Y = varTable(1), Z = varTable(2);

    /* The first conjunction: one look-up that misses, one node. */
    const int search = vornaIteCache.search, find = vornaIteCache.find;
    const int add = nt->add, foa = nt->foa;
    const Vorna_Edge xy = AND(x, y);
    CHECK_INT(vornaIteCache.search, search + 1);
    CHECK_INT(vornaIteCache.find, find);
    CHECK_INT(nt->add, add + 1);
    CHECK_INT(nt->foa, foa + 1);
    CHECK_INT(vornaIteCache.overwrite, 0);
    /* Asked again, in the other argument order: one look-up that hits. */
    CHECK_EDGE(AND(y, x), xy);
    CHECK_INT(vornaIteCache.search, search + 2);
    CHECK_INT(vornaIteCache.find, find + 1);
    CHECK_INT(nt->add, add + 1);
    CHECK(truthTable(xy) == (X & Y));
    CHECK_INT(Vorna_NodeNumber(xy), 3);
    CHECK_INT(Vorna_NodeMaxLevel(xy), 3);
    CHECK(Vorna_NodeAvgLevel(xy) == 11.0 / 5.0);

    /* Terminal cases touch neither the cache nor the tables. */
    const int searchNow = vornaIteCache.search, foaNow = nt->foa;
    CHECK_EDGE(Vorna_ITE(xy, vorna_termTrue, vorna_termFalse), xy);
    CHECK_EDGE(Vorna_ITE(xy, vorna_termFalse, vorna_termTrue), Vorna_NOT(xy));
    CHECK_EDGE(Vorna_ITE(vorna_termTrue, x, y), x);
    CHECK_EDGE(Vorna_ITE(vorna_termFalse, x, y), y);
    CHECK_EDGE(Vorna_ITE(z, xy, xy), xy);
    CHECK_EDGE(Vorna_ITE(x, x, vorna_termFalse), x);
    CHECK_EDGE(Vorna_ITE(x, Vorna_NOT(x), x), vorna_termFalse);
    CHECK_INT(vornaIteCache.search, searchNow);
    CHECK_INT(nt->foa, foaNow);

    /* A handful of connectives against their truth tables. */
    struct {
        const char *name;
        Vorna_Edge edge;
        uint64_t table;
    } cases[] = {
        {"x and y", xy, X & Y},
        {"x or z", OR(x, z), X | Z},
        {"x xor y", XOR(x, y), X ^ Y},
        {"not (y and z)", Vorna_NOT(AND(y, z)), ~(Y & Z)},
        {"x implies z", IMPLIES(x, z), ~X | Z},
        {"if x then y else z", Vorna_ITE(x, y, z), (X & Y) | (~X & Z)},
        {"if not x then z else y", Vorna_ITE(Vorna_NOT(x), z, y), (X & Y) | (~X & Z)},
        {"majority", MAJ(x, y, z), (X & Y) | (X & Z) | (Y & Z)},
        {"parity of six", XOR(XOR(XOR(var[0], var[1]), XOR(var[2], var[3])), XOR(var[4], var[5])),
         varTable(0) ^ varTable(1) ^ varTable(2) ^ varTable(3) ^ varTable(4) ^ varTable(5)},
        {"x5 or (x0 and not x4)", OR(var[5], AND(x, Vorna_NOT(var[4]))),
         varTable(5) | (X & ~varTable(4))},
        {"mux on x3", Vorna_ITE(var[3], XOR(x, z), MAJ(y, var[4], var[5])),
         (varTable(3) & (X ^ Z)) |
             (~varTable(3) & ((Y & varTable(4)) | (Y & varTable(5)) | (varTable(4) & varTable(5))))},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        if (truthTable(cases[i].edge) != cases[i].table) fail(__LINE__, cases[i].name);
        checkForm(cases[i].edge, __LINE__);
        remember(cases[i].edge, cases[i].table);
    }
    /* One function, one edge: equal tables give the same edge, complementary
     * tables the same node with the other mark. */
    for (int i = 0; i < builtCount; ++i)
        for (int j = 0; j < builtCount; ++j) {
            const uint64_t a = truthTable(built[i]), b = truthTable(built[j]);
            if (a == b && !sameEdge(built[i], built[j])) fail(__LINE__, "two edges for one function");
            if (a == ~b && !sameEdge(built[i], Vorna_NOT(built[j])))
                fail(__LINE__, "a function and its negation on different nodes");
        }
    CHECK_EDGE(OR(x, y), Vorna_NOT(AND(Vorna_NOT(x), Vorna_NOT(y))));
    /* Built another way, by Shannon expansion from the table: the same edge. */
    for (int i = 0; i < builtCount; ++i)
        if (!sameEdge(build(builtTable[i]), built[i])) fail(__LINE__, "two constructions, two edges");

    /* Vorna_FoaNode by hand: x and y is "if x then y else false". */
    const Vorna_Node *found;
    const int reads = simulateSearch(1, terminal(), 1, y.node, &found);
    CHECK(found == xy.node);
    const int compare = nt->compare, numBefore = nt->num, addBefore = nt->add;
    CHECK_EDGE(Vorna_FoaNode(1, vorna_termFalse, y), xy);
    CHECK_INT(nt->compare, compare + reads);
    CHECK_INT(nt->num, numBefore);
    CHECK_INT(nt->add, addBefore);
    /* Both successors complemented: the same node, the other mark. */
    CHECK_EDGE(Vorna_FoaNode(1, vorna_termTrue, Vorna_NOT(y)), Vorna_NOT(xy));
    /* Equal successors: the successor itself, and only foa moves. */
    const Vorna_NodeTable before = *nt;
    CHECK_EDGE(Vorna_FoaNode(4, xy, xy), xy);
    CHECK_INT(nt->foa, before.foa + 1);
    CHECK_INT(nt->compare, before.compare);
    CHECK_INT(nt->num, before.num);
    /* A new node, with a mark only on its else edge. */
    const Vorna_Edge n = Vorna_FoaNode(1, Vorna_NOT(y), y); /* x xor y ... */
    CHECK(truthTable(n) == ((X & Y) | (~X & ~Y)));           /* ... negated */
    CHECK_EDGE(n, Vorna_NOT(XOR(x, y)));
    checkUniqueTable(__LINE__);
}

/* ======================================================================== */
/* Stage 5: restriction, composition, quantification                        */
/* ======================================================================== */

static void stageDerived(void) {
    stage = "restrict, compose, quantify";
    const uint64_t T[NVARS] = {varTable(0), varTable(1), varTable(2),
                               varTable(3), varTable(4), varTable(5)};
    Vorna_Edge f = XOR(MAJ(var[0], var[2], var[4]), AND(var[1], OR(var[3], Vorna_NOT(var[5]))));
    const uint64_t F = ((T[0] & T[2]) | (T[0] & T[4]) | (T[2] & T[4])) ^ (T[1] & (T[3] | ~T[5]));
    CHECK(truthTable(f) == F);
    const Vorna_Edge g = OR(AND(var[4], var[5]), Vorna_NOT(var[3])); /* late variables */
    const uint64_t G = (T[4] & T[5]) | ~T[3];
    const Vorna_Edge early = XOR(var[0], var[1]); /* variables ordered first */
    const uint64_t E = T[0] ^ T[1];

    for (int negate = 0; negate < 2; ++negate) {
        const Vorna_Edge h = negate ? Vorna_NOT(f) : f;
        const uint64_t H = negate ? ~F : F;
        for (int p = 0; p < NVARS; ++p) {
            const int v = p + 1;
            for (int value = 0; value < 3; ++value) { /* 2 acts as true */
                const Vorna_Edge r = Vorna_Restrict(h, v, (unsigned char)value);
                if (truthTable(r) != cofactorTable(H, p, value != 0)) fail(__LINE__, "Vorna_Restrict");
                checkForm(r, __LINE__);
            }
            const Vorna_Edge candidates[] = {g, vorna_termTrue, vorna_termFalse, early,
                                             var[NVARS - 1], Vorna_NOT(g)};
            const uint64_t tables[] = {G, ~(uint64_t)0, 0, E, T[NVARS - 1], ~G};
            for (size_t k = 0; k < sizeof tables / sizeof tables[0]; ++k) {
                const Vorna_Edge r = Vorna_Compose(h, v, candidates[k]);
                if (truthTable(r) != composeTable(H, p, tables[k])) fail(__LINE__, "Vorna_Compose");
                checkForm(r, __LINE__);
            }
            CHECK_EDGE(Vorna_Compose(h, v, var[p]), h);
            CHECK_EDGE(Vorna_Compose(h, v, vorna_termTrue), Vorna_Restrict(h, v, 1));
            const Vorna_Edge all = Vorna_A(h, v), some = Vorna_E(h, v);
            if (truthTable(all) != (cofactorTable(H, p, 0) & cofactorTable(H, p, 1))) fail(__LINE__, "Vorna_A");
            if (truthTable(some) != (cofactorTable(H, p, 0) | cofactorTable(H, p, 1))) fail(__LINE__, "Vorna_E");
            checkForm(all, __LINE__);
            checkForm(some, __LINE__);
            CHECK_EDGE(Vorna_A(Vorna_NOT(h), v), Vorna_NOT(some));
        }
        /* The constant's index 0 is ordered last: nothing changes. */
        CHECK_EDGE(Vorna_Restrict(h, 0, 1), h);
        CHECK_EDGE(Vorna_Compose(h, 0, g), h);
        CHECK_EDGE(Vorna_A(h, 0), h);
        CHECK_EDGE(Vorna_E(h, 0), h);
    }
    CHECK_EDGE(Vorna_E(AND(var[0], var[1]), 1), var[1]);
    CHECK_EDGE(Vorna_A(OR(var[0], var[1]), 1), var[1]);
    CHECK_EDGE(Vorna_A(var[3], 4), vorna_termFalse);
    CHECK_EDGE(Vorna_E(Vorna_NOT(var[3]), 4), vorna_termTrue);
    CHECK_EDGE(Vorna_Restrict(vorna_termFalse, 2, 1), vorna_termFalse);
    checkUniqueTable(__LINE__);
}

/* ======================================================================== */
/* Stage 6: one collection, derived in full                                 */
/* ======================================================================== */

/* In a generation of its own the client builds three diagrams, starts a new
 * generation, fortifies one, refreshes another and drops the third, then
 * collects.  From the creation list and the stamps it predicts: which nodes
 * go (every stale node before the boundary), num afterwards, the free-list
 * head (the last node reclaimed), the new creation list (the boundary, then
 * the current nodes in the order of the walk), which entries of its memo and
 * of the EAx cache survive, and the record the next new node takes. */
static void stageCollection(void) {
    stage = "one collection";
    const Vorna_NodeTable *nt = &vornaNodeTable;

    const uint64_t keepT = varTable(0) ^ varTable(3) ^ (varTable(4) & varTable(5));
    const uint64_t fortT = (varTable(1) | varTable(2)) & ~varTable(5);
    const uint64_t dropT = (varTable(0) & varTable(2)) ^ varTable(4) ^ varTable(5);
    const Vorna_Edge keep = build(keepT), fort = build(fortT), drop = build(dropT);
    CHECK(truthTable(keep) == keepT && truthTable(fort) == fortT && truthTable(drop) == dropT);

    /* EAx entries: one on a dropped argument, one on a dropped result, one
     * on live nodes only, and an invalid one whose pointers are garbage and
     * must not be read. */
    const Vorna_Edge qDropArg = quantify(drop, 1, 1);  /* argument dropped */
    const Vorna_Edge qKeepArg = quantify(keep, 6, 0);  /* result dropped */
    const Vorna_Edge qLive = quantify(fort, 2, 1);     /* result refreshed below */
    CHECK(truthTable(qDropArg) == (cofactorTable(dropT, 0, 0) | cofactorTable(dropT, 0, 1)));
    CHECK(truthTable(qKeepArg) == (cofactorTable(keepT, 5, 0) & cofactorTable(keepT, 5, 1)));
    Vorna_EAxCacheEntry *unused = NULL;
    for (int i = 0; i < vornaEAxCache.size && unused == NULL; ++i)
        if (!vornaEAxCache.table[i].ok) unused = &vornaEAxCache.table[i];
    CHECK(unused != NULL);
    if (unused != NULL) {
        unused->f = (Vorna_Node *)(uintptr_t)8; /* never dereferenced */
        unused->result.node = (Vorna_Node *)(uintptr_t)8;
    }

    Vorna_IncCounter();
    CHECK_INT(vornaCount, 2);
    CHECK(vornaFreshNodes == vornaNewNodes);
    const int numf = nt->numf, unfortified = countUnfortified(fort);
    CHECK(Vorna_isOK(fort) == (fort.node->count == 0));
    Vorna_Fortify(fort);
    CHECK_INT(nt->numf, numf + unfortified);
    Vorna_Fortify(fort);
    CHECK_INT(nt->numf, numf + unfortified);
    CHECK_INT(fort.node->count, 0);
    CHECK(!Vorna_isOK(keep) && !Vorna_isOK(drop));
    Vorna_Fresh(keep);
    Vorna_Fresh(qLive);
    CHECK(allLive(keep) && allLive(fort) && allLive(qLive));
    Vorna_Fresh(vorna_termTrue); /* live already: nothing changes */
    CHECK_INT(terminal()->count, 0);

    /* What the walk from the first node to the boundary will do. */
    const Vorna_Node *boundary = vornaFreshNodes;
    const Vorna_Node *moved[4096];
    int nMoved = 0, nReclaimed = 0, walked = 0;
    const Vorna_Node *lastReclaimed = NULL;
    NodeSet doomed;
    setInit(&doomed, 1 << 13);
    for (const Vorna_Node *n = vornaFirstNewNode; n != boundary; n = n->list) {
        if (++walked > nt->generated) {
            fail(__LINE__, "the creation list does not reach the boundary");
            break;
        }
        if (n->count == vornaCount) {
            if (nMoved < 4096) moved[nMoved++] = n;
        } else if (n->count != 0) {
            ++nReclaimed;
            lastReclaimed = n;
            setAdd(&doomed, n);
        }
    }
    /* Every stale node in the table lies on that walk, or is the boundary. */
    int staleInTable = 0;
    for (int h = 1; h < nt->size; ++h)
        for (const Vorna_Node *n = nt->table[h]; n != NULL; n = n->next)
            staleInTable += n->count != 0 && n->count != vornaCount;
    CHECK_INT(staleInTable, nReclaimed + (boundary->count != 0 && boundary->count != vornaCount));
    CHECK(nReclaimed > 0 && nMoved > 0);

    int memoSurvivors = 0;
    for (size_t i = 0; i < MEMO_SIZE; ++i)
        memoSurvivors += memo[i].ok && isLiveNode(memo[i].result.node);
    int eaxSurvivors = 0;
    for (int i = 0; i < vornaEAxCache.size; ++i) {
        const Vorna_EAxCacheEntry *e = &vornaEAxCache.table[i];
        eaxSurvivors += e->ok && isLiveNode(e->f) && isLiveNode(e->result.node);
    }

    const int num = nt->num, generated = nt->generated, blocks = nt->blocknumber;
    const int garbage = nt->garbage, memoRuns = memoCleanerRuns;
    cleanerLogLength = 0;
    Vorna_Garbage();
    CHECK_INT(nt->garbage, garbage + 1);
    CHECK_INT(memoCleanerRuns, memoRuns + 1);
    CHECK(cleanerLogLength == 2 && cleanerLog[0] == 'M' && cleanerLog[1] == 'O');
    CHECK_INT(nt->num, num - nReclaimed);
    CHECK_INT(nt->generated, generated);
    CHECK_INT(nt->blocknumber, blocks);
    CHECK(vornaFreeNodes == lastReclaimed);
    CHECK(vornaFirstNewNode == boundary);
    CHECK(vornaNewNodes == (nMoved > 0 ? moved[nMoved - 1] : boundary));
    /* The creation list now: the boundary, then the moved nodes in order. */
    const Vorna_Node *n = boundary;
    for (int i = 0; i < nMoved; ++i) {
        n = n->list;
        if (n != moved[i]) {
            fail(__LINE__, "the creation list after the collection");
            break;
        }
    }
    /* No reclaimed node is left in a chain. */
    for (int h = 1; h < nt->size; ++h)
        for (const Vorna_Node *m = nt->table[h]; m != NULL; m = m->next)
            if (setHas(&doomed, m)) fail(__LINE__, "a reclaimed node is still in its chain");

    int memoValid = 0, eaxValid = 0;
    for (size_t i = 0; i < MEMO_SIZE; ++i) memoValid += memo[i].ok != 0;
    for (int i = 0; i < vornaEAxCache.size; ++i) eaxValid += vornaEAxCache.table[i].ok != 0;
    CHECK_INT(memoValid, memoSurvivors);
    CHECK_INT(eaxValid, eaxSurvivors);
    CHECK(libraryCachesClean());
    CHECK(truthTable(keep) == keepT && truthTable(fort) == fortT);

    /* A second collection at once has nothing before the boundary. */
    cleanerLogLength = 0;
    Vorna_Garbage();
    CHECK_INT(nt->garbage, garbage + 1);
    CHECK_INT(cleanerLogLength, 0);

    /* The record reclaimed last is the first one reused: the next node made,
     * some conjunction xi and xj that does not exist now. */
    for (int i = 0; i < NVARS && lastReclaimed != NULL; ++i)
        for (int j = i + 1; j < NVARS; ++j) {
            const Vorna_Node *found;
            simulateSearch(i + 1, terminal(), 1, var[j].node, &found);
            if (found != NULL) continue;
            const Vorna_Edge fresh = Vorna_FoaNode(i + 1, vorna_termFalse, var[j]);
            CHECK(truthTable(fresh) == (varTable(i) & varTable(j)));
            CHECK(fresh.node == lastReclaimed);
            CHECK_INT(fresh.node->count, vornaCount);
            i = NVARS;
            break;
        }
    /* Cached results were refreshed or rebuilt: they are right. */
    CHECK_EDGE(build(keepT), keep);
    CHECK_EDGE(quantify(fort, 2, 1), qLive);
    const Vorna_Edge rebuilt = build(dropT);
    CHECK(truthTable(rebuilt) == dropT);
    CHECK(truthTable(quantify(rebuilt, 1, 1)) ==
          (cofactorTable(dropT, 0, 0) | cofactorTable(dropT, 0, 1)));
    setFree(&doomed);
    checkUniqueTable(__LINE__);
}

/* ======================================================================== */
/* Stage 7: generations with automatic collections                          */
/* ======================================================================== */

#define KEPT 8

static void stageGenerations(void) {
    stage = "generations";
    const Vorna_NodeTable *nt = &vornaNodeTable;
    Vorna_Edge kept[KEPT];
    uint64_t keptT[KEPT];
    int keptFortified[KEPT];
    for (int i = 0; i < KEPT; ++i) {
        keptT[i] = rng();
        kept[i] = build(keptT[i]);
        keptFortified[i] = 0;
    }
    uint64_t seen[64];
    int nSeen = 0;
    int collections = nt->garbage, blocksAtResize = -1;
    int lastMax = nt->max;

    for (int round = 0; round < 40; ++round) {
        if (round == 20) {
            /* Later blocks take the new size; the table keeps its own. */
            trackBlocks();
            vornaBlockSize = 503;
            blocksAtResize = nt->blocknumber;
        }
        Vorna_IncCounter();
        for (int i = 0; i < KEPT; ++i) {
            /* After the increment only fortified nodes are live. */
            CHECK(Vorna_isOK(kept[i]) == (kept[i].node->count == 0));
            Vorna_Fresh(kept[i]);
        }
        for (int i = 0; i < KEPT; ++i) CHECK(allLive(kept[i]));

        for (int k = 0; k < 30; ++k) {
            uint64_t t;
            const uint64_t r = rng();
            if (nSeen > 0 && r % 4 == 0) t = seen[r % (uint64_t)nSeen]; /* asked before */
            else if (r % 4 == 1) t = rng() & rng() & rng();                 /* sparse */
            else t = rng();
            if (nSeen < 64) seen[nSeen++] = t;
            const Vorna_Edge e = build(t);
            if (truthTable(e) != t) fail(__LINE__, "a built diagram has the wrong function");
            if (k % 5 == 0) {
                const int p = (int)(rng() % NVARS);
                const int exists = (int)(rng() & 1);
                const Vorna_Edge q = quantify(e, p + 1, exists);
                const uint64_t lo = cofactorTable(t, p, 0), hi = cofactorTable(t, p, 1);
                if (truthTable(q) != (exists ? (lo | hi) : (lo & hi))) fail(__LINE__, "a quantified diagram");
            }
            if (k == 7) { /* replace a kept diagram */
                const int i = (int)(rng() % KEPT);
                kept[i] = e;
                keptT[i] = t;
                keptFortified[i] = 0;
            }
            if (k == 19 && round % 8 == 3) {
                const int i = (int)(rng() % KEPT);
                const int numf = nt->numf, unfortified = countUnfortified(kept[i]);
                Vorna_Fortify(kept[i]);
                CHECK_INT(nt->numf, numf + unfortified);
                keptFortified[i] = 1;
            }
            if (nt->max < lastMax) fail(__LINE__, "max went down");
            lastMax = nt->max;
        }
        for (int i = 0; i < KEPT; ++i)
            if (truthTable(kept[i]) != keptT[i]) fail(__LINE__, "a kept diagram changed");
        /* Fortified kept diagrams never go stale. */
        for (int i = 0; i < KEPT; ++i)
            if (keptFortified[i] && kept[i].node->count != 0) fail(__LINE__, "a fortified node lost its stamp");
        for (size_t i = 0; i < MEMO_SIZE; ++i)
            if (memo[i].ok && truthTable(memo[i].result) != memo[i].key)
                fail(__LINE__, "a memo entry survived with a reclaimed result");
        checkUniqueTable(__LINE__);
    }
    collections = nt->garbage - collections;
    /* Collections ran on their own, and each ran the client's cleaners. */
    CHECK(collections >= 3);
    CHECK_INT(memoCleanerRuns, nt->garbage);
    CHECK_INT(otherCleanerRuns, nt->garbage);
    CHECK(memoHits > 0 && eaxHits > 0);
    /* Records were reused: far more nodes were made than were ever stored. */
    CHECK(nt->add > 2 * nt->generated);
    CHECK(blocksAtResize >= 0 && nt->size == 1009);
    trackBlocks();
    vornaBlockSize = 1009;
}

/* ======================================================================== */
/* Stage 8: diagram measures, select and repair                             */
/* ======================================================================== */

static void checkMeasures(Vorna_Edge e) {
    const int nodes = countNodes(e);
    long sum = 0, visits = 0;
    levelSums(e.node, 1, &sum, &visits);
    CHECK_INT(Vorna_NodeNumber(e), nodes);
    CHECK_INT(Vorna_NodeNumber(Vorna_NOT(e)), nodes);
    CHECK_INT(Vorna_NodeMaxLevel(e), longestPath(e.node));
    CHECK(sum < (1L << 24)); /* exact in single precision */
    CHECK(Vorna_NodeAvgLevel(e) == (double)sum / (double)visits);
    CHECK(Vorna_NodeAvgLevel(Vorna_NOT(e)) == Vorna_NodeAvgLevel(e));
}

static void stageMeasures(void) {
    stage = "measures";
    CHECK_INT(Vorna_NodeNumber(vorna_termNull), 0);
    CHECK_INT(Vorna_NodeMaxLevel(vorna_termNull), 0);
    CHECK(isnan(Vorna_NodeAvgLevel(vorna_termNull)));
    CHECK_INT(Vorna_NodeNumber(vorna_termFalse), 1);
    CHECK_INT(Vorna_NodeMaxLevel(vorna_termTrue), 1);
    CHECK(Vorna_NodeAvgLevel(vorna_termTrue) == 1.0);
    CHECK_INT(Vorna_NodeNumber(var[2]), 2);
    CHECK_INT(Vorna_NodeMaxLevel(Vorna_NOT(var[2])), 2);
    CHECK(Vorna_NodeAvgLevel(var[2]) == 5.0 / 3.0);
    for (int i = 0; i < builtCount; ++i) checkMeasures(build(builtTable[i]));

    /* Select and repair give every stamp back exactly, 0 included. */
    const Vorna_Edge f = OR(build(builtTable[builtCount - 1]), AND(var[0], var[1]));
    Vorna_Fortify(AND(var[0], var[1]));
    setClear(&scratch);
    reachRec(f.node, &scratch);
    const int n = (int)scratch.used;
    const Vorna_Node **nodes = malloc((size_t)n * sizeof *nodes);
    int *stamps = malloc((size_t)n * sizeof *stamps);
    CHECK(nodes != NULL && stamps != NULL);
    if (nodes == NULL || stamps == NULL) return;
    int k = 0;
    for (size_t i = 0; i < scratch.capacity; ++i)
        if (scratch.slot[i] != NULL) {
            nodes[k] = scratch.slot[i];
            stamps[k++] = scratch.slot[i]->count;
        }

    Vorna_NodeSelect(f);
    int selected = 0, okWhileSelected = 0, stampsKept = 1;
    for (int i = 0; i < n; ++i) {
        const Vorna_Edge e = {(Vorna_Node *)nodes[i], 0};
        selected += Vorna_isSelected(e) == 1;
        okWhileSelected += Vorna_isOK(e) != 0;
        if (nodes[i]->count != ~stamps[i]) stampsKept = 0;
    }
    CHECK_INT(selected, n);
    CHECK_INT(okWhileSelected, 0);
    CHECK(stampsKept);
    CHECK_INT(Vorna_NodeNumber(f), 1); /* the start node, then a repair */
    for (int i = 0; i < n; ++i)
        if (nodes[i]->count != stamps[i]) stampsKept = 0;
    CHECK(stampsKept);

    Vorna_NodeSelect(f);
    Vorna_NodeRepair(f);
    for (int i = 0; i < n; ++i)
        if (nodes[i]->count != stamps[i]) stampsKept = 0;
    CHECK(stampsKept);

    /* The single-node primitives. */
    Vorna_Edge one = {(Vorna_Node *)nodes[0], 0};
    const int stamp = one.node->count;
    Vorna_SelectNode(one);
    Vorna_SelectNode(one);
    CHECK_INT(one.node->count, ~stamp);
    Vorna_DeselectNode(one);
    Vorna_DeselectNode(one);
    CHECK_INT(one.node->count, stamp);
    CHECK_INT(Vorna_isSelected(one), 0);
    CHECK_EDGE(Vorna_TransferMark(one, 1), Vorna_NOT(one));
    CHECK_EDGE(Vorna_TransferMark(Vorna_NOT(one), 1), one);
    CHECK_EDGE(Vorna_NOT(Vorna_NOT(one)), one);
    CHECK_EDGE(Vorna_GetThen(Vorna_NOT(f)), Vorna_GetThen(f));
    CHECK_EDGE(Vorna_GetElse(Vorna_NOT(f)), Vorna_GetElse(f));
    free(nodes);
    free(stamps);
    checkUniqueTable(__LINE__);
}

/* ======================================================================== */
/* Stage 9: exit, and a second start-up with a tiny ITE cache               */
/* ======================================================================== */

/* The client's model of a direct-mapped ITE cache: the slot of a standard
 * triple is ((F << 16) + (G << 8) + H) mod size in unsigned 32-bit
 * arithmetic on the node addresses folded to 32 bits (the address plus a
 * multiplicative hash of its bits from bit 10 up, as docs/reference.md,
 * section 16, defines it). */
static int lastGarbage; /* collections of the first run */

#define TINY 7
typedef struct {
    const Vorna_Node *f, *g;
    int valid;
} ModelEntry;

static uint32_t fold(const Vorna_Node *n) {
    const uint64_t a = (uint64_t)(uintptr_t)n;
    return (uint32_t)(a + ((a >> 10) * 0x9E3779B97F4A7C15ull >> 32));
}

static unsigned tinySlot(const Vorna_Node *f, const Vorna_Node *g, const Vorna_Node *h) {
    const uint32_t F = fold(f), G = fold(g), H = fold(h);
    return (uint32_t)((F << 16) + (G << 8) + H) % TINY;
}

static void stageSecondStart(void) {
    stage = "exit and restart";
    const int lastNum = vornaNodeTable.num;
    lastGarbage = vornaNodeTable.garbage;
    Vorna_Exit();
    /* The records are not reset: the accessors give the last values. */
    CHECK_INT(Vorna_NodeTableNum(), lastNum);
    CHECK_INT(Vorna_NodeTableGarbage(), lastGarbage);

    vornaBlockSize = 101;
    vornaIteCacheSize = TINY;
    vornaEAxCacheSize = 1;
    Vorna_Init();
    knownBlocks = 0;
    trackBlocks();
    checkStartedState(101, TINY, 1); /* the client's cleaners are gone */
    memset(memo, 0, sizeof memo);
    makeVariables();

    /* Every conjunction of two variables: its standard triple is (lower
     * address, higher address, false), one look-up, and every recursive call
     * a terminal case.  The model predicts search, find and overwrite. */
    ModelEntry model[TINY] = {{0}};
    int search = vornaIteCache.search, find = vornaIteCache.find, overwrite = vornaIteCache.overwrite;
    Vorna_Edge conj[NVARS][NVARS];
    /* Pass 0 makes each conjunction once, pass 1 asks for each twice in a
     * row (the second a hit), pass 2 once more in the other order. */
    for (int pass = 0; pass < 3; ++pass)
        for (int i = 0; i < NVARS; ++i)
            for (int jj = 0; jj < NVARS * (pass == 1 ? 2 : 1); ++jj) {
                const int j = pass == 1 ? jj / 2 : pass == 2 ? NVARS - 1 - jj : jj;
                if (i == j || (pass == 0 && j < i)) continue;
                const Vorna_Node *lo = var[i].node < var[j].node ? var[i].node : var[j].node;
                const Vorna_Node *hi = var[i].node < var[j].node ? var[j].node : var[i].node;
                ModelEntry *m = &model[tinySlot(lo, hi, terminal())];
                ++search;
                if (m->valid && m->f == lo && m->g == hi) {
                    ++find;
                } else {
                    if (m->valid) ++overwrite;
                    m->f = lo;
                    m->g = hi;
                    m->valid = 1;
                }
                const Vorna_Edge r = AND(var[i], var[j]);
                CHECK_INT(vornaIteCache.search, search);
                CHECK_INT(vornaIteCache.find, find);
                CHECK_INT(Vorna_IteCacheFind(), find);
                CHECK_INT(vornaIteCache.overwrite, overwrite);
                CHECK_INT(Vorna_IteCacheOverwrite(), overwrite);
                CHECK(truthTable(r) == (varTable(i) & varTable(j)));
                if (pass == 0) conj[i][j] = conj[j][i] = r;
                else CHECK_EDGE(r, conj[i][j]); /* a miss rebuilds the same edge */
                const Vorna_IteCacheEntry *e = &vornaIteCache.table[tinySlot(lo, hi, terminal())];
                CHECK(e->ok && e->f == lo && e->g == hi && e->h == terminal() && e->hmark == 1);
                CHECK_EDGE(e->result, r);
            }
    CHECK(overwrite > 0 && find > 0);
    CHECK_INT(vornaNodeTable.add, NVARS + NVARS * (NVARS - 1) / 2);
    CHECK_INT(vornaNodeTable.garbage, 0);

    /* Names are compared byte for byte. */
    const Vorna_Edge upper = Vorna_FoaTerminal("X0");
    CHECK(upper.node != var[0].node);
    CHECK_INT(Vorna_GetVariable(upper), NVARS + 1);
    checkUniqueTable(__LINE__);
    Vorna_Exit();
}

int main(void) {
    setvbuf(stdout, NULL, _IOLBF, 0); /* every failure line out before a crash */
    setInit(&scratch, 1 << 14);
    stageLoaded();
    stageStart();
    makeVariables();
    stageConnectives();
    stageDerived();
    stageCollection();
    stageGenerations();
    stageMeasures();
    stageSecondStart();
    setFree(&scratch);
    if (failures != 0) {
        printf("%d checks failed\n", failures);
        return 1;
    }
    printf("client_e2e: every check passed (%d collections in the first run, %d memo hits, "
           "%d EAx hits)\n", lastGarbage, memoHits, eaxHits);
    return 0;
}
