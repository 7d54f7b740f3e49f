// vorna/pages.hpp - the layer's one allocator for large storage: blocks of
// zeroed bytes that grow in place.  Part of vorna.hpp; include that
// instead.
//
// A block of 2 MiB or more is a mapping of its own, advised to be backed by
// huge pages (a node store's and a cache's look-ups land anywhere in them,
// and with small pages nearly every one would also miss the translation
// caches), and it grows by remapping: the pages move, nothing is copied,
// and the old block is never held beside the new one, so growing to n
// bytes needs n bytes (and address space for n) at its peak.  Smaller
// blocks come from the heap.  Either way the bytes a block gains are zero.
#ifndef VORNA_PAGES_HPP
#define VORNA_PAGES_HPP

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace vorna {
namespace detail {

class Pages {
public:
    static constexpr std::size_t kHuge = std::size_t{1} << 21;

    Pages() = default;
    explicit Pages(std::size_t bytes) { resize(bytes); }
    ~Pages() { release(); }
    Pages(const Pages &) = delete;
    Pages &operator=(const Pages &) = delete;
    Pages(Pages &&o) noexcept : data_(std::exchange(o.data_, nullptr)), bytes_(std::exchange(o.bytes_, 0)) {}
    Pages &operator=(Pages &&o) noexcept {
        if (this != &o) {
            release();
            data_ = std::exchange(o.data_, nullptr);
            bytes_ = std::exchange(o.bytes_, 0);
        }
        return *this;
    }

    void *data() const { return data_; }
    // What the block takes: its bytes rounded up to huge pages once mapped.
    std::size_t bytes() const { return bytes_; }

    // The bytes a block of n bytes takes.
    static std::size_t rounded(std::size_t n) { return mapped(n) ? (n + kHuge - 1) / kHuge * kHuge : n; }
    // What growing to n bytes holds beyond the present block while it
    // grows: the difference when it remaps, the whole new block when it
    // copies (from the heap into a mapping of its own).
    std::size_t growthBytes(std::size_t n) const {
        const std::size_t fresh = rounded(n);
        if (fresh <= bytes_) return 0;
        return mapped(bytes_) ? fresh - bytes_ : fresh;
    }

    // The block at n bytes (rounded), its contents kept up to the smaller
    // size, the rest zero.  Throws std::bad_alloc, leaving the block as it
    // was.
    void resize(std::size_t n) {
        const std::size_t fresh = rounded(n);
        if (fresh == bytes_) return;
        if (fresh == 0) {
            release();
            return;
        }
        void *p = nullptr;
        if (mapped(fresh)) {
            p = mapped(bytes_) ? remap(data_, bytes_, fresh) : mapCopy(fresh);
        } else if (mapped(bytes_)) {
            // Down from a mapping to the heap: copy the part that stays.
            p = std::malloc(fresh);
            if (p != nullptr) {
                std::memcpy(p, data_, fresh);
                (void)munmap(data_, bytes_);
            }
        } else {
            p = std::realloc(data_, fresh);
            if (p != nullptr && fresh > bytes_) std::memset(static_cast<char *>(p) + bytes_, 0, fresh - bytes_);
        }
        if (p == nullptr) throw std::bad_alloc();
        data_ = p;
        bytes_ = fresh;
    }

    // Gives the pages back to the system and keeps the block (zero again):
    // for a table emptied as a whole.
    void clear() {
        if (data_ == nullptr) return;
        if (mapped(bytes_) && madvise(data_, bytes_, MADV_DONTNEED) == 0) return;
        std::memset(data_, 0, bytes_);
    }

    void release() noexcept {
        if (data_ == nullptr) return;
        if (mapped(bytes_)) {
            (void)munmap(data_, bytes_);
        } else {
            std::free(data_);
        }
        data_ = nullptr;
        bytes_ = 0;
    }

private:
    static bool mapped(std::size_t bytes) { return bytes >= kHuge; }

    static void advise(void *p, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
        (void)madvise(p, bytes, MADV_HUGEPAGE);
#else
        (void)p;
        (void)bytes;
#endif
    }

    // A new mapping aligned to a huge page (the slack before and after is
    // given back), zero.
    static void *map(std::size_t bytes) {
        void *p = mmap(nullptr, bytes + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return nullptr;
        const auto start = reinterpret_cast<std::uintptr_t>(p);
        const std::uintptr_t aligned = (start + kHuge - 1) / kHuge * kHuge;
        if (aligned > start) (void)munmap(p, aligned - start);
        if (kHuge > aligned - start)
            (void)munmap(reinterpret_cast<void *>(aligned + bytes),  // NOLINT(performance-no-int-to-ptr)
                         kHuge - (aligned - start));
        void *q = reinterpret_cast<void *>(aligned);  // NOLINT(performance-no-int-to-ptr)
        advise(q, bytes);
        return q;
    }

    void *mapCopy(std::size_t fresh) {
        void *p = map(fresh);
        if (p == nullptr) return nullptr;
        if (data_ != nullptr) {
            std::memcpy(p, data_, bytes_);
            std::free(data_);
        }
        return p;
    }

    static void *remap(void *p, std::size_t from, std::size_t to) {
#ifdef MREMAP_MAYMOVE
        void *q = mremap(p, from, to, MREMAP_MAYMOVE);
        if (q == MAP_FAILED) return nullptr;
        if (to > from) advise(q, to);
        return q;
#else
        // Without mremap: a new mapping and a copy.
        void *q = map(to);
        if (q == nullptr) return nullptr;
        std::memcpy(q, p, from < to ? from : to);
        (void)munmap(p, from);
        return q;
#endif
    }

    void *data_ = nullptr;
    std::size_t bytes_ = 0;
};

// A typed view of a Pages block: n trivially copyable records, zero when
// new.
template <class T>
class PageArray {
public:
    PageArray() = default;
    explicit PageArray(std::size_t n) { resize(n); }

    T *data() { return static_cast<T *>(pages_.data()); }
    const T *data() const { return static_cast<const T *>(pages_.data()); }
    T &operator[](std::size_t i) { return data()[i]; }
    const T &operator[](std::size_t i) const { return data()[i]; }
    std::size_t size() const { return n_; }
    std::size_t bytes() const { return pages_.bytes(); }
    static std::size_t bytesFor(std::size_t n) { return Pages::rounded(n * sizeof(T)); }
    std::size_t growthBytes(std::size_t n) const { return pages_.growthBytes(n * sizeof(T)); }

    // Throws std::bad_alloc, leaving the array as it was.
    void resize(std::size_t n) {
        pages_.resize(n * sizeof(T));
        n_ = n;
    }
    void clear() { pages_.clear(); }
    void release() noexcept {
        pages_.release();
        n_ = 0;
    }

private:
    Pages pages_;
    std::size_t n_ = 0;
};

}  // namespace detail
}  // namespace vorna

#endif  // VORNA_PAGES_HPP
