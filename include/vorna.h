/*
 * vorna.h - reduced ordered binary decision diagrams with complement edges.
 *
 * The whole C interface of libvorna.so.1: the record types that clients read
 * directly, the sixteen exported data objects and the 49 exported functions.
 * Valid C11 and C++.
 *
 * Conventions
 *  - Every function is handed around as a Vorna_Edge: a node pointer plus a
 *    one-byte complement mark (0 or 1), passed and returned by value.
 *  - Marks, Booleans and valid bytes are unsigned char holding 0 or 1;
 *    indices, orders, stamps, sizes and counters are 32-bit int.  A counter
 *    that passes INT_MAX wraps modulo 2^32; vornaCount never does (see
 *    Vorna_IncCounter).
 *  - There are no error returns.  A bad argument writes a fixed message
 *    ("ERROR (<function>): <complaint>\n") to standard output, sleeps five
 *    seconds and exits with status 1.  Exhausted memory writes a fixed
 *    message to standard error (standard output for Vorna_AddCache) and
 *    exits with status 1 at once.  Every message is listed with its function.
 *  - Memory is managed by generations, not reference counts: after
 *    Vorna_IncCounter a client refreshes (Vorna_Fresh) or fortifies
 *    (Vorna_Fortify) every diagram it still needs before the next call that
 *    creates nodes or collects.
 *  - One thread.  All state is global and unguarded.
 *  - The stack.  Every operation recurses once per level of a diagram, so
 *    Vorna_Init lifts the process's stack limit (soft and hard) to
 *    unlimited.  That serves the main thread only: another thread keeps the
 *    stack it was created with (with glibc by default the soft limit at
 *    program start, often 8 MiB, or 2 MiB when that was unlimited), and
 *    Vorna_ITE takes about 150 bytes of it per level: give such a thread a
 *    stack for its deepest diagram.  A process whose hard stack
 *    limit is finite cannot lift it; Vorna_Init then reports
 *    "ERROR: setrlimit" and exits.  In bash, `ulimit -s N` sets both limits:
 *    set the soft limit alone (`ulimit -S -s N`), or start the program from
 *    a shell whose hard limit is unlimited.
 */
#ifndef VORNA_H
#define VORNA_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define VORNA_API __attribute__((visibility("default")))
#else
#define VORNA_API
#endif

/* ------------------------------------------------------------------------ */
/* Edges and nodes                                                          */
/* ------------------------------------------------------------------------ */

typedef struct Vorna_Node Vorna_Node;

/* A function: the node it points to, complemented when mark is 1.
 * The null edge (node null) stands for "no function". */
typedef struct Vorna_Edge {
    Vorna_Node *node;
    unsigned char mark;
} Vorna_Edge;

/* One node of the shared graph: if variable v then t else f.
 * prev and next link the node into its unique-table chain and must stay the
 * first two fields: the first node of a chain has as prev the slot before its
 * own slot, viewed as a record whose next field is the chain's slot.
 * count is the generation stamp: 0 fortified, vornaCount current, another
 * positive value stale, negative selected (the bitwise complement of the
 * stamp before selection). */
struct Vorna_Node {
    Vorna_Node *prev;  /* predecessor in the hash chain */
    Vorna_Node *next;  /* successor in the hash chain, null at its end */
    Vorna_Node *list;  /* creation list while in use, free list while free */
    int v;             /* variable index; 0 only for the terminal node */
    Vorna_Edge f;      /* else successor */
    Vorna_Edge t;      /* then successor, never complemented */
    int count;         /* generation stamp */
};

/* ------------------------------------------------------------------------ */
/* Global records                                                           */
/* ------------------------------------------------------------------------ */

/* The unique table, the node blocks and the node counters. */
typedef struct Vorna_NodeTable {
    Vorna_Node **table;      /* size + 1 slots: 1..size-1 chain heads, slot 0
                                always null, slot size the terminal node */
    Vorna_Node **blocktable; /* blocknumber blocks, in order of allocation */
    int size;                /* chain slots, the hash modulus; fixed */
    int max;                 /* highest num reached */
    int num;                 /* nodes in existence, the terminal included */
    int numf;                /* nodes made fortified (never lowered) */
    int foa;                 /* Vorna_FoaNode calls past their checks */
    int compare;             /* chain links read while searching */
    int add;                 /* nodes added to the unique table */
    int garbage;             /* collections that swept */
    int generated;           /* node records allocated in blocks */
    int blocknumber;         /* node blocks allocated */
} Vorna_NodeTable;

/* One variable.  Entry 0 stands for the constant: name "1", term the null
 * edge, flag 1, and its order counts the variables created so far. */
typedef struct Vorna_Variable {
    char *name;          /* the table's own copy; do not free or change it */
    int order;           /* creation rank: smaller lies nearer the root */
    Vorna_Edge term;     /* the variable's own (fortified) edge */
    unsigned char flag;  /* 1 in entry 0, 0 for every variable */
} Vorna_Variable;

typedef struct Vorna_VariableTable {
    Vorna_Variable *table; /* indexed by variable index */
    int size;              /* entries, entry 0 included */
} Vorna_VariableTable;

/* One entry of the if-then-else cache; the key is (f, g, h, hmark). */
typedef struct Vorna_IteCacheEntry {
    Vorna_Node *f;
    Vorna_Node *g;
    Vorna_Node *h;
    Vorna_Edge result;   /* before the final complement of the storing call */
    unsigned char hmark;
    unsigned char ok;    /* nonzero: valid */
} Vorna_IteCacheEntry;

typedef struct Vorna_IteCache {
    Vorna_IteCacheEntry *table;
    int size;       /* entries, and the modulus of the slot formula */
    int search;     /* look-ups made */
    int find;       /* look-ups that hit */
    int overwrite;  /* stores over a valid entry */
} Vorna_IteCache;

/* One entry of the second computed table.  The library reads only f,
 * result and ok and writes only ok (it invalidates entries that refer to a
 * node that is not live during every collection); key and keymark are free
 * for a client that keeps its own results in this table. */
typedef struct Vorna_EAxCacheEntry {
    Vorna_Node *f;
    int key[5];
    Vorna_Edge result;
    unsigned char keymark;
    unsigned char ok;    /* nonzero: valid */
} Vorna_EAxCacheEntry;

typedef struct Vorna_EAxCache {
    Vorna_EAxCacheEntry *table;
    int size;
    int search;     /* never changed by the library after Vorna_Init */
    int find;
    int overwrite;
} Vorna_EAxCache;

/* One entry of the list of cache cleaning functions. */
typedef struct Vorna_CacheList {
    struct Vorna_CacheList *next;
    void (*gc)(void);
} Vorna_CacheList;

/* ------------------------------------------------------------------------ */
/* Exported data objects                                                    */
/* ------------------------------------------------------------------------ */

/* Sizes a client may change before Vorna_Init (all default to primes).
 * vornaBlockSize is the number of node records per block and, at start-up,
 * the fixed number of unique-table slots: a client that builds millions of
 * nodes should raise it (a prime near the expected node count).  It is read
 * again each time a block is made.  It must be at least 2 at Vorna_Init and
 * at least 1 when a later block is made, and both cache sizes at least 1;
 * otherwise the process ends with one of the messages
 *   "Vorna_Init (Node table): vornaBlockSize below 2!\n"
 *   "Vorna_Init (ITE CACHE): vornaIteCacheSize below 1!\n"
 *   "Vorna_Init (EAx CACHE): vornaEAxCacheSize below 1!\n"
 *   "\nVORNA (Vorna_FoaNode): vornaBlockSize below 1!\n"
 * on standard error and exit status 1, without a pause. */
extern VORNA_API int vornaBlockSize;    /* 50021 */
extern VORNA_API int vornaIteCacheSize; /* 500057 */
extern VORNA_API int vornaEAxCacheSize; /* 100043 */

extern VORNA_API Vorna_NodeTable vornaNodeTable;
extern VORNA_API Vorna_VariableTable vornaVariableTable;
extern VORNA_API Vorna_IteCache vornaIteCache;
extern VORNA_API Vorna_EAxCache vornaEAxCache;
extern VORNA_API Vorna_CacheList *vornaCacheList;

/* The current generation: 1 after Vorna_Init, raised by Vorna_IncCounter,
 * always positive. */
extern VORNA_API int vornaCount;

extern VORNA_API Vorna_Node *vornaFreeNodes;    /* head of the free list */
extern VORNA_API Vorna_Node *vornaFirstNewNode; /* first of the creation list */
extern VORNA_API Vorna_Node *vornaFreshNodes;   /* boundary of the generation */
extern VORNA_API Vorna_Node *vornaNewNodes;     /* last of the creation list */

extern VORNA_API Vorna_Edge vorna_termTrue;  /* terminal node, mark 0 */
extern VORNA_API Vorna_Edge vorna_termFalse; /* terminal node, mark 1 */
extern VORNA_API Vorna_Edge vorna_termNull;  /* null node, mark 0 */

/* ------------------------------------------------------------------------ */
/* Life cycle                                                               */
/* ------------------------------------------------------------------------ */

/* Builds the whole state: lifts the stack limit (RLIMIT_STACK to unlimited;
 * see "The stack" above),
 * the slot array, the variable table with entry 0, the terminal node, the
 * first node block, both caches and the cache list with the two library
 * cleaners.  vornaCount becomes 1.  Messages (standard error, exit 1):
 *   "ERROR: setrlimit\n" followed by perror("setrlimit")
 *   "Vorna_Init (Node table): Out of memoy!\n"
 *   "Vorna_Init (Nodes): Out of memoy!\n"
 *   "Vorna_Init (ITE CACHE): Out of memoy!\n"
 *   "Vorna_Init (EAx CACHE): Out of memoy!\n"
 * and, for the small allocations that have no message of their own,
 *   "Vorna_Init (Variable table): Out of memoy!\n"
 *   "Vorna_Init (Terminal node): Out of memoy!\n"
 *   "Vorna_Init (Block table): Out of memoy!\n"
 * Vorna_Init does not release an earlier state; cleaners registered before it
 * are dropped from the list (not freed). */
VORNA_API void Vorna_Init(void);

/* Releases the terminal node, the node blocks, the block table, the slot
 * array, the cache list, both caches' entry arrays and also the variable
 * table with its names and their index, so that Init/Exit cycles leak
 * nothing.  No global is
 * reset: the records keep pointing at released storage until Vorna_Init. */
VORNA_API void Vorna_Exit(void);

/* A new heap copy of the version text "1.0" (release it with free), or null
 * when it cannot be allocated.  Callable at any time. */
VORNA_API char *Vorna_About(void);

/* Appends a cleaning function to vornaCacheList; every collection calls the
 * list in registration order before it reclaims anything.  A cleaner must
 * invalidate each entry of its cache that refers to a node whose count is
 * neither 0 nor vornaCount, and must not create nodes.  The library's
 * choices for cleaners that call back: a cleaner registered while the
 * cleaners run (by a cleaner) is called from the next collection on, not in
 * the current walk; a Vorna_Garbage called from a cleaner returns at once
 * (the running collection does the work).  Out of memory:
 * "Vorna_AddCache: Out of memoy!\n" on standard output, exit 1. */
VORNA_API void Vorna_AddCache(void (*gc)(void));

/* ------------------------------------------------------------------------ */
/* Edge and node primitives                                                 */
/* ------------------------------------------------------------------------ */
/* Successors are given raw: Vorna_GetThen and Vorna_GetElse ignore the mark
 * of the edge.  Given the null edge, the primitives do not read a node:
 * Vorna_isOK and Vorna_isSelected give 0, Vorna_GetThen and Vorna_GetElse
 * give the null edge, Vorna_GetVariable gives -1, and Vorna_SelectNode and
 * Vorna_DeselectNode do nothing. */

/* 1 when the node's count is 0 or vornaCount; the mark plays no part. */
VORNA_API unsigned char Vorna_isOK(Vorna_Edge f);
VORNA_API Vorna_Edge Vorna_GetThen(Vorna_Edge f);
VORNA_API Vorna_Edge Vorna_GetElse(Vorna_Edge f);
VORNA_API int Vorna_GetVariable(Vorna_Edge f);
/* A count >= 0 becomes its bitwise complement; a negative one stays. */
VORNA_API void Vorna_SelectNode(Vorna_Edge f);
/* A negative count becomes its bitwise complement; others stay. */
VORNA_API void Vorna_DeselectNode(Vorna_Edge f);
VORNA_API unsigned char Vorna_isSelected(Vorna_Edge f);
/* The same node with the mark inverted; accepts the null edge. */
VORNA_API Vorna_Edge Vorna_NOT(Vorna_Edge f);
/* The same node, mark 1 when f's mark and mark differ, else 0. */
VORNA_API Vorna_Edge Vorna_TransferMark(Vorna_Edge f, unsigned char mark);

/* ------------------------------------------------------------------------ */
/* Unique table                                                             */
/* ------------------------------------------------------------------------ */

/* Finds or adds the node "if v then pt else pf" and returns its edge, with
 * the then edge kept uncomplemented in the node and the complement on the
 * result.  Returns pf itself when pf equals pt.  May collect first, when at
 * most one free record is left.  The caller keeps the diagram ordered: v is
 * not checked.  A stale node that is found is refreshed with Vorna_Fresh
 * (a selected one too, which ends its selection).  Messages:
 *   "ERROR (Vorna_FoaNode): Bad pf\n", "ERROR (Vorna_FoaNode): Bad pt\n"
 *     (standard output, 5 s pause, exit 1) for an edge that is not live; the
 *     null edge counts as not live;
 *   "\nVORNA (Vorna_FoaNode): Out of memory error!\n" then
 *   "Currently, there exist %d nodes.\n" (standard error, exit 1). */
VORNA_API Vorna_Edge Vorna_FoaNode(int v, Vorna_Edge pf, Vorna_Edge pt);

/* ------------------------------------------------------------------------ */
/* Generations and collection                                               */
/* ------------------------------------------------------------------------ */

/* Starts a new generation: every current node becomes stale.  vornaCount
 * stays positive: when it would pass INT_MAX, the call first renumbers every
 * stamp (fortified stays 0, the current generation becomes 2, every older
 * one and every free record 1; a selected node stays selected, holding the
 * complement of its new stamp) and then counts on, to 3.  Liveness,
 * selection and what a collection reclaims are as if the count had gone on;
 * a client that keeps generation numbers of its own sees the count fall. */
VORNA_API void Vorna_IncCounter(void);
/* Gives the node, and every node below it that is not live, the current
 * generation.  The null edge is ignored.  A selected node is not live: it
 * is refreshed, which ends its selection. */
VORNA_API void Vorna_Fresh(Vorna_Edge f);
/* Fortifies the node and every node below it; the null edge is ignored.
 * A selected node is fortified too, which ends its selection. */
VORNA_API void Vorna_Fortify(Vorna_Edge f);
/* Runs every cleaner, then reclaims each stale node made before the current
 * generation began.  Nothing happens when there is nothing before the
 * boundary, nor when a collection is already running (a cleaner asking for
 * one): such a call returns at once.  Selected nodes are never reclaimed:
 * they are kept like current nodes. */
VORNA_API void Vorna_Garbage(void);

/* ------------------------------------------------------------------------ */
/* Variables                                                                */
/* ------------------------------------------------------------------------ */

/* The variable of that name, created (with the next order) if new.  The
 * name "1" is the constant's and gives the null edge.  Creation and look-up
 * take constant time on average (the table grows by doubling; a private
 * index of the names, released by Vorna_Exit, serves the look-ups).  Out of memory (also
 * when the name cannot be copied):
 *   "\nVORNA (Vorna_FoaTerminal): Out of memory error!\n" then
 *   "Currently, there exist %d nodes.\n" (standard error, exit 1). */
VORNA_API Vorna_Edge Vorna_FoaTerminal(const char *name);
/* The variable of that name, or the null edge. */
VORNA_API Vorna_Edge Vorna_FindTerminal(const char *name);
/* The name, first character and order of the edge's variable.  For the null
 * edge, or a node whose index lies outside the variable table, they give
 * null, '\0' and -1. */
VORNA_API const char *Vorna_GetVariableName(Vorna_Edge f);
VORNA_API char Vorna_GetVariableChar(Vorna_Edge f);
/* The name of entry i, or null when i lies outside the table. */
VORNA_API const char *Vorna_GetIthVariableName(int i);
VORNA_API int Vorna_GetVariableOrder(Vorna_Edge f);

/* ------------------------------------------------------------------------ */
/* Operations                                                               */
/* ------------------------------------------------------------------------ */

/* if f then g else h, memoised in vornaIteCache.  AND is ITE(f, g, 0), OR is
 * ITE(f, 1, g), XOR is ITE(f, NOT g, g).  Messages (standard output, 5 s
 * pause, exit 1), checked in this order:
 *   "ERROR (Vorna_ITE): f = NULL!\n", "... g = NULL!\n", "... h = NULL!\n",
 *   "ERROR (Vorna_ITE): Bad f\n", "... Bad g\n", "... Bad h\n".
 * The cache slot is ((F << 16) + (G << 8) + H) mod size in unsigned 32-bit
 * arithmetic, where F, G and H are the normalised argument nodes' addresses
 * folded to 32 bits as docs/reference.md (section 16) defines. */
VORNA_API Vorna_Edge Vorna_ITE(Vorna_Edge f, Vorna_Edge g, Vorna_Edge h);

/* f with variable v fixed to value (any nonzero byte is true).
 * Composition: f with g in place of v.  Neither keeps a memo: the cost grows
 * with the paths of f above v.  Messages (standard output, 5 s pause, exit
 * 1): "ERROR (Vorna_Restrict): Bad f\n" / "ERROR (Vorna_Compose): Bad f\n"
 * when a node on the walk is not live (the null edge as f included), and
 * "ERROR (Vorna_Restrict): Bad v\n" / "ERROR (Vorna_Compose): Bad v\n" when
 * v is negative or not below vornaVariableTable.size (v = 0, the constant,
 * is valid and changes nothing).  Compose passes g to Vorna_ITE only where f
 * depends on v, so a bad g is reported by Vorna_ITE as its f.  Where a
 * rebuilt level of Compose would not be ordered (g has a variable ordered at
 * or before that level's variable), the level is joined with
 * Vorna_ITE(variable, then, else) instead of Vorna_FoaNode. */
VORNA_API Vorna_Edge Vorna_Restrict(Vorna_Edge f, int v, unsigned char value);
VORNA_API Vorna_Edge Vorna_Compose(Vorna_Edge f, int v, Vorna_Edge g);

/* Universal and existential quantification of f over variable v.  No memo.
 * Messages as above: "ERROR (Vorna_A): Bad f\n", "ERROR (Vorna_E): Bad f\n",
 * "ERROR (Vorna_A): Bad v\n", "ERROR (Vorna_E): Bad v\n". */
VORNA_API Vorna_Edge Vorna_A(Vorna_Edge f, int v);
VORNA_API Vorna_Edge Vorna_E(Vorna_Edge f, int v);

/* ------------------------------------------------------------------------ */
/* Table statistics                                                         */
/* ------------------------------------------------------------------------ */

VORNA_API int Vorna_NodeTableSize(void);
VORNA_API int Vorna_NodeTableMax(void);
VORNA_API int Vorna_NodeTableNum(void);
VORNA_API int Vorna_NodeTableNumF(void);
VORNA_API int Vorna_NodeTableFOA(void);
VORNA_API int Vorna_NodeTableCompare(void);
VORNA_API int Vorna_NodeTableAdd(void);
VORNA_API int Vorna_NodeTableGarbage(void);
VORNA_API int Vorna_NodeTableGenerated(void);
VORNA_API int Vorna_NodeTableBlockNumber(void);
VORNA_API int Vorna_IteCacheFind(void);
VORNA_API int Vorna_IteCacheOverwrite(void);

/* Non-empty chains of the unique table, the longest chain, and the average
 * length of a non-empty chain (a double; the chain total is kept in a
 * double, exact for any node count).  With no chain the average is a quiet
 * NaN.  Call them between Vorna_Init and Vorna_Exit only. */
VORNA_API int Vorna_ListUsed(void);
VORNA_API int Vorna_ListMaxLength(void);
VORNA_API double Vorna_ListAvgLength(void);

/* ------------------------------------------------------------------------ */
/* Diagram measures                                                         */
/* ------------------------------------------------------------------------ */
/* Marks play no part and liveness is not checked.  Undo every selection
 * (Vorna_NodeRepair) before any call that creates, checks, refreshes or
 * collects nodes. */

/* The select and repair walks change f's node, then go on only into
 * successors whose state is not yet the target: Vorna_NodeSelect selects
 * the node and enters each successor that is not selected, Vorna_NodeRepair
 * deselects it and enters each successor that is selected.  A node already
 * in the target state is not entered, so what lies only below it keeps its
 * state: after Vorna_SelectNode on one node, Vorna_NodeSelect from above it
 * leaves the nodes below that one unselected, and after Vorna_DeselectNode
 * on a node of a selected diagram, Vorna_NodeRepair from the top leaves the
 * nodes only below it selected. */
VORNA_API void Vorna_NodeSelect(Vorna_Edge f);
VORNA_API void Vorna_NodeRepair(Vorna_Edge f);
/* Distinct nodes reachable from f, the terminal included; 0 for null. */
VORNA_API int Vorna_NodeNumber(Vorna_Edge f);
/* Nodes on the longest path to the terminal, both ends included; 0 for
 * null.  Walks every path. */
VORNA_API int Vorna_NodeMaxLevel(Vorna_Edge f);
/* Mean level over all node visits of every path (the root at level 1), as a
 * double; the level sum is kept in single precision and rounded after every
 * addition.  NaN for the null edge.  Walks every path. */
VORNA_API double Vorna_NodeAvgLevel(Vorna_Edge f);

#ifdef __cplusplus
}
#endif

#endif /* VORNA_H */
