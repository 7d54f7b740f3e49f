// python_calls: the C++ layer's own time for the calls that
// bench/python_calls.py times through the Python package, on the same
// functions, so that the difference is what the binding costs.  Every result
// is cached (the call is made once before the loop), and every result is a
// new handle that the loop drops, as in Python: the layer's work per call is
// the cache look-up, the root of the result and its release.
//
// The functions: variables x, y, z, w in that order, f = (x & y) | (z ^ w).
// Run through bench/python_calls.py, which reads --benchmark_format=json.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include <utility>
#include <vector>

#include "vorna.hpp"

namespace {

struct Fixture {
    vorna::Session session;
    vorna::Bdd x = session.var("x"), y = session.var("y"), z = session.var("z"), w = session.var("w");
    vorna::Bdd f = (x & y) | (z ^ w);
};

Fixture &fixture() {
    static Fixture fx;
    return fx;
}

// The peak resident set of this program's own memory (VmHWM): getrusage's
// figure counts the parent's memory too when the program was started by
// vfork, as Python's subprocess starts it.
double peakResidentKib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6));
    return 0;
}

template <class Call>
void run(benchmark::State &state, Call call) {
    Fixture &fx = fixture();
    benchmark::DoNotOptimize(call(fx));  // the result is cached from here on
    for (auto _ : state) {
        auto r = call(fx);
        benchmark::DoNotOptimize(r);
    }
    state.counters["peak_rss_kib"] = peakResidentKib();
}

void And(benchmark::State &s) { run(s, [](Fixture &fx) { return fx.x & fx.y; }); }
void Or(benchmark::State &s) { run(s, [](Fixture &fx) { return fx.x | fx.y; }); }
void Xor(benchmark::State &s) { run(s, [](Fixture &fx) { return fx.x ^ fx.y; }); }
void Not(benchmark::State &s) { run(s, [](Fixture &fx) { return ~fx.x; }); }
void Equal(benchmark::State &s) { run(s, [](Fixture &fx) { return fx.x == fx.y; }); }
void Ite(benchmark::State &s) { run(s, [](Fixture &fx) { return vorna::ite(fx.x, fx.y, fx.z); }); }
// The cube built on every call, and built once (as the binding does for
// names it has seen).
void ExistTwo(benchmark::State &s) { run(s, [](Fixture &fx) { return fx.f.exists(vorna::Cube{fx.x, fx.y}); }); }
void ExistTwoCube(benchmark::State &s) {
    static const vorna::Cube cube{fixture().x, fixture().y};
    run(s, [](Fixture &fx) { return fx.f.exists(cube); });
}
void LetBool(benchmark::State &s) {
    run(s, [](Fixture &fx) { return vorna::cofactor(fx.f, {vorna::Literal{fx.x, true}}); });
}
void LetName(benchmark::State &s) { run(s, [](Fixture &fx) { return vorna::rename(fx.f, {{fx.x, fx.z}}); }); }
void LetFunction(benchmark::State &s) { run(s, [](Fixture &fx) { return vorna::compose(fx.f, {{fx.x, fx.y}}); }); }

}  // namespace

BENCHMARK(And);
BENCHMARK(Or);
BENCHMARK(Xor);
BENCHMARK(Not);
BENCHMARK(Equal);
BENCHMARK(Ite);
BENCHMARK(ExistTwo);
BENCHMARK(ExistTwoCube);
BENCHMARK(LetBool);
BENCHMARK(LetName);
BENCHMARK(LetFunction);
BENCHMARK_MAIN();
