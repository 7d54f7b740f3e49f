// The record layouts of the interface, as a C++ client sees them: the same
// hand-written numbers for x86-64 Linux as tests/layout_check.c states for
// C (8-byte pointers, 4-byte int, one-byte marks and valid bytes, natural
// alignment).  A compile failure of this file is the test failing.
#include <cstddef>
#include <type_traits>

#include "vorna.h"

#if !defined(__x86_64__) || !defined(__LP64__)
#error "the layout below is the one of x86-64 Linux"
#endif

namespace {

template <class Field>
constexpr bool isByte = sizeof(Field) == 1 && std::is_integral_v<Field>;

}  // namespace

#define FIELD(record, field, offset, width)                                   \
    static_assert(offsetof(record, field) == (offset),                        \
                  #record "." #field " lies at offset " #offset);             \
    static_assert(sizeof(record::field) == (width),                           \
                  #record "." #field " is " #width " bytes wide")

#define RECORD(record, size, align)                                           \
    static_assert(sizeof(record) == (size), #record " is " #size " bytes");   \
    static_assert(alignof(record) == (align), #record " is aligned to " #align); \
    static_assert(std::is_standard_layout_v<record> &&                        \
                      std::is_trivially_copyable_v<record>,                   \
                  #record " is a plain C record")

#define FIELD_TYPE(record, field, type)                                       \
    static_assert(std::is_same_v<decltype(record::field), type>,              \
                  #record "." #field " has type " #type)

#define BYTE_FIELD(record, field)                                             \
    static_assert(isByte<decltype(record::field)>, #record "." #field " is a byte")

// ---- Vorna_Edge: node, mark ----------------------------------------------
FIELD(Vorna_Edge, node, 0, 8);
FIELD(Vorna_Edge, mark, 8, 1);
RECORD(Vorna_Edge, 16, 8);
FIELD_TYPE(Vorna_Edge, node, Vorna_Node *);
BYTE_FIELD(Vorna_Edge, mark);

// ---- Vorna_Node: prev, next, list, v, f, t, count -------------------------
FIELD(Vorna_Node, prev, 0, 8);
FIELD(Vorna_Node, next, 8, 8);
FIELD(Vorna_Node, list, 16, 8);
FIELD(Vorna_Node, v, 24, 4);
FIELD(Vorna_Node, f, 32, 16);
FIELD(Vorna_Node, t, 48, 16);
FIELD(Vorna_Node, count, 64, 4);
RECORD(Vorna_Node, 72, 8);
FIELD_TYPE(Vorna_Node, prev, Vorna_Node *);
FIELD_TYPE(Vorna_Node, next, Vorna_Node *);
FIELD_TYPE(Vorna_Node, list, Vorna_Node *);
FIELD_TYPE(Vorna_Node, v, int);
FIELD_TYPE(Vorna_Node, f, Vorna_Edge);
FIELD_TYPE(Vorna_Node, t, Vorna_Edge);
FIELD_TYPE(Vorna_Node, count, int);

// ---- Vorna_NodeTable -------------------------------------------------------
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

// ---- Vorna_Variable and Vorna_VariableTable --------------------------------
FIELD(Vorna_Variable, name, 0, 8);
FIELD(Vorna_Variable, order, 8, 4);
FIELD(Vorna_Variable, term, 16, 16);
FIELD(Vorna_Variable, flag, 32, 1);
RECORD(Vorna_Variable, 40, 8);
FIELD_TYPE(Vorna_Variable, name, char *);
FIELD_TYPE(Vorna_Variable, order, int);
FIELD_TYPE(Vorna_Variable, term, Vorna_Edge);
BYTE_FIELD(Vorna_Variable, flag);

FIELD(Vorna_VariableTable, table, 0, 8);
FIELD(Vorna_VariableTable, size, 8, 4);
RECORD(Vorna_VariableTable, 16, 8);
FIELD_TYPE(Vorna_VariableTable, table, Vorna_Variable *);
FIELD_TYPE(Vorna_VariableTable, size, int);

// ---- Vorna_IteCacheEntry and Vorna_IteCache --------------------------------
FIELD(Vorna_IteCacheEntry, f, 0, 8);
FIELD(Vorna_IteCacheEntry, g, 8, 8);
FIELD(Vorna_IteCacheEntry, h, 16, 8);
FIELD(Vorna_IteCacheEntry, result, 24, 16);
FIELD(Vorna_IteCacheEntry, hmark, 40, 1);
FIELD(Vorna_IteCacheEntry, ok, 41, 1);
RECORD(Vorna_IteCacheEntry, 48, 8);
FIELD_TYPE(Vorna_IteCacheEntry, f, Vorna_Node *);
FIELD_TYPE(Vorna_IteCacheEntry, g, Vorna_Node *);
FIELD_TYPE(Vorna_IteCacheEntry, h, Vorna_Node *);
FIELD_TYPE(Vorna_IteCacheEntry, result, Vorna_Edge);
BYTE_FIELD(Vorna_IteCacheEntry, hmark);
BYTE_FIELD(Vorna_IteCacheEntry, ok);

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

// ---- Vorna_EAxCacheEntry and Vorna_EAxCache --------------------------------
// f, five 32-bit words (8 to 28), result at the next multiple of 8, one
// byte, then ok.
FIELD(Vorna_EAxCacheEntry, f, 0, 8);
FIELD(Vorna_EAxCacheEntry, key, 8, 20);
FIELD(Vorna_EAxCacheEntry, result, 32, 16);
FIELD(Vorna_EAxCacheEntry, keymark, 48, 1);
FIELD(Vorna_EAxCacheEntry, ok, 49, 1);
RECORD(Vorna_EAxCacheEntry, 56, 8);
FIELD_TYPE(Vorna_EAxCacheEntry, f, Vorna_Node *);
FIELD_TYPE(Vorna_EAxCacheEntry, result, Vorna_Edge);
BYTE_FIELD(Vorna_EAxCacheEntry, keymark);
BYTE_FIELD(Vorna_EAxCacheEntry, ok);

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

// ---- Vorna_CacheList ---------------------------------------------------------
FIELD(Vorna_CacheList, next, 0, 8);
FIELD(Vorna_CacheList, gc, 8, 8);
RECORD(Vorna_CacheList, 16, 8);
FIELD_TYPE(Vorna_CacheList, next, Vorna_CacheList *);
FIELD_TYPE(Vorna_CacheList, gc, void (*)(void));

// ---- The data objects keep C linkage and their types ------------------------
static_assert(std::is_same_v<decltype(vornaBlockSize), int>);
static_assert(std::is_same_v<decltype(vornaIteCacheSize), int>);
static_assert(std::is_same_v<decltype(vornaEAxCacheSize), int>);
static_assert(std::is_same_v<decltype(vornaNodeTable), Vorna_NodeTable>);
static_assert(std::is_same_v<decltype(vornaVariableTable), Vorna_VariableTable>);
static_assert(std::is_same_v<decltype(vornaIteCache), Vorna_IteCache>);
static_assert(std::is_same_v<decltype(vornaEAxCache), Vorna_EAxCache>);
static_assert(std::is_same_v<decltype(vornaCacheList), Vorna_CacheList *>);
static_assert(std::is_same_v<decltype(vornaCount), int>);
static_assert(std::is_same_v<decltype(vornaFreeNodes), Vorna_Node *>);
static_assert(std::is_same_v<decltype(vornaFirstNewNode), Vorna_Node *>);
static_assert(std::is_same_v<decltype(vornaFreshNodes), Vorna_Node *>);
static_assert(std::is_same_v<decltype(vornaNewNodes), Vorna_Node *>);
static_assert(std::is_same_v<decltype(vorna_termTrue), Vorna_Edge>);
static_assert(std::is_same_v<decltype(vorna_termFalse), Vorna_Edge>);
static_assert(std::is_same_v<decltype(vorna_termNull), Vorna_Edge>);
