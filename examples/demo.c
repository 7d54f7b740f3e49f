/* demo: the carry out of an 8-bit adder, built with if-then-else.
 *
 * Variables a0 b0 a1 b1 ... a7 b7 (interleaved, so the diagram stays small);
 * carry(i+1) = majority(a_i, b_i, carry(i)).  The program prints the
 * diagram's measures, one restriction and one quantification, and the
 * library's table and cache counters. */
#include <stdio.h>
#include <stdlib.h>

#include "vorna.h"

#define BITS 8

static Vorna_Edge and2(Vorna_Edge f, Vorna_Edge g) { return Vorna_ITE(f, g, vorna_termFalse); }
static Vorna_Edge or2(Vorna_Edge f, Vorna_Edge g) { return Vorna_ITE(f, vorna_termTrue, g); }

/* majority(x, y, z) = if x then (y or z) else (y and z) */
static Vorna_Edge majority(Vorna_Edge x, Vorna_Edge y, Vorna_Edge z) {
    return Vorna_ITE(x, or2(y, z), and2(y, z));
}

static void measures(const char *what, Vorna_Edge f) {
    printf("%-28s nodes %3d  depth %2d  average level %.4f\n", what, Vorna_NodeNumber(f),
           Vorna_NodeMaxLevel(f), Vorna_NodeAvgLevel(f));
}

int main(void) {
    char *version = Vorna_About();
    printf("vorna %s\n", version ? version : "?");
    free(version);

    Vorna_Init();
    Vorna_Edge a[BITS], b[BITS];
    for (int i = 0; i < BITS; ++i) {
        char name[8];
        snprintf(name, sizeof name, "a%d", i);
        a[i] = Vorna_FoaTerminal(name);
        snprintf(name, sizeof name, "b%d", i);
        b[i] = Vorna_FoaTerminal(name);
    }

    Vorna_Edge carry = vorna_termFalse;
    for (int i = 0; i < BITS; ++i) carry = majority(a[i], b[i], carry);
    measures("carry out", carry);

    /* With a7 = 1 the carry out is b7 or carry(7). */
    int a7 = Vorna_GetVariable(a[BITS - 1]);
    Vorna_Edge withA7 = Vorna_Restrict(carry, a7, 1);
    measures("carry out, a7 = 1", withA7);

    /* Some value of b0 makes the carry out true. */
    Vorna_Edge someB0 = Vorna_E(carry, Vorna_GetVariable(b[0]));
    measures("exists b0: carry out", someB0);

    /* Keep the result into a new generation, then collect the rest. */
    Vorna_IncCounter();
    Vorna_Fresh(carry);
    Vorna_Garbage();

    printf("node table: size %d  num %d  max %d  numf %d  foa %d  compare %d  add %d\n",
           Vorna_NodeTableSize(), Vorna_NodeTableNum(), Vorna_NodeTableMax(),
           Vorna_NodeTableNumF(), Vorna_NodeTableFOA(), Vorna_NodeTableCompare(),
           Vorna_NodeTableAdd());
    printf("            garbage %d  generated %d  blocks %d\n", Vorna_NodeTableGarbage(),
           Vorna_NodeTableGenerated(), Vorna_NodeTableBlockNumber());
    printf("chains:     used %d  longest %d  average %.4f\n", Vorna_ListUsed(),
           Vorna_ListMaxLength(), Vorna_ListAvgLength());
    printf("ITE cache:  search %d  find %d  overwrite %d\n", vornaIteCache.search,
           Vorna_IteCacheFind(), Vorna_IteCacheOverwrite());
    Vorna_Exit();
    return 0;
}
