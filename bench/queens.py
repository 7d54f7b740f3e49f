#!/usr/bin/env python3
"""queens.py N - the N-queens problem as one Boolean function, from Python.

The algorithm of examples/queens.hpp, step for step, so that this script and
the C++ example (build/examples/queens N) do the same work in the library
and differ by the cost of the binding: one variable per square, row by row;
rows from the last to the first, each row "some queen in it" and, for every
square, "a queen here excludes the squares after it in its row and in the
rows below it on its column and diagonals".  Prints what the example
prints: the number of solutions over the N*N variables, the node count,
the time taken and the first solution.

Run from the build tree:

    PYTHONPATH=build/python python3 bench/queens.py 10
    build/examples/queens 10

and time the two commands in turn, several times each, to compare them.
"""

import sys
import time

import vorna


def queens(bdd, n):
    names = [["x%d_%d" % (i, j) for j in range(n)] for i in range(n)]
    bdd.declare(*(name for row in names for name in row))
    x = [[bdd.var(name) for name in row] for row in names]

    board = bdd.true
    for i in range(n - 1, -1, -1):
        row = bdd.false
        for j in range(n):
            row |= x[i][j]
        for j in range(n):
            free = bdd.true
            for l in range(j + 1, n):
                free &= ~x[i][l]
            for k in range(i + 1, n):
                d = k - i
                free &= ~x[k][j]
                if j + d < n:
                    free &= ~x[k][j + d]
                if j - d >= 0:
                    free &= ~x[k][j - d]
            row &= x[i][j].implies(free)
        board &= row
    return board


def main(argv):
    n = int(argv[1]) if len(argv) > 1 else 8
    if not 1 <= n <= 16:
        print("queens.py: N must lie between 1 and 16", file=sys.stderr)
        return 2
    bdd = vorna.BDD()
    start = time.perf_counter()
    board = queens(bdd, n)
    solutions = bdd.count(board, n * n)
    seconds = time.perf_counter() - start
    print("%d-queens: %d solutions, %d nodes, %g s" % (n, solutions, board.dag_size, seconds))
    one = bdd.pick(board, care_vars=bdd.vars)
    if one is not None:
        for i in range(n):
            print("".join(" Q" if one["x%d_%d" % (i, j)] else " ." for j in range(n)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
