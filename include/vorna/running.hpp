// vorna/running.hpp - the one operation a session runs at a time: whether
// one runs, the stacks its recursion goes on, the ticks to its next safe
// point, the safe-point hook, the watch on the nodes at which a safe point
// looks at automatic reordering, the pins of walks that call back, and
// what the run has done so far about restarts.  Part of vorna.hpp; include
// that instead.
//
// This part counts, watches and refuses; what a safe point or a restart
// does (growth, collections, sifting) is the session's (vorna/session.hpp),
// which reads the counts here.  Restart is what stops a run.
#ifndef VORNA_RUNNING_HPP
#define VORNA_RUNNING_HPP

#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <utility>
#ifdef VORNA_DEBUG
#include <atomic>
#include <thread>
#endif

#include "vorna/detail.hpp"
#include "vorna/stack.hpp"

namespace vorna {
namespace detail {

// Thrown at a safe point, or where a node needs room the limit does not
// leave, to stop the running operation; only State::run catches it.
struct Restart {
    // kCollect: the records are full and the dead nodes should make room;
    // kMemory: nothing fits under the memory limit; kReorder: a sift is due.
    enum Kind { kCollect, kMemory, kReorder } kind;
};

class Runner {
public:
    // `steps`: cache misses before the first safe point.
    explicit Runner(int steps) : ticks_(steps) {}
    Runner(const Runner &) = delete;
    Runner &operator=(const Runner &) = delete;

    // ---- the one operation -------------------------------------------------------

    // Refuses an operation while another one runs (the one operation runs
    // at a time; a result already remembered is refused too, so that a hook
    // that calls an operation is caught whatever the caches hold).
    void refuseNested(const char *what) const {
#ifdef VORNA_DEBUG
        const std::thread::id owner = owner_.load();
        if (owner != std::thread::id() && owner != std::this_thread::get_id())
            throw std::logic_error(message(what, "called while another thread runs an operation of the session: "
                                                 "one thread at a time may use a session and its handles"));
#endif
        if (depth_ != 0)
            throw std::logic_error(message(what, "called while another operation of the session runs (from a "
                                                 "safe-point hook or a signal handler?)"));
    }
    // Refuses what may free, move or reorder nodes while an operation runs
    // (its safe-point hook, a signal handler under it).
    void refuseInside(const char *what) const {
        if (depth_ != 0)
            throw std::logic_error(message(what, "called while an operation of the session is stopped at a safe "
                                                 "point (from a safe-point hook or a signal handler?)"));
    }
    // An operation is about to run: refused as refuseNested says (and,
    // under VORNA_DEBUG, the thread noted as the session's user).
    void enter(const char *what) {
#ifdef VORNA_DEBUG
        std::thread::id none;
        if (!owner_.compare_exchange_strong(none, std::this_thread::get_id())) {
            if (none != std::this_thread::get_id())
                throw std::logic_error(message(what, "called while another thread runs an operation of the session: "
                                                   "one thread at a time may use a session and its handles"));
        }
#endif
        refuseNested(what);
    }
    // The operation starts, with the store's count of nodes made; its
    // restart bookkeeping starts afresh.
    void begin(std::uint64_t made) {
        depth_ = 1;
        stacks_.enter();
        memoryRestarts_ = 0;
        siftsWait_ = false;
        reorderRestarts_ = 0;
        collectedInRun_ = false;
        madeAtRun_ = made;
    }
    void end() noexcept {
        depth_ = 0;
#ifdef VORNA_DEBUG
        owner_.store(std::thread::id());
#endif
    }
    bool running() const { return depth_ != 0; }

    // ---- ticks and the watch -----------------------------------------------------

    // Once per cache miss of a recursion: whether a safe point is due (the
    // ticks ran out, or the nodes in existence reached the watch).
    bool tick(std::size_t nodes) { return --ticks_ < 0 || nodes >= watch_; }
    // Whether it was the watch alone that called the safe point.
    bool ticksLeft() const { return ticks_ >= 0; }
    void resetTicks(int steps) { ticks_ = steps; }

    // The nodes in existence at which a recursion looks at the threshold of
    // automatic reordering: the threshold (`at`, LONG_MAX for none) above
    // the dead nodes, unless a pin or the run keeps sifts away.
    void rewatch(long at, std::size_t dead) {
        watch_ = at == LONG_MAX || pins_ != 0 || siftsWait_ ? SIZE_MAX : static_cast<std::size_t>(at) + dead;
    }
    void watchUntil(std::size_t nodes) { watch_ = nodes; }
    std::size_t watch() const { return watch_; }

    // ---- stacks ------------------------------------------------------------------------

    bool deep() const { return stacks_.deep(); }
    Stacks &stacks() { return stacks_; }
    std::size_t stackBytes() const { return stacks_.bytes(); }

    // ---- the safe-point hook -----------------------------------------------------

    void setHook(std::function<void()> hook) { hook_ = std::move(hook); }
    // Calls the hook, if any, through a copy: the hook may replace itself.
    void callHook() const {
        if (hook_) {
            const std::function<void()> hook = hook_;
            hook();
        }
    }

    // ---- pins -----------------------------------------------------------------------------

    // Walks that hold edges across calls back to the caller: no sifting
    // while one does (see State::Pin).
    void pin() { ++pins_; }
    void unpin() { --pins_; }
    bool pinned() const { return pins_ != 0; }

    // ---- restarts of this run --------------------------------------------------------

    // Counts a restart at the memory limit; returns this run's count.
    int memoryRestart() { return ++memoryRestarts_; }
    // Counts a restart for an automatic sift; returns this run's count.
    int reorderRestart() { return ++reorderRestarts_; }
    // No automatic sift for the rest of this run.
    void siftsWait() { siftsWait_ = true; }
    bool siftsWaiting() const { return siftsWait_; }
    // The store's count of nodes made when this run started.
    std::uint64_t madeAtRun() const { return madeAtRun_; }
    // This run collected without keeping what it had made: no more.
    void collectedRun() { collectedInRun_ = true; }
    bool collectedInRun() const { return collectedInRun_; }

    // The session ends: its stacks and its hook go.
    void release() {
        stacks_.release();
        hook_ = nullptr;
    }

private:
    Stacks stacks_;
    int depth_ = 0;  // 1 while an operation runs
    int pins_ = 0;
    int ticks_;
    int memoryRestarts_ = 0;
    bool siftsWait_ = false;     // no automatic sift for the rest of this run
    int reorderRestarts_ = 0;    // restarts of this run for automatic sifts
    std::size_t watch_ = SIZE_MAX;  // see rewatch
    std::uint64_t madeAtRun_ = 0;   // the store's nodes made when this run started
    bool collectedInRun_ = false;   // this run collected without keeping what it had made
#ifdef VORNA_DEBUG
    std::atomic<std::thread::id> owner_{};
#endif
    std::function<void()> hook_;
};

}  // namespace detail
}  // namespace vorna

#endif  // VORNA_RUNNING_HPP
