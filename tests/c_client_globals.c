/* A plain C11 client that reads the library's exported records directly
 * after library calls.  Built once as a position-independent executable
 * and once without PIE: there the client owns copy-relocated instances of
 * the records, and the library sees every update only if it reaches its
 * data through the symbols.  Any stale value fails the run.
 *
 * With the argument "copied" it also checks that vornaCount does lie in
 * the executable's own image, i.e. that the build really copy-relocates. */

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vorna.h"

static int failures;

#define CHECK(cond)                                                         \
    do {                                                                    \
        if (!(cond)) {                                                      \
            fprintf(stderr, "%s:%d: stale or wrong: %s\n", __FILE__,        \
                    __LINE__, #cond);                                       \
            ++failures;                                                     \
        }                                                                   \
    } while (0)

/* Bounds of the executable's image, provided by the linker. */
extern char __executable_start[];
extern char _end[];

static int inExecutable(const void *p) {
    const char *c = (const char *)p;
    return c >= __executable_start && c < _end;
}

static int cleanerCalls;
static void cleaner(void) { ++cleanerCalls; }

static int cacheListLength(void) {
    int n = 0;
    for (const Vorna_CacheList *c = vornaCacheList; c != NULL; c = c->next) ++n;
    return n;
}

static int freeListLength(void) {
    int n = 0;
    for (const Vorna_Node *p = vornaFreeNodes; p != NULL; p = p->list) ++n;
    return n;
}

static void checkLoaded(void) {
    CHECK(vornaBlockSize == 50021);
    CHECK(vornaIteCacheSize == 500057);
    CHECK(vornaEAxCacheSize == 100043);
    CHECK(vornaCount == 0);
    CHECK(vornaNodeTable.table == NULL);
    CHECK(vornaNodeTable.num == 0);
    CHECK(vornaVariableTable.size == 0);
    CHECK(vornaCacheList == NULL);
    CHECK(vornaFreeNodes == NULL && vornaNewNodes == NULL);
    CHECK(vorna_termTrue.node == NULL && vorna_termFalse.node == NULL);
}

/* The client's writes to the sizes must reach Vorna_Init. */
static void checkStarted(void) {
    Vorna_Node *terminal;
    CHECK(vornaCount == 1);
    CHECK(vornaNodeTable.size == 5);
    CHECK(Vorna_NodeTableSize() == 5);
    CHECK(vornaNodeTable.num == 1 && vornaNodeTable.max == 1 && vornaNodeTable.numf == 1);
    CHECK(vornaNodeTable.generated == 5 && vornaNodeTable.blocknumber == 1);
    CHECK(vornaNodeTable.table != NULL && vornaNodeTable.blocktable != NULL);
    terminal = vornaNodeTable.table[vornaNodeTable.size];
    CHECK(terminal != NULL);
    CHECK(vorna_termTrue.node == terminal && vorna_termTrue.mark == 0);
    CHECK(vorna_termFalse.node == terminal && vorna_termFalse.mark == 1);
    CHECK(vornaFirstNewNode == terminal && vornaFreshNodes == terminal && vornaNewNodes == terminal);
    CHECK(vornaFreeNodes == vornaNodeTable.blocktable[0]);
    CHECK(freeListLength() == 5);
    CHECK(vornaVariableTable.size == 1);
    CHECK(vornaVariableTable.table != NULL && strcmp(vornaVariableTable.table[0].name, "1") == 0);
    CHECK(vornaVariableTable.table[0].flag == 1);
    CHECK(vornaIteCache.size == 7 && vornaIteCache.table != NULL);
    CHECK(vornaIteCache.search == 0 && vornaIteCache.find == 0);
    CHECK(vornaEAxCache.size == 3 && vornaEAxCache.table != NULL);
    CHECK(cacheListLength() == 2);
}

int main(int argc, char **argv) {
    Vorna_Edge a, b, n1, n2, n3, and_ab, again;
    Vorna_Node *firstBlock;
    int num;

    if (argc > 1 && strcmp(argv[1], "copied") == 0) {
        CHECK(inExecutable(&vornaCount));
        CHECK(inExecutable(&vornaNodeTable));
    }

    checkLoaded();
    vornaBlockSize = 5;
    vornaIteCacheSize = 7;
    vornaEAxCacheSize = 3;
    Vorna_Init();
    checkStarted();

    Vorna_AddCache(cleaner);
    CHECK(cacheListLength() == 3);

    /* Variables: the table grows and the node counters follow. */
    a = Vorna_FoaTerminal("a");
    CHECK(vornaVariableTable.size == 2);
    CHECK(vornaVariableTable.table[1].term.node == a.node);
    CHECK(strcmp(vornaVariableTable.table[1].name, "a") == 0);
    CHECK(vornaVariableTable.table[0].order == 1);
    CHECK(vornaNodeTable.num == 2 && vornaNodeTable.numf == 2 && vornaNodeTable.add == 1);
    CHECK(vornaNodeTable.foa == 1);
    CHECK(vornaNewNodes == a.node);
    CHECK(vornaFreeNodes == vornaNodeTable.blocktable[0] + 1);
    b = Vorna_FoaTerminal("b");
    CHECK(vornaVariableTable.size == 3);
    CHECK(vornaVariableTable.table[2].term.node == b.node && vornaVariableTable.table[2].order == 1);

    /* The ITE cache's counters. */
    and_ab = Vorna_ITE(a, b, vorna_termFalse);
    CHECK(vornaIteCache.search == 1 && vornaIteCache.find == 0);
    again = Vorna_ITE(a, b, vorna_termFalse);
    CHECK(again.node == and_ab.node && again.mark == and_ab.mark);
    CHECK(vornaIteCache.search == 2 && vornaIteCache.find == 1);
    CHECK(Vorna_IteCacheFind() == vornaIteCache.find);
    CHECK(vornaNewNodes == and_ab.node);

    /* Block growth: a, b, the conjunction and two more nodes fill the first
     * block, a third starts the second (no collection: every node is
     * current). */
    firstBlock = vornaNodeTable.blocktable[0];
    CHECK(and_ab.node == firstBlock + 2);
    n1 = Vorna_FoaNode(10, vorna_termFalse, b);
    n2 = Vorna_FoaNode(11, vorna_termFalse, b);
    CHECK(n1.node == firstBlock + 3 && n2.node == firstBlock + 4);
    CHECK(vornaFreeNodes == NULL);
    CHECK(vornaNodeTable.blocknumber == 1);
    n3 = Vorna_FoaNode(12, vorna_termFalse, b);
    CHECK(vornaNodeTable.blocknumber == 2 && Vorna_NodeTableBlockNumber() == 2);
    CHECK(vornaNodeTable.generated == 10 && Vorna_NodeTableGenerated() == 10);
    CHECK(vornaNodeTable.blocktable[0] == firstBlock);
    CHECK(n3.node == vornaNodeTable.blocktable[1]);
    CHECK(vornaFreeNodes == vornaNodeTable.blocktable[1] + 1);
    CHECK(vornaNewNodes == n3.node);
    CHECK(vornaNodeTable.num == 7 && vornaNodeTable.max == 7);
    CHECK(vornaNodeTable.garbage == 0);

    /* Generations: the counter and the boundary. */
    Vorna_IncCounter();
    CHECK(vornaCount == 2);
    CHECK(vornaFreshNodes == n3.node);
    CHECK(Vorna_isOK(and_ab) == 0);

    /* A collection: the conjunction and n2 go (pushed in walk order), n1
     * moves behind the boundary n3, the client's cleaner runs once. */
    Vorna_Fresh(n1);
    num = vornaNodeTable.num;
    Vorna_Garbage();
    CHECK(vornaNodeTable.garbage == 1 && Vorna_NodeTableGarbage() == 1);
    CHECK(cleanerCalls == 1);
    CHECK(vornaNodeTable.num == num - 2 && Vorna_NodeTableNum() == num - 2);
    CHECK(vornaFreeNodes == n2.node && n2.node->list == and_ab.node);
    CHECK(vornaFirstNewNode == n3.node && vornaFreshNodes == n3.node);
    CHECK(vornaNewNodes == n1.node);

    Vorna_Exit();
    if (failures != 0) {
        fprintf(stderr, "%d stale or wrong values\n", failures);
        return 1;
    }
    puts("all exported records read as expected");
    return 0;
}
