#!/usr/bin/env python3
"""One sifting pass, vorna's engine against BuDDy's, circuit by circuit.

Runs sift-vorna and sift-buddy (bench/sift.cpp) in turn, A B A B ..., on
each circuit, and prints a Markdown table: the node counts before and after
without complement edges and terminals (BuDDy's count; vorna's with
complement edges beside it), the reordering's time (medians, and the median
of the ratios of consecutive runs with their range), the engine's peak bytes
per node of the input, and each process's peak resident set.

    bench/sift_compare.py [--build DIR] [--runs N] [--timeout S] CIRCUIT...

A circuit is a name or a path as sift takes it, or FAMILY:WIDTH[:grouped]
for a circuit that examples/gencircuit writes (adder:20:grouped).
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile


def run(program, circuit, timeout):
    try:
        out = subprocess.run([program, circuit], capture_output=True, text=True, timeout=timeout, check=True).stdout
    except subprocess.TimeoutExpired:
        return None
    except subprocess.CalledProcessError as e:
        sys.exit(f"{program} {circuit} failed: {e.stderr.strip()}")
    return dict(line.split(": ", 1) for line in out.splitlines() if ": " in line)


def generated(name, build, directory):
    family, width, *rest = name.split(":")
    path = os.path.join(directory, name.replace(":", "_") + ".bench")
    subprocess.run([os.path.join(build, "examples", "gencircuit"), family, width, *(["--grouped"] if rest else []), path],
                   check=True)
    return path


def ratio(values):
    return f"**{statistics.median(values):.2f}** ({min(values):.2f}–{max(values):.2f})"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--timeout", type=float, default=900)
    parser.add_argument("circuits", nargs="+")
    args = parser.parse_args()
    vorna, buddy = (os.path.join(args.build, "bench", name) for name in ("sift-vorna", "sift-buddy"))
    print("| circuit | nodes before | vorna after (complement edges) | BuDDy after | size vorna/BuDDy "
          "| vorna s | BuDDy s | time vorna/BuDDy | engine bytes/node | vorna MiB | BuDDy MiB |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    totals = {"vorna_nodes": 0, "buddy_nodes": 0, "vorna_s": 0.0, "buddy_s": 0.0}
    with tempfile.TemporaryDirectory() as directory:
        for name in args.circuits:
            circuit = generated(name, args.build, directory) if ":" in name else name
            runs = []
            for _ in range(args.runs):
                a, b = run(vorna, circuit, args.timeout), run(buddy, circuit, args.timeout)
                if a is None or b is None:
                    break
                if a["checksum_before"] != a["checksum_after"] or a["plain_before"] != b["plain_before"]:
                    sys.exit(f"{name}: the functions differ ({a}, {b})")
                runs.append((a, b))
            if not runs:
                print(f"| {name} | not done within {args.timeout:.0f} s | | | | | | | | | |", flush=True)
                continue
            a, b = runs[-1]
            va, vb = statistics.median(float(r[0]["reorder_s"]) for r in runs), \
                statistics.median(float(r[1]["reorder_s"]) for r in runs)
            times = [float(x["reorder_s"]) / float(y["reorder_s"]) for x, y in runs]
            size = int(a["plain_after"]) / int(b["plain_after"])
            totals["vorna_nodes"] += int(a["plain_after"])
            totals["buddy_nodes"] += int(b["plain_after"])
            totals["vorna_s"] += va
            totals["buddy_s"] += vb
            print(f"| {name} | {a['plain_before']} | {a['plain_after']} ({a['shared_after']}) | {b['plain_after']} "
                  f"| {size:.3f} | {va:.4f} | {vb:.4f} | {ratio(times)} | {a['engine_bytes_per_node']} "
                  f"| {int(a['peak_kib']) / 1024:.0f} | {int(b['peak_kib']) / 1024:.0f} |", flush=True)
    print(f"| sum | | {totals['vorna_nodes']} | {totals['buddy_nodes']} "
          f"| {totals['vorna_nodes'] / max(totals['buddy_nodes'], 1):.3f} | {totals['vorna_s']:.3f} "
          f"| {totals['buddy_s']:.3f} | {totals['vorna_s'] / max(totals['buddy_s'], 1e-9):.2f} | | | |")


if __name__ == "__main__":
    main()
