// One thread at a time uses a session and its handles (docs/cpp.md,
// "Threads").  This program is built with VORNA_DEBUG, where an operation
// entered while another thread runs an operation of the same session
// throws std::logic_error instead of corrupting the session; a session
// handed from thread to thread, each use after the last has ended, works
// as in one thread.  Functions are checked against truth tables.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "random_tables.h"
#include "truth_table.h"
#include "vorna.hpp"

#ifndef VORNA_DEBUG
#error "this program checks what VORNA_DEBUG adds: build it with -DVORNA_DEBUG"
#endif

namespace {

using vorna_test::TruthTable;

constexpr int kVars = 16;

std::vector<vorna::Bdd> variables(vorna::Session &s) {
    std::vector<vorna::Bdd> x;
    for (int i = 0; i < kVars; ++i) x.push_back(s.var("x" + std::to_string(i)));
    return x;
}

// Thread A runs one long operation; at its first safe point it lets
// thread B start another operation of the session and waits until B has
// tried.  B's operation throws std::logic_error before it touches anything,
// and A's result is right.
TEST(CppThreads, AnOperationWhileAnotherThreadRunsOneThrows) {
    vorna::Session s;
    const std::vector<vorna::Bdd> x = variables(s);
    std::mt19937 rng(4);
    const TruthTable tf = vorna_test::randomTable(rng, kVars), tg = vorna_test::randomTable(rng, kVars);
    const vorna::Bdd f = vorna_test::fromTable(tf, x), g = vorna_test::fromTable(tg, x);
    const int nodes = s.nodes();

    std::promise<void> inside, tried;
    std::shared_future<void> insideSeen = inside.get_future().share(), triedSeen = tried.get_future().share();
    std::atomic<bool> paused{false};
    s.set_safe_point_hook([&] {
        if (!paused.exchange(true)) {
            inside.set_value();
            triedSeen.wait();
        }
    });
    std::string complaint;
    std::thread other([&] {
        insideSeen.wait();
        try {
            (void)(x[0] & x[1]);
            complaint = "no exception";
        } catch (const std::logic_error &e) {
            complaint = e.what();
        }
        tried.set_value();
    });
    const vorna::Bdd h = f ^ g;  // long enough to reach a safe point
    other.join();
    s.set_safe_point_hook(nullptr);

    ASSERT_TRUE(paused.load()) << "the operation reached no safe point";
    EXPECT_NE(complaint.find("vorna: operator&: called while another thread runs an operation of the session"),
              std::string::npos)
        << complaint;
    EXPECT_EQ(vorna_test::tableOver(h, x), tf ^ tg);
    EXPECT_GE(s.nodes(), nodes);
    EXPECT_EQ(x[0] & x[1], ~(~x[0] | ~x[1]));  // the session goes on in this thread
}

// A session used by one thread after another, each use ordered after the
// last (as a lock orders them): the second thread's operations find the
// first thread's handles and results intact, through collections and the
// growth of the store made in either thread.
TEST(CppThreads, ASessionPassesFromThreadToThreadWhenTheUsesAreOrdered) {
    vorna::Options o;
    o.block_size = 61;
    vorna::Session s(o);
    const std::vector<vorna::Bdd> x = variables(s);
    const int records = s.statistics().block_size;
    std::mt19937 rng(5);
    std::vector<TruthTable> tables;
    std::vector<vorna::Bdd> held;
    for (int round = 0; round < 6; ++round) {
        std::thread worker([&] {
            for (int k = 0; k < 8; ++k) {
                const TruthTable t = vorna_test::randomTable(rng, kVars);
                const vorna::Bdd f = vorna_test::fromTable(t, x);
                if (!held.empty()) {
                    held.push_back(f ^ held.back());
                    tables.push_back(t ^ tables.back());
                } else {
                    held.push_back(f);
                    tables.push_back(t);
                }
            }
        });
        worker.join();
    }
    EXPECT_GT(s.statistics().block_size, records);
    for (std::size_t i = 0; i < held.size(); ++i) ASSERT_EQ(vorna_test::tableOver(held[i], x), tables[i]) << i;
}

// Sessions of their own in threads of their own, all at once: nothing is
// shared between sessions, so each thread's functions are right whatever
// the others do at the same time (with growth, collections and sifts in
// every session).
TEST(CppThreads, SessionsOfTheirOwnRunInThreadsAtOnce) {
    constexpr int kThreads = 4;
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            vorna::Options o;
            o.block_size = 61;
            vorna::Session s(o);
            const std::vector<vorna::Bdd> x = variables(s);
            std::mt19937 rng(static_cast<unsigned>(100 + t));
            TruthTable acc(kVars);
            vorna::Bdd f = s.zero();
            for (int k = 0; k < 12 && failures[static_cast<std::size_t>(t)].empty(); ++k) {
                const TruthTable table = vorna_test::randomTable(rng, kVars);
                f = k % 2 == 0 ? f ^ vorna_test::fromTable(table, x) : f | vorna_test::fromTable(table, x);
                acc = k % 2 == 0 ? acc ^ table : acc | table;
                if (k % 4 == 3) s.collect();
                if (k == 6) (void)s.reorder();
                if (vorna_test::tableOver(f, x) != acc) failures[static_cast<std::size_t>(t)] = "wrong at step " + std::to_string(k);
            }
        });
    }
    for (std::thread &th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[static_cast<std::size_t>(t)], "") << "thread " << t;
}

}  // namespace
