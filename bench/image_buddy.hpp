// image_buddy.hpp - the reach benchmark's image step through BuDDy:
// bdd_appex (the relational product) followed by bdd_replace.
#ifndef VORNA_BENCH_IMAGE_BUDDY_HPP
#define VORNA_BENCH_IMAGE_BUDDY_HPP

#include <bdd.h>

#include <vector>

namespace bench {

class Image {
public:
    Image(const std::vector<bdd> &current, const std::vector<bdd> &next, bool /*split: always*/)
        : pair_(bdd_newpair()), cube_(bddtrue) {
        for (std::size_t i = 0; i < next.size(); ++i) bdd_setpair(pair_, bdd_var(next[i]), bdd_var(current[i]));
        for (auto it = current.rbegin(); it != current.rend(); ++it) cube_ = *it & cube_;
    }
    ~Image() { bdd_freepair(pair_); }
    Image(const Image &) = delete;
    Image &operator=(const Image &) = delete;

    bdd next(const bdd &states, const bdd &relation) const {
        return bdd_replace(bdd_appex(states, relation, bddop_and, cube_), pair_);
    }

    double count(const bdd &states) const { return bdd_satcountset(states, cube_); }

private:
    bddPair *pair_;
    bdd cube_;
};

}  // namespace bench

#endif  // VORNA_BENCH_IMAGE_BUDDY_HPP
