/* The record layouts of the interface, as a C11 client sees them.
 *
 * The offsets, widths, sizes, alignments and types, written out by hand for
 * x86-64 Linux, are the table in tests/support/record_layouts.h, which
 * tests/test_layout.cpp checks for C++ as well.  A compile failure of this
 * file is the test failing.
 *
 * The program then checks at run time that the library, compiled apart
 * from this file, writes its records at the same offsets: it reads fields
 * through raw byte offsets and compares them with what the library's own
 * accessors return.
 *
 * The prototypes of the 49 functions are pinned here too: a change of any
 * of them breaks compiled clients.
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

/* The type of an exported data object. */
#define OBJECT_TYPE(object, type)                                            \
    _Static_assert(_Generic(&(object), type * : 1, default : 0),             \
                   #object " has type " #type)

#include "record_layouts.h"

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
