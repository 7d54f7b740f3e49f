// Runs code in child processes, for the paths that end the process.
//
// Each body runs in a forked child whose standard output and standard error
// go to files of their own; the parent collects the bytes, the exit status
// and the wall time from fork to exit.  Bodies passed together run at the
// same time, so several five-second pauses cost five seconds in all.
#ifndef VORNA_TESTS_CHILD_H
#define VORNA_TESTS_CHILD_H

#include <functional>
#include <string>
#include <vector>

namespace vorna_test {

struct ChildResult {
    bool exited = false;   // ended through exit()/_exit(), not a signal
    int exitCode = -1;     // valid when exited
    int signal = 0;        // valid when not exited
    std::string out;       // everything written to standard output
    std::string err;       // everything written to standard error
    double seconds = 0.0;  // wall time from fork to reaping
};

// A body that returns instead of ending the process reports exit code 99.
constexpr int kBodyReturned = 99;

std::vector<ChildResult> runChildren(const std::vector<std::function<void()>> &bodies);
ChildResult runChild(const std::function<void()> &body);

// The pause of an argument error is five seconds; a child is said to have
// paused when it took at least this long, and not to have paused when it
// ended well before it.
constexpr double kPauseSeconds = 5.0;
constexpr double kNoPauseBelow = 4.0;

// The checked run of a fatal path: what one child must print and how it
// must end.
enum class Stream { Out, Err };

enum class Ending {
    Exits,   // exit status 1, well before the pause
    Pauses,  // exit status 1 after the five-second pause
    Returns  // the body returns (kBodyReturned), well before the pause
};

struct ExpectedChild {
    std::string what;             // names the case in failure messages
    std::function<void()> body;   // runs in the child
    Stream stream;                // where message must appear
    std::string message;          // its exact bytes; the other stream stays empty
    Ending ending = Ending::Exits;
};

// Runs every body in a child of its own, all side by side, and checks each
// child's status, both streams byte for byte and its time against the pause.
// The results, in the order of the cases, are returned for further checks.
std::vector<ChildResult> expectChildren(const std::vector<ExpectedChild> &cases);

// A body that checks its own work in the child and says what is wrong on
// standard output (complain), one line each: the case passes when the child
// returns with nothing on either stream.  So a wrong result, an exception
// the body did not expect, a crash, the library's fatal message and a
// sanitizer's report all fail the case, and none ends the test program.
// The bodies run side by side, with no bound on their time.
struct SoundChild {
    std::string what;            // names the case in failure messages
    std::function<void()> body;  // runs in the child
};
void expectSoundChildren(const std::vector<SoundChild> &cases);

// One line on standard output, flushed at once: for the bodies of
// expectSoundChildren, so that the lines written before a crash are kept.
void complain(const std::string &line);

}  // namespace vorna_test

#endif
