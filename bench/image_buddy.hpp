// image_buddy.hpp - the reach benchmark's image step through BuDDy:
// bdd_appex (the relational product) followed by bdd_replace.
#ifndef VORNA_BENCH_IMAGE_BUDDY_HPP
#define VORNA_BENCH_IMAGE_BUDDY_HPP

#include <bdd.h>

#include <cmath>
#include <unordered_map>
#include <vector>

namespace bench {

class Image {
public:
    Image(const std::vector<bdd> &current, const std::vector<bdd> &next, bool /*split: always*/)
        : pair_(bdd_newpair()), cube_(bddtrue) {
        for (std::size_t i = 0; i < next.size(); ++i) bdd_setpair(pair_, bdd_var(next[i]), bdd_var(current[i]));
        for (auto it = current.rbegin(); it != current.rend(); ++it) cube_ = *it & cube_;
        for (std::size_t i = 0; i < current.size(); ++i) rank_[bdd_var(current[i])] = static_cast<int>(i);
    }
    ~Image() { bdd_freepair(pair_); }
    Image(const Image &) = delete;
    Image &operator=(const Image &) = delete;

    bdd next(const bdd &states, const bdd &relation) const {
        return bdd_replace(bdd_appex(states, relation, bddop_and, cube_), pair_);
    }

    // Assignments of the current-state variables that satisfy states (a
    // function of them only), by ranks in that set: bdd_satcountset
    // divides the count over every variable, which overflows a double
    // beyond about a thousand variables.
    double count(const bdd &states) const {
        std::unordered_map<int, double> memo;
        return std::ldexp(countNode(states.id(), memo), rank(states.id()));
    }

private:
    int rank(int node) const { return node < 2 ? static_cast<int>(rank_.size()) : rank_.at(bdd_var(node)); }

    double countNode(int node, std::unordered_map<int, double> &memo) const {
        if (node < 2) return node;
        if (auto it = memo.find(node); it != memo.end()) return it->second;
        const int r = rank(node), lo = bdd_low(node), hi = bdd_high(node);
        const double c = std::ldexp(countNode(lo, memo), rank(lo) - r - 1) + std::ldexp(countNode(hi, memo), rank(hi) - r - 1);
        memo.emplace(node, c);
        return c;
    }

    bddPair *pair_;
    bdd cube_;
    std::unordered_map<int, int> rank_;  // by variable, for the current-state ones
};

}  // namespace bench

#endif  // VORNA_BENCH_IMAGE_BUDDY_HPP
