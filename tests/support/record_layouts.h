/* The record layouts of the interface, one table for the C and the C++
 * checks (tests/layout_check.c and tests/test_layout.cpp).
 *
 * Clients read the exported records directly, so the offset and width of
 * every field and the size and alignment of every record are part of the
 * ABI.  The numbers are written out by hand for x86-64 Linux (LP64: 8-byte
 * pointers with 8-byte alignment, 4-byte int, one-byte marks, Booleans and
 * valid bytes, natural alignment, a record padded to a multiple of its
 * widest member); they are not computed from the header.  docs/reference.md
 * section 2 states the same layouts.
 *
 * An X-macro table: the including file defines, each as a compile-time
 * check in its language,
 *   FIELD(record, field, offset, width)   offset and width of one field
 *   RECORD(record, size, align)           size and alignment of a record
 *   FIELD_TYPE(record, field, type)       the exact type of a field
 *   BYTE_FIELD(record, field)             a one-byte field holding 0 or 1
 *   OBJECT_TYPE(object, type)             the type of an exported object
 * and then includes this file at file scope.  No include guard: it is meant
 * to be read once per including file, under that file's definitions.
 */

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
