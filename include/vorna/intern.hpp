// vorna/intern.hpp - numbers for the arguments of memoised operations that
// are not edges: sets of variables (cubes) and any other argument (a map
// of variables to variables or to functions, say), so that the operation
// cache (vorna/cache.hpp) can key its entries by them.  Part of vorna.hpp;
// include that instead.
//
// A number is never reused while entries may hold it, so an entry stored
// under one always means the same argument: when the numbers run out they
// start again, and the caches are cleared with them.
#ifndef VORNA_INTERN_HPP
#define VORNA_INTERN_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vorna/cache.hpp"
#include "vorna/detail.hpp"
#include "vorna/handle.hpp"
#include "vorna/store.hpp"
#include "vorna/variables.hpp"

namespace vorna {
namespace detail {

// A set of variables in the form the recursions want: membership by
// variable number and the deepest level.
struct CubeInfo {
    std::vector<char> inCube;  // by variable number
    std::uint32_t last = 0;    // the deepest level in the set
    bool none = true;          // empty
    long epoch = -1;           // the order `last` was read in
    bool contains(std::uint32_t v) const { return v < inCube.size() && inCube[v] != 0; }
};

// A number for a set of variables, and the set in the form the recursions
// want.  The set is shared, so that it outlives a clearing of the table
// during a call.
struct InternedCube {
    std::uint32_t id;
    std::shared_ptr<CubeInfo> info;
};

struct IdsHash {
    std::size_t operator()(const std::vector<int> &ids) const {
        std::uint64_t h = ids.size();
        for (int id : ids) h = mix(h * 0x9E3779B97F4A7C15ull + static_cast<std::uint32_t>(id));
        return static_cast<std::size_t>(h);
    }
};

// The numbers of one session.  `home` is the session the cubes must be of;
// `cache` and `top` are the tables whose keys hold the numbers.
class Interning {
public:
    Interning(const Home &home, const Variables &variables, OpCache &cache, OpCache &top)
        : home_(home), variables_(variables), cache_(cache), top_(top) {}
    Interning(const Interning &) = delete;
    Interning &operator=(const Interning &) = delete;

    // The number of the cube's set of variables; the set's deepest level
    // read in the order there is now.  A cube of another session throws
    // std::invalid_argument, one of an ended session std::logic_error.
    InternedCube cube(const Cube &c, const char *what) {
        const Bdd &anchor = Access::anchor(c);
        if (!c.empty()) {
            if (Access::home(anchor) != &home_) {
                if (Access::home(anchor)->ended()) throw std::logic_error(message(what, "a cube of an ended session"));
                throw std::invalid_argument(message(what, "a cube of another session"));
            }
        }
        auto it = cubes_.find(c.ids());
        if (it == cubes_.end()) {
            if (cubes_.size() >= kMaxCubes) {
                cubes_.clear();
                bytes_ = 0;
            }
            auto info = std::make_shared<CubeInfo>();
            info->inCube.assign(variables_.count() + 1, 0);
            for (int id : c.ids()) info->inCube[static_cast<std::size_t>(id) + 1] = 1;
            bytes_ += info->inCube.size() + 64;
            it = cubes_.emplace(c.ids(), InternedCube{nextNumber(), std::move(info)}).first;
        }
        CubeInfo &info = *it->second.info;
        if (info.epoch != variables_.orderEpoch()) {
            const Store &s = home_.store();
            info.epoch = variables_.orderEpoch();
            info.none = c.ids().empty();
            info.last = 0;
            for (int id : c.ids()) info.last = std::max(info.last, s.levelOfVar(static_cast<std::uint32_t>(id) + 1));
        }
        return it->second;
    }

    // The number of any other argument: `fixed` identifies it apart from
    // the functions it names, `images` are those functions, held while the
    // number stands for them.
    std::uint32_t argument(std::string fixed, std::vector<Bdd> images) {
        std::string key = std::move(fixed);
        for (const Bdd &image : images) {
            const Edge e = Access::edge(image, "internArgument");
            key.append(reinterpret_cast<const char *>(&e), sizeof e);
        }
        auto it = arguments_.find(key);
        if (it != arguments_.end()) return it->second.id;
        if (arguments_.size() >= kMaxArguments) arguments_.clear();
        const std::uint32_t id = nextNumber();
        bytes_ += key.size() + images.size() * sizeof(Bdd) + 96;
        arguments_.emplace(std::move(key), Argument{id, std::move(images)});
        return id;
    }

    // The arguments let go of their functions (past the memory limit: a
    // session whose caller has dropped every handle must have its room
    // back).  Their numbers are not reused, so the caches' entries of them
    // are never found.
    void dropArguments() {
        arguments_.clear();
        bytes_ = 0;
        for (auto &entry : cubes_) bytes_ += entry.second.info->inCube.size() + 64;
    }
    // Everything goes (the session ends).
    void clear() {
        arguments_.clear();
        cubes_.clear();
    }

    // The tables, as the memory limit counts them.
    std::size_t bytes() const { return bytes_; }

private:
    static constexpr std::size_t kMaxCubes = 1 << 16;
    static constexpr std::size_t kMaxArguments = 1 << 12;

    struct Argument {
        std::uint32_t id;
        std::vector<Bdd> images;
    };

    std::uint32_t nextNumber() {
        if (++lastNumber_ > kMaxAux) {
            // The numbers start again: no entry may hold an old one.
            cache_.clear();
            top_.clear();
            cubes_.clear();
            arguments_.clear();
            bytes_ = 0;
            lastNumber_ = 1;
        }
        return lastNumber_;
    }

    const Home &home_;
    const Variables &variables_;
    OpCache &cache_;
    OpCache &top_;
    std::unordered_map<std::vector<int>, InternedCube, IdsHash> cubes_;
    std::unordered_map<std::string, Argument> arguments_;
    std::size_t bytes_ = 0;
    std::uint32_t lastNumber_ = 0;
};

}  // namespace detail
}  // namespace vorna

#endif  // VORNA_INTERN_HPP
