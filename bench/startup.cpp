// startup: how long the library takes to start and to stop with the given
// sizes, in a process of its own (the state of memory between start-ups in
// one process is not what a program meets).
//
//   startup BLOCK ITE [EAX]     prints start_s, first_s and exit_s
//
// start_s is Vorna_Init; first_s a first use of the tables afterwards (one
// ITE per hundred slots, which hashing spreads over the unique table and
// the cache: where memory obtained lazily is paid for); exit_s Vorna_Exit.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "vorna.h"

namespace {
double since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}
}  // namespace

int main(int argc, char **argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s BLOCK ITE [EAX]\n", argv[0]);
        return 2;
    }
    vornaBlockSize = std::atoi(argv[1]);
    vornaIteCacheSize = std::atoi(argv[2]);
    if (argc == 4) vornaEAxCacheSize = std::atoi(argv[3]);

    auto t0 = std::chrono::steady_clock::now();
    Vorna_Init();
    const double start = since(t0);

    // Variables enough that ITE results spread over the caches.
    t0 = std::chrono::steady_clock::now();
    Vorna_Edge x[64];
    for (int i = 0; i < 64; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "x%d", i);
        x[i] = Vorna_FoaTerminal(name);
    }
    const long touches = std::max<long>(vornaIteCacheSize, vornaBlockSize) / 100;
    for (long i = 0; i < touches; ++i)
        (void)Vorna_ITE(x[i % 64], x[i / 64 % 64], x[i / 4096 % 64]);
    const double first = since(t0);

    t0 = std::chrono::steady_clock::now();
    Vorna_Exit();
    const double exit = since(t0);
    std::printf("start_s: %.6f\nfirst_s: %.6f\nexit_s: %.6f\n", start, first, exit);
    return 0;
}
