#!/usr/bin/env python3
"""python_calls.py - the cost of one call through the Python package.

Times, with timeit, the calls Python programs make most (x & y and the
other operators on cached results, apply, ite, exist over two variables,
let of one variable), each beside a yardstick measured in turn with it: the
& of two one-element frozensets, an operator of Python's own that also
makes a new object.  Two more rows time a method of the package that does
nothing (x.__copy__() and x.__deepcopy__(memo), which return x): the cost
of a method call, and of one given a dict made in the statement, as let's
statements make theirs.  When
the C++ program bench/python_calls.cpp is built (it needs Google
Benchmark, libbenchmark-dev), it runs between the rounds and gives the C++
layer's own time for the same calls on the same functions, so that the
binding's share is known.  Every figure is the median over the rounds; a
round keeps the fastest of three timings of each statement.

With --baseline, a second build (another version of the package, say) is
measured in the same run: each round runs once for each build, in turn,
each in a fresh interpreter, and both tables are printed.

Run from the repository root after building (the README's build command):

    /usr/bin/python3 bench/python_calls.py [--build build] [--baseline DIR] [--rounds 9]
"""

import argparse
import json
import os
import resource
import statistics
import subprocess
import sys
import timeit

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# (label, Python statement, the C++ program's benchmark of the same call)
CALLS = [
    ("x & y", "x & y", "And"),
    ("x \\| y", "x | y", "Or"),
    ("x ^ y", "x ^ y", "Xor"),
    ("~x", "~x", "Not"),
    ("x == y", "x == y", "Equal"),
    ("apply('and', x, y)", "bdd.apply('and', x, y)", "And"),
    ("a method call: x.\\_\\_copy\\_\\_()", "x.__copy__()", None),
    ("the same, given a dict: x.\\_\\_deepcopy\\_\\_({'x': True})", "x.__deepcopy__({'x': True})", None),
    ("ite(x, y, z)", "bdd.ite(x, y, z)", "Ite"),
    ("exist x, y", "bdd.exist(['x', 'y'], f)", "ExistTwo"),
    ("exist x, y (C++: cube built once)", "bdd.exist(['x', 'y'], f)", "ExistTwoCube"),
    ("let x: True", "bdd.let({'x': True}, f)", "LetBool"),
    ("let x: 'z'", "bdd.let({'x': 'z'}, f)", "LetName"),
    ("let x: y", "bdd.let({'x': y}, f)", "LetFunction"),
]
YARDSTICK = "a & b"


def parse_args():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--build", default=os.path.join(ROOT, "build"), help="build directory (default: build)")
    p.add_argument("--baseline", help="a second build directory, measured in turn in the same run")
    p.add_argument("--rounds", type=int, default=9, help="rounds (default: 9)")
    p.add_argument("--number", type=int, default=200000, help="calls per timing (default: 200000)")
    p.add_argument("--round", action="store_true", help=argparse.SUPPRESS)  # one round, as JSON (internal)
    return p.parse_args()


def fixture(vorna):
    bdd = vorna.BDD()
    bdd.declare("x", "y", "z", "w")
    x, y, z, w = (bdd.var(n) for n in "xyzw")
    f = (x & y) | (z ^ w)
    return {"bdd": bdd, "x": x, "y": y, "z": z, "w": w, "f": f, "a": frozenset([1]), "b": frozenset([2])}


def ns_per_call(stmt, names, number):
    timer = timeit.Timer(stmt, globals=names)
    return timer.timeit(number) / number * 1e9


def cpp_round(program):
    """The C++ layer's ns per call, by benchmark name."""
    done = subprocess.run([program, "--benchmark_format=json", "--benchmark_min_time=0.05"],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True)
    report = json.loads(done.stdout)
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6}
    times = {b["name"]: b["real_time"] * scale[b["time_unit"]] for b in report["benchmarks"]}
    peak = max(b.get("peak_rss_kib", 0) for b in report["benchmarks"]) / 1024
    return times, peak


def one_round(build, number):
    """One round in this interpreter: {label: (ns, yardstick ns)}, the C++
    program's times, its peak, and the package's version."""
    sys.path.insert(0, os.path.join(build, "python"))
    import vorna

    names = fixture(vorna)
    python = {}
    for label, stmt, _ in CALLS:
        best, best_yard = float("inf"), float("inf")
        for _ in range(3):  # the statement and the yardstick in turn
            best_yard = min(best_yard, ns_per_call(YARDSTICK, names, number))
            best = min(best, ns_per_call(stmt, names, number))
        python[label] = (best, best_yard)
    names["bdd"].close()
    program = os.path.join(build, "bench", "python_calls")
    times, peak = cpp_round(program) if os.access(program, os.X_OK) else ({}, 0.0)
    rss = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    return {"python": python, "cpp": times, "cpp_peak": peak, "rss": rss,
            "version": getattr(vorna, "__version__", "(no version)")}


def table(build, rounds, number):
    median = statistics.median
    first = rounds[0]
    print("%s: vorna %s, Python %s, %d rounds of %d calls"
          % (build, first["version"], sys.version.split()[0], len(rounds), number))
    print()
    print("| call | Python, ns | yardstick, ns | ratio | C++ layer, ns | binding, ns |")
    print("|---|---|---|---|---|---|")
    for label, _, name in CALLS:
        p = median(r["python"][label][0] for r in rounds)
        y = median(r["python"][label][1] for r in rounds)
        ratio = median(r["python"][label][0] / r["python"][label][1] for r in rounds)
        cpp = [r["cpp"][name] for r in rounds if name in r["cpp"]]
        c = median(cpp) if cpp else None
        c_text = "%.0f" % c if c is not None else "-"
        b_text = "%.0f" % (p - c) if c is not None else "-"
        print("| %s | %.0f | %.0f | %.2f | %s | %s |" % (label, p, y, ratio, c_text, b_text))
    peak = max(r["cpp_peak"] for r in rounds)
    print()
    print("peak RSS: Python %.1f MiB, C++ program %s"
          % (max(r["rss"] for r in rounds), "%.1f MiB" % peak if peak else "-"))
    print()


def main():
    args = parse_args()
    if args.round:
        print(json.dumps(one_round(args.build, args.number)))
        return
    builds = [args.build] + ([args.baseline] if args.baseline else [])
    results = {build: [] for build in builds}
    for _ in range(args.rounds):
        for build in builds:  # in turn, each in a fresh interpreter
            done = subprocess.run([sys.executable, os.path.abspath(__file__), "--round", "--build", build,
                                   "--number", str(args.number)], stdout=subprocess.PIPE, check=True)
            results[build].append(json.loads(done.stdout))
    for build in builds:
        table(build, results[build], args.number)


if __name__ == "__main__":
    main()
