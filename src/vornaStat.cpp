// Statistics: the node-table and ITE-cache counters, the unique table's
// chain measures, and the measures of single diagrams with the select and
// repair walks they use.  Nothing here changes the library's state except
// the selection stamps those walks flip.

#include "vornaInternal.h"

using namespace vorna_detail;

// ===========================================================================
// Table statistics
// ===========================================================================

int Vorna_NodeTableSize(void) { return vornaNodeTable.size; }
int Vorna_NodeTableMax(void) { return vornaNodeTable.max; }
int Vorna_NodeTableNum(void) { return vornaNodeTable.num; }
int Vorna_NodeTableNumF(void) { return vornaNodeTable.numf; }
int Vorna_NodeTableFOA(void) { return vornaNodeTable.foa; }
int Vorna_NodeTableCompare(void) { return vornaNodeTable.compare; }
int Vorna_NodeTableAdd(void) { return vornaNodeTable.add; }
int Vorna_NodeTableGarbage(void) { return vornaNodeTable.garbage; }
int Vorna_NodeTableGenerated(void) { return vornaNodeTable.generated; }
int Vorna_NodeTableBlockNumber(void) { return vornaNodeTable.blocknumber; }
int Vorna_IteCacheFind(void) { return vornaIteCache.find; }
int Vorna_IteCacheOverwrite(void) { return vornaIteCache.overwrite; }

namespace {

int chainLength(const Vorna_Node *head) {
    int length = 0;
    for (const Vorna_Node *n = head; n != nullptr; n = n->next) ++length;
    return length;
}

}  // namespace

// The chain measures look at slots 0 to size - 1; slot size holds the
// terminal node and is no chain.
int Vorna_ListUsed(void) {
    int used = 0;
    for (int i = 0; i < vornaNodeTable.size; ++i)
        if (vornaNodeTable.table[i] != nullptr) ++used;
    return used;
}

int Vorna_ListMaxLength(void) {
    int longest = 0;
    for (int i = 0; i < vornaNodeTable.size; ++i) {
        if (vornaNodeTable.table[i] == nullptr) continue;
        const int length = chainLength(vornaNodeTable.table[i]);
        if (length > longest) longest = length;
    }
    return longest;
}

// The total is a double: exact for every node count a 32-bit counter allows.
// No chain at all gives 0.0 / 0, a quiet NaN.
double Vorna_ListAvgLength(void) {
    double total = 0.0;
    int chains = 0;
    for (int i = 0; i < vornaNodeTable.size; ++i) {
        if (vornaNodeTable.table[i] == nullptr) continue;
        ++chains;
        total += chainLength(vornaNodeTable.table[i]);
    }
    return total / chains;
}

// ===========================================================================
// Diagram measures
// ===========================================================================
// The walks ignore marks and take the else successor before the then one.
// The select and repair walks are defined here, beside the count that uses
// them, so that no exported function is called from inside the library.

namespace {

// Selects n, then enters each successor not selected yet: a node already
// selected is not entered, and neither is anything that lies only below it.
// Returns the number of nodes it selected, n included.
int selectWalk(Vorna_Node *n) {
    int count = 0;
    while (n != nullptr) {
        selectNode(n);
        bump(count);
        Vorna_Node *lo = n->f.node, *hi = n->t.node;
        if (lo != nullptr && !isSelected(lo)) addTo(count, selectWalk(lo));
        n = (hi != nullptr && !isSelected(hi)) ? hi : nullptr;
    }
    return count;
}

// Deselects n, then enters each successor still selected: a node not
// selected is not entered, and neither is anything that lies only below it.
void repairWalk(Vorna_Node *n) {
    while (n != nullptr) {
        deselectNode(n);
        Vorna_Node *lo = n->f.node, *hi = n->t.node;
        if (lo != nullptr && isSelected(lo)) repairWalk(lo);
        n = (hi != nullptr && isSelected(hi)) ? hi : nullptr;
    }
}

// level is the level of n's parent (0 for the start node).
void MaxLevel(const Vorna_Node *n, int *max, int level) {
    if (n == nullptr) return;
    if (level + 1 > *max) *max = level + 1;
    if (n->f.node != nullptr) MaxLevel(n->f.node, max, level + 1);
    if (n->t.node != nullptr) MaxLevel(n->t.node, max, level + 1);
}

// The level sum is single precision and rounded after every addition.
void AvgLevel(const Vorna_Node *n, float *sum, int *visits, int level) {
    if (n == nullptr) return;
    bump(*visits);
    *sum = *sum + static_cast<float>(level + 1);
    if (n->f.node != nullptr) AvgLevel(n->f.node, sum, visits, level + 1);
    if (n->t.node != nullptr) AvgLevel(n->t.node, sum, visits, level + 1);
}

}  // namespace

void Vorna_NodeSelect(Vorna_Edge f) { selectWalk(f.node); }

void Vorna_NodeRepair(Vorna_Edge f) { repairWalk(f.node); }

int Vorna_NodeNumber(Vorna_Edge f) {
    const int count = selectWalk(f.node);
    repairWalk(f.node);
    return count;
}

int Vorna_NodeMaxLevel(Vorna_Edge f) {
    int max = 0;
    MaxLevel(f.node, &max, 0);
    return max;
}

double Vorna_NodeAvgLevel(Vorna_Edge f) {
    float sum = 0.0f;
    int visits = 0;
    AvgLevel(f.node, &sum, &visits, 0);
    return static_cast<double>(sum) / static_cast<double>(visits);
}
