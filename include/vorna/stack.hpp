// vorna/stack.hpp - stacks a session owns for its recursions.  Part of
// vorna.hpp; include that instead.
//
// Every recursion of the layer descends one level of the order per call,
// so a diagram 10^5 levels deep needs a stack of some tens of megabytes,
// far more than a thread's default.  An operation starts on its caller's
// stack and may use kCallerBytes of it; a recursion that finds itself below
// that line (one comparison, after the cache has missed) continues on a
// segment of the session's own, and below that segment's line on the next
// one.  Segments are mappings whose pages are taken as they are touched;
// the session keeps them for its later operations and counts them against
// its memory limit.  What a recursion on a segment throws reaches the
// caller on the stack before it.
#ifndef VORNA_STACK_HPP
#define VORNA_STACK_HPP

#include <sys/mman.h>
#include <ucontext.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <utility>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORNA_ASAN_FIBERS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VORNA_ASAN_FIBERS 1
#endif
#ifdef VORNA_ASAN_FIBERS
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace vorna {
namespace detail {

class Stacks {
public:
    static constexpr std::size_t kCallerBytes = std::size_t{256} << 10;
    static constexpr std::size_t kSegmentBytes = std::size_t{8} << 20;
    // Left below a segment's line for what runs without checking: the
    // making of a node, growth, a safe-point hook.
    static constexpr std::size_t kMargin = std::size_t{1} << 20;

    Stacks() = default;
    ~Stacks() { release(); }
    Stacks(const Stacks &) = delete;
    Stacks &operator=(const Stacks &) = delete;

    // An operation starts here, on its caller's stack.
    void enter() {
        limit_ = frame() > kCallerBytes ? frame() - kCallerBytes : 0;
        depth_ = 0;
    }

    // Whether a recursion must go on on another stack.
    bool deep() const { return frame() < limit_; }

    // The bytes the next segment would add, 0 when it is held already.
    std::size_t nextBytes() const { return depth_ < segments_.size() ? 0 : kSegmentBytes; }

    // fn() on the next segment; what it returns, or what it throws.
    template <class R, class Fn>
    R onFresh(Fn &fn) {
        Segment &s = segment(depth_);
        Job<R, Fn> job{&fn, R(), nullptr, {}, nullptr, 0, reinterpret_cast<std::uintptr_t>(s.base) + kSegmentBytes};
        const std::uintptr_t saved = limit_;
        limit_ = reinterpret_cast<std::uintptr_t>(s.base) + kMargin;
        ++depth_;
        getcontext(&s.context);
        s.context.uc_stack.ss_sp = s.base;
        s.context.uc_stack.ss_size = kSegmentBytes;
        s.context.uc_link = nullptr;
        const auto address = reinterpret_cast<std::uintptr_t>(&job);
        // makecontext passes ints: the job's address in two halves.
        makecontext(&s.context, reinterpret_cast<void (*)()>(&Stacks::trampoline<R, Fn>), 2,
                    static_cast<int>(static_cast<std::uint32_t>(address >> 32)),
                    static_cast<int>(static_cast<std::uint32_t>(address)));
#ifdef VORNA_ASAN_FIBERS
        void *fake = nullptr;
        __sanitizer_start_switch_fiber(&fake, s.base, kSegmentBytes);
#endif
        swapcontext(&job.back, &s.context);
#ifdef VORNA_ASAN_FIBERS
        __sanitizer_finish_switch_fiber(fake, nullptr, nullptr);
#endif
        --depth_;
        limit_ = saved;
        if (job.error) std::rethrow_exception(job.error);
        return job.result;
    }

    std::size_t bytes() const { return segments_.size() * kSegmentBytes; }
    // Gives the segments back (between operations).
    void release() noexcept {
        for (Segment &s : segments_) {
#ifdef VORNA_ASAN_FIBERS
            // The frames a segment held leave their poison in the shadow,
            // which unmapping does not clear: a later mapping at the same
            // addresses would be reported where it is read.
            __asan_unpoison_memory_region(s.base, kSegmentBytes);
#endif
            (void)munmap(s.base, kSegmentBytes);
        }
        segments_.clear();
    }

private:
    struct Segment {
        void *base;
        ucontext_t context;
    };
    template <class R, class Fn>
    struct Job {
        Fn *fn;
        R result;
        std::exception_ptr error;
        ucontext_t back;
        // The caller's stack, for AddressSanitizer's switch back.
        const void *callerBottom;
        std::size_t callerSize;
        std::uintptr_t top;  // of the segment
    };
    // The trampoline's own frame, below its frame address at most.
    static constexpr std::uintptr_t kTrampolineBytes = 4096;

    static std::uintptr_t frame() { return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)); }

    template <class R, class Fn>
    static void trampoline(int high, int low) {
        const std::uintptr_t address =
            std::uintptr_t{static_cast<std::uint32_t>(high)} << 32 | static_cast<std::uint32_t>(low);
        auto *job = reinterpret_cast<Job<R, Fn> *>(address);  // NOLINT(performance-no-int-to-ptr)
#ifdef VORNA_ASAN_FIBERS
        __sanitizer_finish_switch_fiber(nullptr, &job->callerBottom, &job->callerSize);
#endif
        try {
            job->result = (*job->fn)();
        } catch (...) {
            job->error = std::current_exception();
        }
#ifdef VORNA_ASAN_FIBERS
        // This run of the segment ends: its frames' poisoning goes with it
        // (the segment is used again), and the switch is back to the caller.
        const std::uintptr_t below = frame() - kTrampolineBytes;
        __asan_unpoison_memory_region(reinterpret_cast<void *>(below), job->top - below);
        __sanitizer_start_switch_fiber(nullptr, job->callerBottom, job->callerSize);
#endif
        setcontext(&job->back);
    }

    Segment &segment(std::size_t i) {
        while (segments_.size() <= i) {
            segments_.reserve(segments_.size() + 1);
            void *p = mmap(nullptr, kSegmentBytes, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
            if (p == MAP_FAILED) throw std::bad_alloc();
            // The lowest page stays unreadable: a recursion that ran past
            // the margin ends there rather than in other memory.
            (void)mprotect(p, 4096, PROT_NONE);
            segments_.push_back(Segment{p, {}});
        }
        return segments_[i];
    }

    std::vector<Segment> segments_;
    std::size_t depth_ = 0;
    std::uintptr_t limit_ = 0;
};

}  // namespace detail
}  // namespace vorna

#endif  // VORNA_STACK_HPP
