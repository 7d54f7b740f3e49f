/* A small client of an installed vorna: the conjunction of two variables,
 * checked, then the version text and the path of the shared object that the
 * dynamic loader mapped, so that the install test can tell it is the
 * installed copy. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vorna.h"

/* The file of the mapped libvorna, from /proc/self/maps. */
static int libraryPath(char *path, size_t size) {
    FILE *maps = fopen("/proc/self/maps", "r");
    char line[4096];
    int found = 0;
    if (maps == NULL) return 0;
    while (!found && fgets(line, sizeof line, maps) != NULL) {
        char *file = strchr(line, '/');
        if (file == NULL || strstr(file, "libvorna.so") == NULL) continue;
        file[strcspn(file, "\n")] = '\0';
        snprintf(path, size, "%s", file);
        found = 1;
    }
    fclose(maps);
    return found;
}

int main(void) {
    char *about = Vorna_About();
    Vorna_Init();
    Vorna_Edge x = Vorna_FoaTerminal("x");
    Vorna_Edge y = Vorna_FoaTerminal("y");
    Vorna_Edge f = Vorna_ITE(x, y, vorna_termFalse);
    int ok = about != NULL && strcmp(about, "1.0") == 0;
    ok = ok && Vorna_NodeNumber(f) == 3 && Vorna_NodeMaxLevel(f) == 3;
    /* x and y: false once x is false, y once x is true. */
    ok = ok && Vorna_Restrict(f, Vorna_GetVariable(x), 0).node == vorna_termFalse.node &&
         Vorna_Restrict(f, Vorna_GetVariable(x), 0).mark == vorna_termFalse.mark;
    ok = ok && Vorna_Restrict(f, Vorna_GetVariable(x), 1).node == y.node;
    char path[4096] = "";
    ok = libraryPath(path, sizeof path) && ok;
    printf("version %s\n", about != NULL ? about : "(null)");
    printf("library %s\n", path);
    printf("%s\n", ok ? "ok" : "wrong");
    Vorna_Exit();
    free(about);
    return ok ? 0 : 1;
}
