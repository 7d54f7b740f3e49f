#!/usr/bin/env python3
"""python_calls.py - the cost of one call through the Python package.

Times, with timeit, the calls Python programs make most (x & y and the
other operators on cached results, ite, exist over two variables, let of
one variable), each beside a yardstick measured in turn with it: the & of
two one-element frozensets, an operator of Python's own that also makes a
new object.  When the C++ program bench/python_calls.cpp is built (it
needs Google Benchmark, libbenchmark-dev), it runs between the rounds and
gives the C++ layer's own time for the same calls on the same functions,
so that the binding's share is known.  Every figure is the median over the
rounds; a round keeps the fastest of three timings of each statement.

Run from the repository root after building (the README's build command):

    /usr/bin/python3 bench/python_calls.py [--build build] [--rounds 9]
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
    p.add_argument("--rounds", type=int, default=9, help="rounds (default: 9)")
    p.add_argument("--number", type=int, default=200000, help="calls per timing (default: 200000)")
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


def main():
    args = parse_args()
    sys.path.insert(0, os.path.join(args.build, "python"))
    import vorna

    names = fixture(vorna)
    program = os.path.join(args.build, "bench", "python_calls")
    if not os.access(program, os.X_OK):
        program = None
    python = {label: [] for label, _, _ in CALLS}  # label: ns per call, one per round
    yardstick = {label: [] for label, _, _ in CALLS}
    ratio = {label: [] for label, _, _ in CALLS}
    cpp = {name: [] for _, _, name in CALLS}
    cpp_peak = 0.0
    for _ in range(args.rounds):
        for label, stmt, _ in CALLS:
            best, best_yard = float("inf"), float("inf")
            for _ in range(3):  # the statement and the yardstick in turn
                best_yard = min(best_yard, ns_per_call(YARDSTICK, names, args.number))
                best = min(best, ns_per_call(stmt, names, args.number))
            python[label].append(best)
            yardstick[label].append(best_yard)
            ratio[label].append(best / best_yard)
        if program is not None:
            times, peak = cpp_round(program)
            cpp_peak = max(cpp_peak, peak)
            for name, t in times.items():
                if name in cpp:
                    cpp[name].append(t)
    median = statistics.median
    version = getattr(vorna, "__version__", "(no version)")
    print("vorna %s, Python %s, %d rounds of %d calls" % (version, sys.version.split()[0], args.rounds, args.number))
    print()
    print("| call | Python, ns | yardstick, ns | ratio | C++ layer, ns | binding, ns |")
    print("|---|---|---|---|---|---|")
    for label, _, name in CALLS:
        p, y, r = median(python[label]), median(yardstick[label]), median(ratio[label])
        c = median(cpp[name]) if cpp[name] else None
        c_text = "%.0f" % c if c is not None else "-"
        b_text = "%.0f" % (p - c) if c is not None else "-"
        print("| %s | %.0f | %.0f | %.2f | %s | %s |" % (label, p, y, r, c_text, b_text))
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    print()
    print("peak RSS: Python %.1f MiB, C++ program %s" % (peak, "%.1f MiB" % cpp_peak if program else "-"))
    names["bdd"].close()


if __name__ == "__main__":
    main()
