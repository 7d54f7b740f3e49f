// image_vorna_cpp.hpp - the reach benchmark's image step through the C++
// layer: rel_next, or and_exists followed by rename.
#ifndef VORNA_BENCH_IMAGE_VORNA_CPP_HPP
#define VORNA_BENCH_IMAGE_VORNA_CPP_HPP

#include <utility>
#include <vector>

#include "vorna.hpp"

namespace bench {

class Image {
public:
    Image(const std::vector<vorna::Bdd> &current, const std::vector<vorna::Bdd> &next, bool split)
        : current_(current), next_(next), cube_(current), split_(split) {
        for (std::size_t i = 0; i < next.size(); ++i) toCurrent_.emplace_back(next[i], current[i]);
    }

    vorna::Bdd next(const vorna::Bdd &states, const vorna::Bdd &relation) const {
        if (split_) return vorna::rename(vorna::and_exists(states, relation, cube_), toCurrent_);
        return vorna::rel_next(states, relation, current_, next_);
    }

    // Assignments of the current-state variables that satisfy states.
    double count(const vorna::Bdd &states) const { return vorna::satcount(states, cube_); }

private:
    std::vector<vorna::Bdd> current_, next_;
    vorna::Cube cube_;
    std::vector<std::pair<vorna::Bdd, vorna::Bdd>> toCurrent_;
    bool split_;
};

}  // namespace bench

#endif  // VORNA_BENCH_IMAGE_VORNA_CPP_HPP
