/*
 * Forks one child per body, reaps the children in whatever order they end, and files each result
 * under the index of its body. runChildren does all the process work. The two expect functions
 * only gather the bodies, hand them over, and turn the results into test failures in the parent,
 * so no assertion has to cross a process boundary. The status kBodyReturned is how a child tells
 * the parent that its body came back.
 */
#include "child.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <gtest/gtest.h>

namespace vorna_test {
namespace {

using Clock = std::chrono::steady_clock;

// Takes over the file and closes it, which also deletes it, since it came from tmpfile. The rewind
// is needed because parent and child share one file offset, left at the end of what the child
// wrote.
std::string slurp(FILE *file) {
    std::string text;
    std::rewind(file);
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    std::fclose(file);
    return text;
}

// Runs before the exit handlers registered earlier (the leak checker's among
// them under the sanitizers): flush what the child wrote and end with the
// status the library asked for.  A process that is ending on purpose leaks
// by design, so the leak checker has nothing to say about it.
void endWithStatus(int status, void *) {
    std::fflush(nullptr);
    _exit(status);
}

struct Running {
    pid_t pid;
    FILE *out;
    FILE *err;
    Clock::time_point start;
};

}  // namespace

std::vector<ChildResult> runChildren(const std::vector<std::function<void()>> &bodies) {
    std::vector<Running> running;
    std::fflush(nullptr);  // nothing buffered in the parent may reach a child's files
    for (const auto &body : bodies) {
        FILE *out = std::tmpfile();
        FILE *err = std::tmpfile();
        if (out == nullptr || err == nullptr) throw std::runtime_error("tmpfile failed");
        const Clock::time_point start = Clock::now();
        const pid_t pid = fork();
        if (pid < 0) throw std::runtime_error("fork failed");
        if (pid == 0) {
            dup2(fileno(out), STDOUT_FILENO);
            dup2(fileno(err), STDERR_FILENO);
            // on_exit passes the handler the exit status, which atexit would not. Handlers run
            // last registered first.
            on_exit(endWithStatus, nullptr);
            body();
            std::fflush(nullptr);
            // Without this the child would go on round the loop and fork children of its own.
            _exit(kBodyReturned);
        }
        running.push_back({pid, out, err, start});
    }

    std::vector<ChildResult> results(running.size());
    for (std::size_t done = 0; done < running.size(); ++done) {
        int status = 0;
        // Waiting for any child keeps each end time close to that child's own end. In fork order,
        // a child done at 0.1 s behind one that pauses for 5 s would be measured at about 5 s and
        // fail the kNoPauseBelow check.
        const pid_t pid = waitpid(-1, &status, 0);
        if (pid < 0) throw std::runtime_error("waitpid failed");
        const Clock::time_point end = Clock::now();
        for (std::size_t i = 0; i < running.size(); ++i) {
            if (running[i].pid != pid) continue;
            ChildResult &r = results[i];
            r.seconds = std::chrono::duration<double>(end - running[i].start).count();
            r.exited = WIFEXITED(status);
            if (r.exited) r.exitCode = WEXITSTATUS(status);
            else if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
        }
    }
    // Every child has been reaped by now, so the files are complete.
    for (std::size_t i = 0; i < running.size(); ++i) {
        results[i].out = slurp(running[i].out);
        results[i].err = slurp(running[i].err);
    }
    return results;
}

ChildResult runChild(const std::function<void()> &body) { return runChildren({body}).front(); }

std::vector<ChildResult> expectChildren(const std::vector<ExpectedChild> &cases) {
    std::vector<std::function<void()>> bodies;
    for (const ExpectedChild &c : cases) bodies.push_back(c.body);
    const std::vector<ChildResult> results = runChildren(bodies);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const ExpectedChild &c = cases[i];
        const ChildResult &r = results[i];
        SCOPED_TRACE(c.what);
        if (!r.exited) {
            ADD_FAILURE() << "ended by signal " << r.signal;
            // The exit code is still -1 here, so further checks would only add noise.
            continue;
        }
        if (c.ending == Ending::Returns) {
            EXPECT_EQ(r.exitCode, kBodyReturned) << "the call did not return";
        } else {
            EXPECT_NE(r.exitCode, kBodyReturned) << "the call returned";
            EXPECT_EQ(r.exitCode, 1);
        }
        EXPECT_EQ(c.stream == Stream::Out ? r.out : r.err, c.message);
        EXPECT_EQ(c.stream == Stream::Out ? r.err : r.out, "");
        // A time between the two bounds, say 4.5 s, fails whichever ending was expected.
        if (c.ending == Ending::Pauses) EXPECT_GE(r.seconds, kPauseSeconds);
        else EXPECT_LT(r.seconds, kNoPauseBelow);
    }
    return results;
}

void expectSoundChildren(const std::vector<SoundChild> &cases) {
    std::vector<std::function<void()>> bodies;
    for (const SoundChild &c : cases) bodies.push_back(c.body);
    const std::vector<ChildResult> results = runChildren(bodies);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const ChildResult &r = results[i];
        SCOPED_TRACE(cases[i].what);
        if (!r.exited) ADD_FAILURE() << "ended by signal " << r.signal;
        else if (r.exitCode != kBodyReturned) ADD_FAILURE() << "ended with status " << r.exitCode << " before it returned";
        // Checked even after a signal, as lines written before a crash may explain it.
        EXPECT_TRUE(r.out.empty()) << "what the child found wrong, or the library wrote:\n" << r.out;
        EXPECT_TRUE(r.err.empty()) << "what the child wrote to its standard error:\n" << r.err;
    }
}

void complain(const std::string &line) {
    std::fputs((line + "\n").c_str(), stdout);
    // In a child stdout is a file, hence buffered in full, and death by signal flushes nothing.
    std::fflush(stdout);
}

}  // namespace vorna_test
