// Sessions in threads: each session is used by one thread at a time, and
// different sessions in different threads at the same time.  Threads that
// start sessions together, build functions in them and drop them, and
// threads that copy, move and drop the handles of their own sessions in
// tight loops between operations, all get the functions the truth tables
// give.  Each test runs its threads in a child, so that a crash, the
// library's fatal message or a sanitizer's report (this program is also
// built with ThreadSanitizer, .ci/steps/) fails the test instead of ending
// the program.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "child.h"
#include "handle_tables.h"
#include "random_tables.h"
#include "truth_table.h"
#include "vorna.hpp"

namespace {

using vorna_test::tableOf;
using vorna_test::TruthTable;

constexpr int kThreads = 4;
constexpr int kVars = 10;

// Runs body(k) in kThreads threads that start together, and writes what
// each found wrong, or the exception that ended it.
void inThreads(const std::function<void(int, std::vector<std::string> &)> &body) {
    std::vector<std::vector<std::string>> wrong(kThreads);
    std::atomic<int> waiting{kThreads};
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k) {
        threads.emplace_back([&, k] {
            std::vector<std::string> &mine = wrong[static_cast<std::size_t>(k)];
            waiting.fetch_sub(1);
            while (waiting.load() > 0) std::this_thread::yield();
            try {
                body(k, mine);
            } catch (const std::exception &e) {
                mine.push_back(std::string("an exception: ") + e.what());
            }
        });
    }
    for (std::thread &t : threads) t.join();
    for (int k = 0; k < kThreads; ++k)
        for (const std::string &w : wrong[static_cast<std::size_t>(k)]) vorna_test::complain("thread " + std::to_string(k) + ": " + w);
}

std::vector<vorna::Bdd> variables(vorna::Session &s) {
    std::vector<vorna::Bdd> x;
    for (int i = 0; i < kVars; ++i) x.push_back(s.var("x" + std::to_string(i)));
    return x;
}

// Every thread makes three sessions in turn, each with the same variable
// names as every other thread's, small sizes (so that they collect and
// grow) and some with automatic reordering, and checks the connectives and
// a quantifier on random functions.
TEST(CppSessionThreads, ThreadsMakeAndUseSessionsAtOnce) {
    vorna_test::expectSoundChildren({{"four threads, three sessions each", [] {
        inThreads([](int k, std::vector<std::string> &wrong) {
            std::mt19937 rng(static_cast<unsigned>(100 + k));
            for (int round = 0; round < 3; ++round) {
                vorna::Options o;
                o.block_size = 61;
                o.reordering = round == 1;
                o.reorder_threshold = 64;
                vorna::Session s(o);
                const std::vector<vorna::Bdd> x = variables(s);
                for (int step = 0; step < 6; ++step) {
                    const TruthTable tf = vorna_test::randomTable(rng, kVars), tg = vorna_test::randomTable(rng, kVars);
                    const vorna::Bdd f = vorna_test::fromTable(tf, x), g = vorna_test::fromTable(tg, x);
                    if (tableOf(f & g, x) != (tf & tg)) wrong.push_back("f & g");
                    if (tableOf(f ^ ~g, x) != (tf ^ ~tg)) wrong.push_back("f ^ ~g");
                    if (tableOf(vorna::ite(x[3], f, g), x) != TruthTable::ite(TruthTable::variable(kVars, 3), tf, tg))
                        wrong.push_back("ite");
                    if (tableOf(f.exists(x[step]), x) != tf.exists(step)) wrong.push_back("exists");
                }
            }
        });
    }}});
}

// Every thread holds 32 functions of its own session and, for 100,000
// steps, copies one over another, moves one into a temporary and back,
// makes and drops copies, and every 16 steps replaces one by an operation
// on two others; the functions are then what their tables say.
TEST(CppSessionThreads, HandlesCopiedAndDroppedInFourThreadsAtOnce) {
    vorna_test::expectSoundChildren({{"four threads, a session each", [] {
        inThreads([](int k, std::vector<std::string> &wrong) {
            vorna::Options o;
            o.block_size = 61;
            vorna::Session s(o);
            const std::vector<vorna::Bdd> x = variables(s);
            std::mt19937 rng(static_cast<unsigned>(200 + k));
            constexpr std::size_t kHeld = 32;
            std::vector<vorna::Bdd> held;
            std::vector<TruthTable> tables;
            for (std::size_t i = 0; i < kHeld; ++i) {
                tables.push_back(vorna_test::randomTable(rng, kVars, vorna_test::randomDensity(rng)));
                held.push_back(vorna_test::fromTable(tables.back(), x));
            }
            std::uniform_int_distribution<std::size_t> pick(0, kHeld - 1);
            for (int step = 0; step < 100000; ++step) {
                const std::size_t i = pick(rng), j = pick(rng), m = pick(rng);
                held[i] = held[j];
                tables[i] = tables[j];
                vorna::Bdd moved = std::move(held[m]);
                std::vector<vorna::Bdd> copies(3, moved);
                held[m] = std::move(copies[1]);
                if (step % 16 == 0) {
                    switch (step / 16 % 3) {
                        case 0: held[i] = held[j] & ~held[m]; tables[i] = tables[j] & ~tables[m]; break;
                        case 1: held[i] = held[j] ^ held[m]; tables[i] = tables[j] ^ tables[m]; break;
                        default: held[i] = held[j] | held[m]; tables[i] = tables[j] | tables[m]; break;
                    }
                }
            }
            for (std::size_t i = 0; i < kHeld; ++i)
                if (tableOf(held[i], x) != tables[i]) wrong.push_back("function " + std::to_string(i));
        });
    }}});
}

}  // namespace
