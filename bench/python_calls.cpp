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

template <class Call>
void run(benchmark::State &state, Call call) {
    Fixture &fx = fixture();
    benchmark::DoNotOptimize(call(fx));  // the result is cached from here on
    for (auto _ : state) {
        auto r = call(fx);
        benchmark::DoNotOptimize(r);
    }
}

void And(benchmark::State &s) { run(s, [](Fixture &fx) { return fx.x & fx.y; }); }
void Or(benchmark::State &s) { run(s, [](Fixture &fx) { return fx.x | fx.y; }); }
void Xor(benchmark::State &s) { run(s, [](Fixture &fx) { return fx.x ^ fx.y; }); }
void Not(benchmark::State &s) { run(s, [](Fixture &fx) { return ~fx.x; }); }
void Equal(benchmark::State &s) { run(s, [](Fixture &fx) { return fx.x == fx.y; }); }
void Ite(benchmark::State &s) { run(s, [](Fixture &fx) { return vorna::ite(fx.x, fx.y, fx.z); }); }
// The binding builds the cube of the names on every call, as here.
void ExistTwo(benchmark::State &s) { run(s, [](Fixture &fx) { return fx.f.exists(vorna::Cube{fx.x, fx.y}); }); }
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
BENCHMARK(LetBool);
BENCHMARK(LetName);
BENCHMARK(LetFunction);
BENCHMARK_MAIN();
