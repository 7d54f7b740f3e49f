"""Stopping one long operation: a signal (Ctrl-C's SIGINT, or an alarm
whose handler raises) arrives at the next safe point of the operation,
long before it could have ended, and the memory limit stops it from
inside; either way the operation is undone, the exception reaches its
caller, and every function and the manager go on as before.

The long operation is the conjunction of G, the pairs x_i <-> y_i of the
upper half, and H, those of the lower half, with every x above every y: G
and H have some 3 * 2^(n/2) nodes each, G & H some 3 * 2^n, all made by
that one &."""

import os
import random
import signal
import subprocess
import time

import pytest
import vorna
from conftest import value


def halves(bdd, n):
    xs = ["x%d" % i for i in range(n)]
    ys = ["y%d" % i for i in range(n)]
    bdd.declare(*xs, *ys)
    x, y = [bdd.var(v) for v in xs], [bdd.var(v) for v in ys]
    g, h = bdd.true, bdd.true
    for i in range(n // 2):
        g &= x[i].equiv(y[i])
    for i in range(n // 2, n):
        h &= x[i].equiv(y[i])
    return g, h


def right(bdd, f, n, lower, upper, rng):
    """f is the conjunction of x_i <-> y_i for lower <= i < upper: checked on
    random assignments, half of them made to satisfy it."""
    for k in range(300):
        values = {"x%d" % i: rng.random() < 0.5 for i in range(n)}
        values.update({"y%d" % i: rng.random() < 0.5 for i in range(n)})
        if k % 2 == 0:
            values.update({"y%d" % i: values["x%d" % i] for i in range(lower, upper)})
        expected = all(values["x%d" % i] == values["y%d" % i] for i in range(lower, upper))
        if value(bdd, f, values) != expected:
            return False
    return True


def full_time(n):
    """Seconds of one G & H of size n, run to its end in a session of its own."""
    with vorna.BDD() as bdd:
        g, h = halves(bdd, n)
        start = time.perf_counter()
        f = g & h
        elapsed = time.perf_counter() - start
        assert bdd.count(f) == 2**n
        return elapsed


@pytest.fixture(scope="module")
def calibration():
    # G & H of size 16 to its end; the size interrupted below, 20, makes 16
    # times the nodes, so it would take at least some 16 times as long.
    return full_time(16)


class Alarm(Exception):
    pass


def raise_alarm(signum, frame):
    raise Alarm("the alarm went off")


def interrupt_with_alarm(delay):
    previous = signal.signal(signal.SIGALRM, raise_alarm)
    signal.setitimer(signal.ITIMER_REAL, delay)
    return lambda: (signal.setitimer(signal.ITIMER_REAL, 0), signal.signal(signal.SIGALRM, previous))


def interrupt_with_sigint(delay):
    # Ctrl-C as the terminal sends it: SIGINT from another process, to
    # Python's own handler, which raises KeyboardInterrupt.
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    child = subprocess.Popen(["/bin/sh", "-c", "sleep %f; kill -INT %d" % (delay, os.getpid())])

    def undo():
        child.wait()
        signal.signal(signal.SIGINT, previous)

    return undo


@pytest.mark.parametrize("interrupt, expected", [
    (interrupt_with_alarm, Alarm),
    (interrupt_with_sigint, KeyboardInterrupt),
], ids=["alarm", "sigint"])
def test_a_signal_stops_one_long_operation_and_keeps_everything(calibration, interrupt, expected):
    n = 20
    rng = random.Random(n)
    with vorna.BDD() as bdd:
        g, h = halves(bdd, n)
        small = bdd.add_expr("x0 & ~y3")
        held = (len(bdd), bdd.statistics()["functions"], hash(g), hash(h))
        undo = interrupt(calibration / 2)
        start = time.perf_counter()
        try:
            with pytest.raises(expected):
                g & h
            elapsed = time.perf_counter() - start
        finally:
            undo()
        # The signal came at half the calibration's time; the operation
        # would have needed some 16 times the calibration's.
        assert elapsed < 2 * calibration, (elapsed, calibration)
        assert held == (len(bdd), bdd.statistics()["functions"], hash(g), hash(h))
        assert right(bdd, g, n, 0, n // 2, rng) and right(bdd, h, n, n // 2, n, rng)
        assert bdd.count(small, nvars=2) == 1
        # The manager goes on: the same operation, smaller, to its end.
        third = bdd.add_expr(" & ".join("(x%d <-> y%d)" % (i, i) for i in range(n // 2, n // 2 + 3)))
        assert right(bdd, g & third, n, 0, n // 2 + 3, rng)


def test_a_handler_that_returns_lets_the_operation_end(calibration):
    calls = []
    previous = signal.signal(signal.SIGALRM, lambda *_: calls.append(time.perf_counter()))
    try:
        with vorna.BDD() as bdd:
            # Size 18: some four times the calibration's work, so that the
            # alarm at a quarter of its time comes well inside the operation
            # even where a second run is quicker than the first.
            g, h = halves(bdd, 18)
            signal.setitimer(signal.ITIMER_REAL, calibration / 4)
            f = g & h
            assert calls and bdd.count(f) == 2**18
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)


def test_a_handler_cannot_use_the_manager_whose_operation_is_stopped(calibration):
    refused, others = {}, []
    with vorna.BDD() as bdd, vorna.BDD() as other:
        g, h = halves(bdd, 18)  # four times the calibration's work
        other.declare("p", "q")
        attempts = {
            "&": lambda: g & h,
            "true": lambda: bdd.true,
            "len": lambda: len(g),
            "repr": lambda: repr(g),
            "reorder": bdd.reorder,
            "collect_garbage": bdd.collect_garbage,
            "declare": lambda: bdd.declare("z"),
            "copy": lambda: bdd.copy(g, other),
            "close": bdd.close,
        }

        def handler(*_):
            for name, attempt in attempts.items():
                try:
                    attempt()
                except RuntimeError as e:
                    refused[name] = str(e)
            # Another manager has a session of its own, which is not stopped.
            with vorna.BDD() as fresh:
                fresh.declare("r")
                others.append((other.count(other.add_expr("p ^ q")), fresh.count(fresh.var("r"))))

        previous = signal.signal(signal.SIGALRM, handler)
        try:
            signal.setitimer(signal.ITIMER_REAL, calibration / 4)
            f = g & h
        finally:
            signal.setitimer(signal.ITIMER_REAL, 0)
            signal.signal(signal.SIGALRM, previous)
        assert set(refused) == set(attempts), refused
        assert all("stopped at a safe point" in message for message in refused.values())
        assert others and all(counts == (2, 1) for counts in others)
        # Nothing the handler tried happened; the operation ended.
        assert not bdd.closed and "z" not in bdd.vars and "x0" not in other.vars
        assert bdd.count(f) == 2**18


def test_the_memory_limit_stops_one_operation_from_inside():
    n = 20
    rng = random.Random(1)
    with vorna.BDD(memory_limit=40_000_000) as bdd:
        g, h = halves(bdd, n)
        held = (len(bdd), hash(g), hash(h))
        with pytest.raises(MemoryError, match="memory limit"):
            g & h  # some 3 * 2^20 nodes, beyond 40 MB
        assert held == (len(bdd), hash(g), hash(h))
        assert bdd.statistics()["storage_bytes"] <= 40_000_000
        assert right(bdd, g, n, 0, n // 2, rng) and right(bdd, h, n, n // 2, n, rng)
        third = bdd.add_expr(" & ".join("(x%d <-> y%d)" % (i, i) for i in range(n // 2, n // 2 + 3)))
        assert right(bdd, g & third, n, 0, n // 2 + 3, rng)


def test_a_handler_that_closes_the_source_of_a_copy_stops_it():
    # Copying the pairs into an order with every x above every y makes some
    # 3 * 2^18 nodes in the target (a tenth of a second), whose safe points
    # run the handler; it may use the source, which is not stopped, and
    # here closes it.
    n = 18
    interleaved = [name for i in range(n) for name in ("x%d" % i, "y%d" % i)]
    source, target = vorna.BDD(), vorna.BDD()
    source.declare(*interleaved)
    target.declare(*interleaved[0::2], *interleaved[1::2])
    f = source.true
    for i in range(n):
        f &= source.var("x%d" % i).equiv(source.var("y%d" % i))
    previous = signal.signal(signal.SIGALRM, lambda *_: source.close())
    try:
        signal.setitimer(signal.ITIMER_REAL, 0.005)
        with pytest.raises(RuntimeError, match="copy: the function's BDD manager is closed"):
            source.copy(f, target)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
    assert source.closed and not target.closed
    assert target.count(target.add_expr("x0 <-> y0")) == 2
    target.close()
