/* The record layouts of the interface, as a C11 client sees them.
 *
 * Clients read the exported records directly, so the offset and width of
 * every field and the size and alignment of every record are part of the
 * ABI.  The numbers below are written out by hand for x86-64 Linux (LP64:
 * 8-byte pointers with 8-byte alignment, 4-byte int, one-byte marks,
 * Booleans and valid bytes, natural alignment, a record padded to a multiple
 * of its widest member); they are not computed from the header.  A compile
 * failure of this file is the test failing.
 *
 * The program then checks at run time that the library, compiled apart
 * from this file, writes its records at the same offsets: it reads fields
 * through raw byte offsets and compares them with what the library's own
 * accessors return.
 *
 * The prototypes of the 49 functions and the types of the 16 data objects
 * are pinned here too: a change of any of them breaks compiled clients.
 */
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vorna.h"

#if !defined(__x86_64__) || !defined(__LP64__)
#error "the layout below is the one of x86-64 Linux"
#endif

_Static_assert(__STDC_VERSION__ >= 201112L, "compiled as C11");
_Static_assert(sizeof(void *) == 8 && sizeof(int) == 4, "LP64");

/* Offset and width of one field. */
#define FIELD(record, field, offset, width)                                  \
    _Static_assert(offsetof(record, field) == (offset),                      \
                   #record "." #field " lies at offset " #offset);           \
    _Static_assert(sizeof(((record *)0)->field) == (width),                  \
                   #record "." #field " is " #width " bytes wide")

/* Size and alignment of a whole record. */
#define RECORD(record, size, align)                                          \
    _Static_assert(sizeof(record) == (size), #record " is " #size " bytes"); \
    _Static_assert(_Alignof(record) == (align),                              \
                   #record " is aligned to " #align)

/* The exact type of a field: signed 32-bit ints must be int, pointers
 * must point at the right record. */
#define FIELD_TYPE(record, field, type)                                      \
    _Static_assert(_Generic(((record *)0)->field, type : 1, default : 0),    \
                   #record "." #field " has type " #type)

/* A one-byte field holding 0 or 1: any character type. */
#define BYTE_FIELD(record, field)                                            \
    _Static_assert(_Generic(((record *)0)->field, unsigned char : 1,         \
                            signed char : 1, char : 1, _Bool : 1,            \
                            default : 0),                                    \
                   #record "." #field " is a byte")

/* ---- Vorna_Edge: node, mark ------------------------------------------- */
FIELD(Vorna_Edge, node, 0, 8);
FIELD(Vorna_Edge, mark, 8, 1);
RECORD(Vorna_Edge, 16, 8);
FIELD_TYPE(Vorna_Edge, node, Vorna_Node *);
BYTE_FIELD(Vorna_Edge, mark);

/* ---- Vorna_Node: prev, next, list, v, f, t, count ---------------------- */
FIELD(Vorna_Node, prev, 0, 8);
FIELD(Vorna_Node, next, 8, 8); /* one pointer after prev: the chain trick */
FIELD(Vorna_Node, list, 16, 8);
FIELD(Vorna_Node, v, 24, 4);
FIELD(Vorna_Node, f, 32, 16); /* 28 rounded up to the edge's 8 */
FIELD(Vorna_Node, t, 48, 16);
FIELD(Vorna_Node, count, 64, 4);
RECORD(Vorna_Node, 72, 8); /* 68 rounded up to 8 */
FIELD_TYPE(Vorna_Node, prev, Vorna_Node *);
FIELD_TYPE(Vorna_Node, next, Vorna_Node *);
FIELD_TYPE(Vorna_Node, list, Vorna_Node *);
FIELD_TYPE(Vorna_Node, v, int);
FIELD_TYPE(Vorna_Node, f, Vorna_Edge);
FIELD_TYPE(Vorna_Node, t, Vorna_Edge);
FIELD_TYPE(Vorna_Node, count, int);

/* ---- Vorna_NodeTable: two arrays, then ten ints ------------------------ */
FIELD(Vorna_NodeTable, table, 0, 8);
FIELD(Vorna_NodeTable, blocktable, 8, 8);
FIELD(Vorna_NodeTable, size, 16, 4);
FIELD(Vorna_NodeTable, max, 20, 4);
FIELD(Vorna_NodeTable, num, 24, 4);
FIELD(Vorna_NodeTable, numf, 28, 4);
FIELD(Vorna_NodeTable, foa, 32, 4);
FIELD(Vorna_NodeTable, compare, 36, 4);
FIELD(Vorna_NodeTable, add, 40, 4);
FIELD(Vorna_NodeTable, garbage, 44, 4);
FIELD(Vorna_NodeTable, generated, 48, 4);
FIELD(Vorna_NodeTable, blocknumber, 52, 4);
RECORD(Vorna_NodeTable, 56, 8);
FIELD_TYPE(Vorna_NodeTable, table, Vorna_Node **);
FIELD_TYPE(Vorna_NodeTable, blocktable, Vorna_Node **);
FIELD_TYPE(Vorna_NodeTable, size, int);
FIELD_TYPE(Vorna_NodeTable, max, int);
FIELD_TYPE(Vorna_NodeTable, num, int);
FIELD_TYPE(Vorna_NodeTable, numf, int);
FIELD_TYPE(Vorna_NodeTable, foa, int);
FIELD_TYPE(Vorna_NodeTable, compare, int);
FIELD_TYPE(Vorna_NodeTable, add, int);
FIELD_TYPE(Vorna_NodeTable, garbage, int);
FIELD_TYPE(Vorna_NodeTable, generated, int);
FIELD_TYPE(Vorna_NodeTable, blocknumber, int);

/* ---- Vorna_Variable: name, order, term, flag --------------------------- */
FIELD(Vorna_Variable, name, 0, 8);
FIELD(Vorna_Variable, order, 8, 4);
FIELD(Vorna_Variable, term, 16, 16); /* 12 rounded up to 8 */
FIELD(Vorna_Variable, flag, 32, 1);
RECORD(Vorna_Variable, 40, 8);
FIELD_TYPE(Vorna_Variable, name, char *);
FIELD_TYPE(Vorna_Variable, order, int);
FIELD_TYPE(Vorna_Variable, term, Vorna_Edge);
BYTE_FIELD(Vorna_Variable, flag);

/* ---- Vorna_VariableTable: table, size ---------------------------------- */
FIELD(Vorna_VariableTable, table, 0, 8);
FIELD(Vorna_VariableTable, size, 8, 4);
RECORD(Vorna_VariableTable, 16, 8);
FIELD_TYPE(Vorna_VariableTable, table, Vorna_Variable *);
FIELD_TYPE(Vorna_VariableTable, size, int);

/* ---- Vorna_IteCacheEntry: f, g, h, result, hmark, ok ------------------- */
FIELD(Vorna_IteCacheEntry, f, 0, 8);
FIELD(Vorna_IteCacheEntry, g, 8, 8);
FIELD(Vorna_IteCacheEntry, h, 16, 8);
FIELD(Vorna_IteCacheEntry, result, 24, 16);
FIELD(Vorna_IteCacheEntry, hmark, 40, 1);
FIELD(Vorna_IteCacheEntry, ok, 41, 1);
RECORD(Vorna_IteCacheEntry, 48, 8); /* 42 rounded up to 8 */
FIELD_TYPE(Vorna_IteCacheEntry, f, Vorna_Node *);
FIELD_TYPE(Vorna_IteCacheEntry, g, Vorna_Node *);
FIELD_TYPE(Vorna_IteCacheEntry, h, Vorna_Node *);
FIELD_TYPE(Vorna_IteCacheEntry, result, Vorna_Edge);
BYTE_FIELD(Vorna_IteCacheEntry, hmark);
BYTE_FIELD(Vorna_IteCacheEntry, ok);

/* ---- Vorna_IteCache and Vorna_EAxCache: table, size, three counters ---- */
FIELD(Vorna_IteCache, table, 0, 8);
FIELD(Vorna_IteCache, size, 8, 4);
FIELD(Vorna_IteCache, search, 12, 4);
FIELD(Vorna_IteCache, find, 16, 4);
FIELD(Vorna_IteCache, overwrite, 20, 4);
RECORD(Vorna_IteCache, 24, 8);
FIELD_TYPE(Vorna_IteCache, table, Vorna_IteCacheEntry *);
FIELD_TYPE(Vorna_IteCache, size, int);
FIELD_TYPE(Vorna_IteCache, search, int);
FIELD_TYPE(Vorna_IteCache, find, int);
FIELD_TYPE(Vorna_IteCache, overwrite, int);

FIELD(Vorna_EAxCache, table, 0, 8);
FIELD(Vorna_EAxCache, size, 8, 4);
FIELD(Vorna_EAxCache, search, 12, 4);
FIELD(Vorna_EAxCache, find, 16, 4);
FIELD(Vorna_EAxCache, overwrite, 20, 4);
RECORD(Vorna_EAxCache, 24, 8);
FIELD_TYPE(Vorna_EAxCache, table, Vorna_EAxCacheEntry *);
FIELD_TYPE(Vorna_EAxCache, size, int);
FIELD_TYPE(Vorna_EAxCache, search, int);
FIELD_TYPE(Vorna_EAxCache, find, int);
FIELD_TYPE(Vorna_EAxCache, overwrite, int);

/* ---- Vorna_EAxCacheEntry: f, five 32-bit words, result, a byte, ok ----- */
FIELD(Vorna_EAxCacheEntry, f, 0, 8);
FIELD(Vorna_EAxCacheEntry, key, 8, 20); /* the five words: 8 to 28 */
FIELD(Vorna_EAxCacheEntry, result, 32, 16); /* 28 rounded up to 8 */
FIELD(Vorna_EAxCacheEntry, keymark, 48, 1);
FIELD(Vorna_EAxCacheEntry, ok, 49, 1);
RECORD(Vorna_EAxCacheEntry, 56, 8); /* 50 rounded up to 8 */
FIELD_TYPE(Vorna_EAxCacheEntry, f, Vorna_Node *);
FIELD_TYPE(Vorna_EAxCacheEntry, result, Vorna_Edge);
BYTE_FIELD(Vorna_EAxCacheEntry, keymark);
BYTE_FIELD(Vorna_EAxCacheEntry, ok);

/* ---- Vorna_CacheList: next, gc ----------------------------------------- */
FIELD(Vorna_CacheList, next, 0, 8);
FIELD(Vorna_CacheList, gc, 8, 8);
RECORD(Vorna_CacheList, 16, 8);
FIELD_TYPE(Vorna_CacheList, next, Vorna_CacheList *);
FIELD_TYPE(Vorna_CacheList, gc, void (*)(void));

/* ---- The 16 data objects ------------------------------------------------ */
#define OBJECT_TYPE(object, type)                                            \
    _Static_assert(_Generic(&(object), type * : 1, default : 0),             \
                   #object " has type " #type)

OBJECT_TYPE(vornaBlockSize, int);
OBJECT_TYPE(vornaIteCacheSize, int);
OBJECT_TYPE(vornaEAxCacheSize, int);
OBJECT_TYPE(vornaNodeTable, Vorna_NodeTable);
OBJECT_TYPE(vornaVariableTable, Vorna_VariableTable);
OBJECT_TYPE(vornaIteCache, Vorna_IteCache);
OBJECT_TYPE(vornaEAxCache, Vorna_EAxCache);
OBJECT_TYPE(vornaCacheList, Vorna_CacheList *);
OBJECT_TYPE(vornaCount, int);
OBJECT_TYPE(vornaFreeNodes, Vorna_Node *);
OBJECT_TYPE(vornaFirstNewNode, Vorna_Node *);
OBJECT_TYPE(vornaFreshNodes, Vorna_Node *);
OBJECT_TYPE(vornaNewNodes, Vorna_Node *);
OBJECT_TYPE(vorna_termTrue, Vorna_Edge);
OBJECT_TYPE(vorna_termFalse, Vorna_Edge);
OBJECT_TYPE(vorna_termNull, Vorna_Edge);

/* ---- The 49 prototypes ---------------------------------------------------- */
typedef Vorna_Edge Edge;
typedef unsigned char Byte;

#define PROTOTYPE(function, type)                                            \
    _Static_assert(_Generic(&(function), type : 1, default : 0),             \
                   #function " has type " #type)

PROTOTYPE(Vorna_Init, void (*)(void));
PROTOTYPE(Vorna_Exit, void (*)(void));
PROTOTYPE(Vorna_About, char *(*)(void));
PROTOTYPE(Vorna_AddCache, void (*)(void (*)(void)));

PROTOTYPE(Vorna_isOK, Byte (*)(Edge));
PROTOTYPE(Vorna_GetThen, Edge (*)(Edge));
PROTOTYPE(Vorna_GetElse, Edge (*)(Edge));
PROTOTYPE(Vorna_GetVariable, int (*)(Edge));
PROTOTYPE(Vorna_SelectNode, void (*)(Edge));
PROTOTYPE(Vorna_DeselectNode, void (*)(Edge));
PROTOTYPE(Vorna_isSelected, Byte (*)(Edge));
PROTOTYPE(Vorna_NOT, Edge (*)(Edge));
PROTOTYPE(Vorna_TransferMark, Edge (*)(Edge, Byte));

PROTOTYPE(Vorna_FoaNode, Edge (*)(int, Edge, Edge));
PROTOTYPE(Vorna_IncCounter, void (*)(void));
PROTOTYPE(Vorna_Fresh, void (*)(Edge));
PROTOTYPE(Vorna_Fortify, void (*)(Edge));
PROTOTYPE(Vorna_Garbage, void (*)(void));

PROTOTYPE(Vorna_FoaTerminal, Edge (*)(const char *));
PROTOTYPE(Vorna_FindTerminal, Edge (*)(const char *));
PROTOTYPE(Vorna_GetVariableName, const char *(*)(Edge));
PROTOTYPE(Vorna_GetVariableChar, char (*)(Edge));
PROTOTYPE(Vorna_GetIthVariableName, const char *(*)(int));
PROTOTYPE(Vorna_GetVariableOrder, int (*)(Edge));

PROTOTYPE(Vorna_ITE, Edge (*)(Edge, Edge, Edge));
PROTOTYPE(Vorna_Restrict, Edge (*)(Edge, int, Byte));
PROTOTYPE(Vorna_Compose, Edge (*)(Edge, int, Edge));
PROTOTYPE(Vorna_A, Edge (*)(Edge, int));
PROTOTYPE(Vorna_E, Edge (*)(Edge, int));

PROTOTYPE(Vorna_NodeTableSize, int (*)(void));
PROTOTYPE(Vorna_NodeTableMax, int (*)(void));
PROTOTYPE(Vorna_NodeTableNum, int (*)(void));
PROTOTYPE(Vorna_NodeTableNumF, int (*)(void));
PROTOTYPE(Vorna_NodeTableFOA, int (*)(void));
PROTOTYPE(Vorna_NodeTableCompare, int (*)(void));
PROTOTYPE(Vorna_NodeTableAdd, int (*)(void));
PROTOTYPE(Vorna_NodeTableGarbage, int (*)(void));
PROTOTYPE(Vorna_NodeTableGenerated, int (*)(void));
PROTOTYPE(Vorna_NodeTableBlockNumber, int (*)(void));
PROTOTYPE(Vorna_IteCacheFind, int (*)(void));
PROTOTYPE(Vorna_IteCacheOverwrite, int (*)(void));
PROTOTYPE(Vorna_ListUsed, int (*)(void));
PROTOTYPE(Vorna_ListMaxLength, int (*)(void));
PROTOTYPE(Vorna_ListAvgLength, double (*)(void));

PROTOTYPE(Vorna_NodeSelect, void (*)(Edge));
PROTOTYPE(Vorna_NodeRepair, void (*)(Edge));
PROTOTYPE(Vorna_NodeNumber, int (*)(Edge));
PROTOTYPE(Vorna_NodeMaxLevel, int (*)(Edge));
PROTOTYPE(Vorna_NodeAvgLevel, double (*)(Edge));

/* ---- Run time: the library writes where the numbers say ----------------- */

static int failures;

static void expectInt(const char *what, int seen, int expected) {
    if (seen != expected) {
        printf("FAIL %s: read %d at its offset, the library says %d\n", what, seen,
               expected);
        ++failures;
    }
}

static void expectPointer(const char *what, const void *seen, const void *expected) {
    if (seen != expected) {
        printf("FAIL %s: read %p at its offset, the library says %p\n", what, seen,
               expected);
        ++failures;
    }
}

static int intAt(const void *record, size_t offset) {
    int value;
    memcpy(&value, (const char *)record + offset, sizeof value);
    return value;
}

static const void *pointerAt(const void *record, size_t offset) {
    const void *value;
    memcpy(&value, (const char *)record + offset, sizeof value);
    return value;
}

static unsigned char byteAt(const void *record, size_t offset) {
    return ((const unsigned char *)record)[offset];
}

int main(void) {
    vornaBlockSize = 211;
    vornaIteCacheSize = 401;
    vornaEAxCacheSize = 101;
    Vorna_Init();

    Vorna_Edge x = Vorna_FoaTerminal("x");
    Vorna_Edge y = Vorna_FoaTerminal("y");
    Vorna_Edge conj = Vorna_ITE(x, y, vorna_termFalse);
    (void)Vorna_ITE(y, x, vorna_termFalse); /* a cache hit: find is 1 */
    Vorna_Fortify(conj);

    /* vornaNodeTable: every int field against its accessor. */
    const void *nt = &vornaNodeTable;
    expectPointer("vornaNodeTable.table", pointerAt(nt, 0), vornaNodeTable.table);
    expectInt("vornaNodeTable.size", intAt(nt, 16), Vorna_NodeTableSize());
    expectInt("vornaNodeTable.max", intAt(nt, 20), Vorna_NodeTableMax());
    expectInt("vornaNodeTable.num", intAt(nt, 24), Vorna_NodeTableNum());
    expectInt("vornaNodeTable.numf", intAt(nt, 28), Vorna_NodeTableNumF());
    expectInt("vornaNodeTable.foa", intAt(nt, 32), Vorna_NodeTableFOA());
    expectInt("vornaNodeTable.compare", intAt(nt, 36), Vorna_NodeTableCompare());
    expectInt("vornaNodeTable.add", intAt(nt, 40), Vorna_NodeTableAdd());
    expectInt("vornaNodeTable.garbage", intAt(nt, 44), Vorna_NodeTableGarbage());
    expectInt("vornaNodeTable.generated", intAt(nt, 48), Vorna_NodeTableGenerated());
    expectInt("vornaNodeTable.blocknumber", intAt(nt, 52), Vorna_NodeTableBlockNumber());
    /* The terminal node sits in slot size of the slot array. */
    const void *const *slots = (const void *const *)pointerAt(nt, 0);
    expectPointer("slot size of the slot array", slots[intAt(nt, 16)], vorna_termTrue.node);

    /* vornaIteCache: the two counters with accessors. */
    expectInt("vornaIteCache.find", intAt(&vornaIteCache, 16), Vorna_IteCacheFind());
    expectInt("vornaIteCache.overwrite", intAt(&vornaIteCache, 20), Vorna_IteCacheOverwrite());
    expectInt("vornaIteCache.size", intAt(&vornaIteCache, 8), 401);
    expectInt("vornaEAxCache.size", intAt(&vornaEAxCache, 8), 101);

    /* Vorna_Edge and Vorna_Node: the conjunction's node against the
     * primitives, which read the record inside the library. */
    const void *n = pointerAt(&conj, 0);
    expectPointer("Vorna_Edge.node", n, conj.node);
    expectInt("Vorna_Edge.mark", byteAt(&conj, 8), conj.mark);
    expectInt("Vorna_Node.v", intAt(n, 24), Vorna_GetVariable(conj));
    expectPointer("Vorna_Node.f.node", pointerAt(n, 32), Vorna_GetElse(conj).node);
    expectInt("Vorna_Node.f.mark", byteAt(n, 40), Vorna_GetElse(conj).mark);
    expectPointer("Vorna_Node.t.node", pointerAt(n, 48), Vorna_GetThen(conj).node);
    expectInt("Vorna_Node.t.mark", byteAt(n, 56), Vorna_GetThen(conj).mark);
    expectInt("Vorna_Node.count (fortified)", intAt(n, 64), 0);
    Vorna_SelectNode(conj);
    expectInt("Vorna_Node.count (selected)", intAt(n, 64), -1);
    Vorna_DeselectNode(conj);
    /* The most recent node ends the creation list. */
    expectPointer("vornaNewNodes", vornaNewNodes, n);

    /* Vorna_VariableTable and Vorna_Variable. */
    const void *vt = &vornaVariableTable;
    expectInt("vornaVariableTable.size", intAt(vt, 8), 3);
    const char *entries = (const char *)pointerAt(vt, 0);
    for (int i = 0; i < 3; ++i) {
        const char *entry = entries + 40 * i; /* Vorna_Variable is 40 bytes */
        expectPointer("Vorna_Variable.name", pointerAt(entry, 0), Vorna_GetIthVariableName(i));
        expectInt("Vorna_Variable.flag", byteAt(entry, 32), i == 0);
    }
    expectInt("Vorna_Variable.order of entry 0", intAt(entries, 8), 2);
    expectInt("Vorna_Variable.order of y", intAt(entries + 80, 8), Vorna_GetVariableOrder(y));
    expectPointer("Vorna_Variable.term of y", pointerAt(entries + 80, 16), y.node);

    /* Vorna_IteCacheEntry: the conjunction's entry holds it as its result. */
    const char *ite = (const char *)pointerAt(&vornaIteCache, 0);
    int stored = 0;
    for (int i = 0; i < 401; ++i) {
        const char *entry = ite + 48 * i; /* Vorna_IteCacheEntry is 48 bytes */
        if (byteAt(entry, 41) && pointerAt(entry, 24) == conj.node) {
            ++stored;
            expectPointer("Vorna_IteCacheEntry.h", pointerAt(entry, 16), vorna_termTrue.node);
            expectInt("Vorna_IteCacheEntry.hmark", byteAt(entry, 40), 1);
        }
    }
    expectInt("ITE cache entries holding the conjunction", stored, 1);

    /* Vorna_CacheList: two entries after start-up. */
    const void *first = vornaCacheList;
    expectPointer("Vorna_CacheList.next of the second entry",
                  pointerAt(pointerAt(first, 0), 0), NULL);

    Vorna_Exit();
    if (failures == 0) printf("layout: all records as stated\n");
    return failures == 0 ? 0 : 1;
}
