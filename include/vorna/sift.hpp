// vorna/sift.hpp - sifting: a smaller variable order for the diagrams of
// a store, found by swapping adjacent levels of the store itself.  Private
// machinery of the C++ layer (namespace vorna::detail::sift); the session
// (vorna/session.hpp) collects first, so that every count is exact, and
// calls sift().
//
// Each variable (or group of variables) in turn, the largest first, moves
// through every position by swaps of adjacent levels (Store::swap) and
// stays where the diagrams were smallest.  Every edge keeps its function
// through every swap, so handles need nothing; nodes left without a parent
// are freed as they go.  Between two swaps the store is always a valid
// store in some order: a limit, a throwing caller or a refused allocation
// ends the sift where it stands, in that order.
//
// Memory beyond the store: the records a swap needs at worst (two per node
// of the upper level that tests the lower one), taken before it starts and
// only while the budget lets them; the interaction matrix (a bit per pair of
// variables, built only when it takes no more room than the node records
// and a stamp per record while it is built); the sifter's arrays, a few
// words per variable.
#ifndef VORNA_SIFT_HPP
#define VORNA_SIFT_HPP

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "vorna/detail.hpp"
#include "vorna/store.hpp"

namespace vorna::detail::sift {

struct Limits {
    // While one variable (group) sifts, stop going further in a direction
    // once the size passes this times the best so far.  At least 1;
    // infinity for no limit (a way still ends where a lower bound shows
    // that going on cannot beat the best).
    double max_growth = 1.2;
    // 0: no limit.  Every swap counts, those that take a variable back to
    // its best position included: a move is made only while the swaps back
    // from where it leads still fit.
    long max_swaps = 0;
    // 0: no limit.  A move starts only while the time used, plus the time
    // the way back to the best position is expected to take (as long as the
    // moves since the variable was last there), stays below it.
    double max_seconds = 0;
    bool converge = false;  // sift again while a whole pass gains
    // ... while it leaves less than this share of the nodes it started with.
    double converge_gain = 1.0;
};

struct Result {
    std::size_t nodes_before = 0, nodes_after = 0;
    long swaps = 0;        // swaps of two adjacent levels, those of moves undone included
    bool stopped = false;  // a limit cut the search short (the best order found within it stands)
};

using Clock = std::chrono::steady_clock;

// Which variables occur together in the support of one diagram.  Two that
// do not swap levels without a node changing; without the matrix (when it
// would not be worth its room) every pair counts as interacting.
class Interaction {
public:
    bool built() const { return !bits_.empty(); }
    bool test(std::uint32_t x, std::uint32_t y) const {
        return bits_.empty() || ((bits_[x * words_ + y / 64] >> (y % 64)) & 1u) != 0;
    }
    std::size_t words() const { return words_; }
    const std::uint64_t *row(std::uint32_t x) const { return bits_.data() + x * words_; }
    std::size_t bytes() const { return bits_.capacity() * sizeof(std::uint64_t); }

    // Only the nodes that are no node's child need a walk (a child's
    // support lies within its parent's); the matrix is built when it takes
    // no more room than the node records (or 1 MiB), fits the budget with
    // its stamps, and the walks stay within 64 visits per node.
    void build(const Store &s, const Store::Budget &budget) {
        const std::size_t vars = s.vars() + 1;  // by variable number; 0 is the terminal's
        words_ = (vars + 63) / 64;
        const std::size_t bytes = vars * words_ * sizeof(std::uint64_t);
        const std::size_t stamps = s.used() * sizeof(std::uint32_t) + s.used() / 8;
        if (s.vars() < 2 || bytes > std::max(s.recordBytes(), std::size_t{1} << 20) || !budget.fits(bytes + stamps))
            return;
        try {
            bits_.assign(vars * words_, 0);
            std::vector<bool> child(s.used(), false);
            s.forEachNode([&](std::uint32_t n) {
                const Node &c = s.record(n);
                child[c.lo >> 1] = true;
                child[c.hi >> 1] = true;
            });
            std::vector<std::uint32_t> stamp(s.used(), 0);
            std::vector<std::uint64_t> support(words_, 0);
            std::vector<std::uint32_t> inSupport;
            std::size_t work = 64 * s.used() + (std::size_t{1} << 20);
            bool ok = true;
            s.forEachNode([&](std::uint32_t n) {
                if (!ok || child[n]) return;
                if (!addSupport(s, n, stamp, inSupport, support, work)) {
                    ok = false;
                    return;
                }
                for (std::uint32_t v : inSupport)
                    for (std::size_t w = 0; w < words_; ++w) bits_[v * words_ + w] |= support[w];
                for (std::uint32_t v : inSupport) support[v / 64] = 0;
                inSupport.clear();
            });
            if (!ok) std::vector<std::uint64_t>().swap(bits_);
        } catch (const std::bad_alloc &) {
            std::vector<std::uint64_t>().swap(bits_);
        }
    }

private:
    // The variables of root's diagram, into vars and the bit set support:
    // a walk depth first with an explicit stack, stamping the nodes it
    // enters with root's number; it gives up (false) once work runs out.
    static bool addSupport(const Store &s, std::uint32_t root, std::vector<std::uint32_t> &stamp,
                           std::vector<std::uint32_t> &vars, std::vector<std::uint64_t> &support, std::size_t &work) {
        std::vector<std::uint32_t> stack{root};
        stamp[root] = root;
        while (!stack.empty()) {
            const std::uint32_t n = stack.back();
            stack.pop_back();
            if (work-- == 0) return false;
            const Node &c = s.record(n);
            if ((support[c.var / 64] >> (c.var % 64) & 1u) == 0) vars.push_back(c.var);
            support[c.var / 64] |= std::uint64_t{1} << (c.var % 64);
            for (const std::uint32_t k : {c.lo >> 1, c.hi >> 1})
                if (k != 0 && stamp[k] != root) {
                    stamp[k] = root;
                    stack.push_back(k);
                }
        }
        return true;
    }

    std::vector<std::uint64_t> bits_;
    std::size_t words_ = 0;
};

class Sifter {
public:
    static constexpr std::size_t kExactBoundBlocks = 2048;

    // blocks: the groups, each a list of variables from the root down,
    // lying at adjacent levels now; every variable not in one is a block of
    // its own.  `allowed`, when given, is asked before every move (the
    // session's safe point for sifting: it may throw, which ends the sift
    // where it stands).
    Sifter(Store &s, const Interaction &interaction, const std::vector<std::vector<std::uint32_t>> &groups,
           const Limits &limits, const Store::Budget &budget, Clock::time_point start);
    void run();
    long swaps() const { return swaps_; }
    bool stopped() const { return stopped_; }

private:
    struct Block {
        std::vector<std::uint32_t> vars;  // from the root down
    };
    // The block being sifted: where it is, where it was best, how far it
    // has been each way, and the sum behind the lower bound of its leg.
    struct Walk {
        std::uint32_t id = 0, nodesMin = 0;
        std::size_t pos = 0, best = 0, lowest = 0, highest = 0, bestSize = 0;
        std::uint32_t bestStart = 0;
        Clock::time_point lastAtBest;
        long long shrinkable = 0;
    };

    std::size_t nodesOf(std::uint32_t id) const;
    // What sifting minimises: the nodes, less the variables' own nodes that
    // nothing but their owner holds.
    std::size_t size() const { return s_.nodes() - s_.isolated(); }
    bool interacts(std::uint32_t var) const;
    long long shrinkableOf(std::uint32_t id) const;
    // What one variable's level could lose at most: all its nodes but one.
    long long term(std::uint32_t v) const {
        const auto c = static_cast<long long>(s_.count(v));
        return c != 0 ? c - 1 : 0;
    }
    void startLeg(Walk &w, bool down);
    bool allowed(const Walk &w, bool down) const;
    bool exchange(std::size_t pos, bool down, bool retrace);
    bool step(Walk &w, bool down, bool retrace);
    bool leg(Walk &w, bool down);
    void siftBlock(std::uint32_t id);
    void joinSymmetric(std::size_t pos);
    void pass();

    Store &s_;
    const Interaction &interaction_;
    const Limits &limits_;
    const Store::Budget &budget_;
    // Swaps that retrace states the store held before (the undoing of an
    // exchange, the way back to a block's best position) may pass the
    // budget for a moment: a block left halfway would split a group.
    struct Unbounded : Store::Budget {
        bool fits(std::size_t) const override { return true; }
    } unbounded_;
    Clock::time_point start_;
    std::vector<Block> blocks_;           // by id
    std::vector<std::uint32_t> at_;       // block position -> id
    std::vector<std::size_t> posOf_;      // id -> block position
    std::vector<std::uint32_t> startOf_;  // block position -> its first level
    std::vector<std::uint64_t> mask_;     // the variables the sifted block interacts with (empty: all)
    long swaps_ = 0;
    // With many variables and no interaction matrix the bound of a leg uses
    // what every other level could lose (total_, kept up to date swap by
    // swap), not only the levels ahead: a weaker bound, in constant time
    // rather than a walk over every block.
    bool globalBound_ = false;
    long long total_ = 0;
    bool symmetric_ = true;      // join symmetric neighbours (see joinSymmetric)
    std::uint32_t ownRefs_ = 1;  // the references the store's owner holds on a variable's projection
    bool stopped_ = false;  // a limit cut the search short
    bool ended_ = false;    // no more moves: the limit on swaps or time, or a swap back that could not be made
};

inline Sifter::Sifter(Store &s, const Interaction &interaction, const std::vector<std::vector<std::uint32_t>> &groups,
                      const Limits &limits, const Store::Budget &budget, Clock::time_point start)
    : s_(s), interaction_(interaction), limits_(limits), budget_(budget), start_(start) {
    std::vector<int> groupOf(s.vars() + 1, -1);
    for (std::size_t g = 0; g < groups.size(); ++g)
        for (std::uint32_t v : groups[g]) groupOf[v] = static_cast<int>(g);
    for (std::uint32_t level = 0; level < s.vars(); ++level) {
        const std::uint32_t v = s.varAt(level);
        const int g = groupOf[v];
        const bool starts = g < 0 || groups[static_cast<std::size_t>(g)].front() == v;
        if (starts) {
            blocks_.push_back(Block{});
            at_.push_back(static_cast<std::uint32_t>(at_.size()));
            posOf_.push_back(posOf_.size());
            startOf_.push_back(level);
        }
        blocks_.back().vars.push_back(v);
    }
    if (interaction.built()) mask_.assign(interaction.words(), 0);
    globalBound_ = !interaction.built() && blocks_.size() > kExactBoundBlocks;
    for (std::uint32_t v = 1; v <= s.vars(); ++v) total_ += term(v);
}

inline std::size_t Sifter::nodesOf(std::uint32_t id) const {
    std::size_t n = 0;
    for (std::uint32_t v : blocks_[id].vars) n += s_.count(v);
    return n;
}

inline bool Sifter::interacts(std::uint32_t var) const {
    return mask_.empty() || ((mask_[var / 64] >> (var % 64)) & 1u) != 0;
}

// What block id's variables could lose as the sifted block passes them: all
// of their nodes but one each, for the variables it interacts with; none for
// the others (their nodes do not change, and a variable of the support keeps
// a node wherever it is).
inline long long Sifter::shrinkableOf(std::uint32_t id) const {
    long long n = 0;
    for (std::uint32_t v : blocks_[id].vars) {
        const auto c = static_cast<long long>(s_.count(v));
        if (c != 0 && interacts(v)) n += c - 1;
    }
    return n;
}

inline void Sifter::startLeg(Walk &w, bool down) {
    if (globalBound_) {
        w.shrinkable = total_ - shrinkableOf(w.id);
        return;
    }
    w.shrinkable = 0;
    if (down)
        for (std::size_t k = w.pos + 1; k < at_.size(); ++k) w.shrinkable += shrinkableOf(at_[k]);
    else
        for (std::size_t k = 0; k < w.pos; ++k) w.shrinkable += shrinkableOf(at_[k]);
}

// The limits on swaps and time, for one more move.
inline bool Sifter::allowed(const Walk &w, bool down) const {
    const auto a = static_cast<std::uint32_t>(blocks_[w.id].vars.size());
    const auto b = static_cast<std::uint32_t>(blocks_[at_[down ? w.pos + 1 : w.pos - 1]].vars.size());
    if (limits_.max_swaps > 0) {
        const std::uint32_t start = startOf_[w.pos], after = down ? start + b : start - b;
        const std::uint32_t back = after > w.bestStart ? after - w.bestStart : w.bestStart - after;
        if (swaps_ + static_cast<long>(a) * b + static_cast<long>(a) * back > limits_.max_swaps) return false;
    }
    if (limits_.max_seconds > 0) {
        const Clock::time_point now = Clock::now();
        const double used = std::chrono::duration<double>(now - start_).count();
        const double back = std::chrono::duration<double>(now - w.lastAtBest).count();
        if (used + back >= limits_.max_seconds) return false;
    }
    return true;
}

// Moves the block at pos one block down (or up), its variables one by one
// through the neighbour's levels: down, its last variable first; up, its
// first.  Either order undoes the other swap for swap, so that a way back
// retraces the way out.  A swap that does not fit undoes the others; when
// the system refuses even those, std::bad_alloc ends the sift (the store is
// valid after every swap).
inline bool Sifter::exchange(std::size_t pos, bool down, bool retrace) {
    const std::size_t other = down ? pos + 1 : pos - 1;
    const auto a = static_cast<std::uint32_t>(blocks_[at_[pos]].vars.size());
    const auto b = static_cast<std::uint32_t>(blocks_[at_[other]].vars.size());
    const std::uint32_t s = startOf_[pos];
    // Swap i of the a * b: variable j of the block, past level t of the other.
    auto level = [&](std::uint32_t i) {
        const std::uint32_t j = i / b, t = i % b;
        return down ? s + (a - 1 - j) + t : s + j - 1 - t;
    };
    auto swapAt = [&](std::uint32_t l, const Store::Budget &budget) {
        const std::uint32_t x = s_.varAt(l), y = s_.varAt(l + 1);
        const long long before = term(x) + term(y);
        const bool done = s_.swap(l, interaction_.test(x, y), budget);
        total_ += term(x) + term(y) - before;
        return done;
    };
    for (std::uint32_t i = 0; i < a * b; ++i) {
        if (swapAt(level(i), retrace ? unbounded_ : budget_)) {
            ++swaps_;
            continue;
        }
        while (i-- > 0) {
            if (!swapAt(level(i), unbounded_)) throw std::bad_alloc();
            ++swaps_;
        }
        return false;
    }
    std::swap(at_[pos], at_[other]);
    posOf_[at_[pos]] = pos;
    posOf_[at_[other]] = other;
    const std::size_t top = std::min(pos, other);
    startOf_[top + 1] = startOf_[top] + static_cast<std::uint32_t>(blocks_[at_[top]].vars.size());
    return true;
}

inline bool Sifter::step(Walk &w, bool down, bool retrace) {
    if (!globalBound_) w.shrinkable -= shrinkableOf(at_[down ? w.pos + 1 : w.pos - 1]);
    if (!exchange(w.pos, down, retrace)) return false;
    if (globalBound_) w.shrinkable = total_ - shrinkableOf(w.id);
    w.pos = down ? w.pos + 1 : w.pos - 1;
    w.lowest = std::min(w.lowest, w.pos);
    w.highest = std::max(w.highest, w.pos);
    return true;
}

// Moves the block as far as it can go one way.  On ground not yet seen it
// stops when even the lower bound (the size, less what the variables ahead
// and the block itself could lose) is no better than the best, when the
// size passes the growth allowed, and when a move would not fit the memory
// limit; false when the limit on swaps or time ends the call.
inline bool Sifter::leg(Walk &w, bool down) {
    startLeg(w, down);
    while (down ? w.pos + 1 < at_.size() : w.pos > 0) {
        const bool fresh = down ? w.pos >= w.highest : w.pos <= w.lowest;
        const long long ownNow = static_cast<long long>(nodesOf(w.id)) - w.nodesMin;
        if (fresh &&
            static_cast<long long>(size()) - ownNow - w.shrinkable >= static_cast<long long>(w.bestSize))
            return true;
        if (!allowed(w, down)) {
            stopped_ = ended_ = true;
            return false;
        }
        if (!step(w, down, false)) {  // over the memory limit: this way ends here
            stopped_ = true;
            return true;
        }
        const std::size_t now = size();
        if (now <= w.bestSize) {  // ties go to the position reached last
            w.bestSize = now;
            w.best = w.pos;
            w.bestStart = startOf_[w.pos];
        }
        if (w.pos == w.best) w.lastAtBest = Clock::now();
        if (fresh && static_cast<double>(now) > limits_.max_growth * static_cast<double>(w.bestSize)) return true;
    }
    return true;
}

inline void Sifter::siftBlock(std::uint32_t id) {
    Walk w;
    w.id = id;
    w.pos = w.best = w.lowest = w.highest = posOf_[id];
    w.bestSize = size();
    w.bestStart = startOf_[w.pos];
    w.lastAtBest = Clock::now();
    std::fill(mask_.begin(), mask_.end(), 0);
    for (std::uint32_t v : blocks_[id].vars) {
        if (s_.count(v) != 0) ++w.nodesMin;
        for (std::size_t i = 0; i < mask_.size(); ++i) mask_[i] |= interaction_.row(v)[i];
    }
    // Toward the nearer end first.
    const bool down = at_.size() - 1 - w.pos < w.pos;
    if (leg(w, down)) (void)leg(w, !down);
    // Back to the best position, over ground seen before.
    while (w.pos != w.best)
        if (!step(w, w.pos < w.best, true)) throw std::bad_alloc();
    // The tables that lost nodes in the block's walk: its own and those of
    // the levels it passed (shrinkTables at the end of the sift takes the rest).
    for (std::uint32_t v : blocks_[id].vars) s_.shrinkTable(v);
    if (symmetric_) joinSymmetric(w.pos);
}

// A block that stops beside one it is symmetric with joins it: from then on
// the two move as one for the rest of the sift (the variables of a sum,
// say, which want to stay together wherever they go).
inline void Sifter::joinSymmetric(std::size_t pos) {
    auto join = [&](std::size_t top) {
        const std::uint32_t a = at_[top], b = at_[top + 1];
        const std::uint32_t boundary = startOf_[top + 1] - 1;
        if (!s_.symmetric(boundary, ownRefs_)) return false;
        std::vector<std::uint32_t> &va = blocks_[a].vars;
        va.insert(va.end(), blocks_[b].vars.begin(), blocks_[b].vars.end());
        blocks_[b].vars.clear();
        at_.erase(at_.begin() + static_cast<std::ptrdiff_t>(top) + 1);
        startOf_.erase(startOf_.begin() + static_cast<std::ptrdiff_t>(top) + 1);
        for (std::size_t k = top; k < at_.size(); ++k) posOf_[at_[k]] = k;
        return true;
    };
    if (pos + 1 < at_.size()) (void)join(pos);
    if (pos > 0 && join(pos - 1)) --pos;
}

// Blocks without nodes are skipped; one that interacts with nothing stops
// at once (the lower bound of its first leg is its size).
inline void Sifter::pass() {
    std::vector<std::pair<std::size_t, std::uint32_t>> units;
    for (std::uint32_t id = 0; id < blocks_.size(); ++id) {
        const std::size_t n = nodesOf(id);
        if (n == 0) continue;
        units.emplace_back(n, id);
    }
    // Largest first; among equals, in the order the variables were made.
    std::vector<std::uint32_t> firstVar(blocks_.size());
    for (std::uint32_t id = 0; id < blocks_.size(); ++id)
        firstVar[id] = *std::min_element(blocks_[id].vars.begin(), blocks_[id].vars.end());
    std::sort(units.begin(), units.end(), [&](const auto &a, const auto &b) {
        return a.first != b.first ? a.first > b.first : firstVar[a.second] < firstVar[b.second];
    });
    for (const auto &unit : units) {
        if (blocks_[unit.second].vars.empty()) continue;  // joined another block
        siftBlock(unit.second);
        if (ended_) return;
    }
}

inline void Sifter::run() {
    if (at_.size() < 2) return;
    for (;;) {
        const std::size_t before = size();
        pass();
        if (!limits_.converge || ended_ || static_cast<double>(size()) >= limits_.converge_gain * static_cast<double>(before))
            return;
    }
}

// Throws std::invalid_argument for limits out of range: NaN or a growth
// below 1, negative swaps or seconds.
inline void checkLimits(const Limits &l, const char *what) {
    if (!(l.max_growth >= 1)) throw std::invalid_argument(message(what, "max_growth must be a number of at least 1"));
    if (l.max_swaps < 0) throw std::invalid_argument(message(what, "max_swaps must not be negative"));
    if (!(l.max_seconds >= 0)) throw std::invalid_argument(message(what, "max_seconds must be a number of at least 0"));
}

// Sifts the store's diagrams in place.  The counts must be exact (collect
// first).  What the budget refuses is not done; std::bad_alloc from a
// swap that could not be undone ends the sift in a valid order.
inline Result sift(Store &s, const std::vector<std::vector<std::uint32_t>> &groups, const Limits &limits,
                   const Store::Budget &budget) {
    const Clock::time_point start = Clock::now();
    Result r;
    s.startCountingIsolated();
    r.nodes_before = s.nodes() - s.isolated();
    Interaction interaction;
    interaction.build(s, budget);
    Sifter sifter(s, interaction, groups, limits, budget, start);
    try {
        sifter.run();
    } catch (const std::bad_alloc &) {
        r.stopped = true;
    }
    s.shrinkTables();
    r.swaps = sifter.swaps();
    r.stopped = r.stopped || sifter.stopped();
    r.nodes_after = s.nodes() - s.isolated();
    s.stopCountingIsolated();
    return r;
}

}  // namespace vorna::detail::sift

#endif  // VORNA_SIFT_HPP
