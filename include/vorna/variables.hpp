// vorna/variables.hpp - a session's variables: their names and the index
// by name, the variables' own nodes, the groups that sifting and new
// orders keep together, and the count of changes to the order.  Part of
// vorna.hpp; include that instead.
//
// A variable's number is the same here and in the store (from 1; 0 is no
// variable).  The order itself, levels and the variable at each level, is
// the store's (vorna/store.hpp): this part reads it to answer questions
// about positions and groups, and never changes it.
#ifndef VORNA_VARIABLES_HPP
#define VORNA_VARIABLES_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vorna/detail.hpp"
#include "vorna/store.hpp"

namespace vorna {
namespace detail {

class Variables {
public:
    explicit Variables(Store &s) : s_(s) {}
    Variables(const Variables &) = delete;
    Variables &operator=(const Variables &) = delete;

    // ---- the queries ----------------------------------------------------------------

    // The variable's number, 0 for a name the session lacks.
    std::uint32_t find(const std::string &name) const {
        const auto it = byName_.find(name);
        return it == byName_.end() ? 0 : it->second;
    }
    const std::string &name(std::uint32_t v) const { return names_[v]; }
    // The variable's own node, "if v then true else false", held by the
    // session for as long as it lives.
    Edge edge(std::uint32_t v) const { return edges_[v]; }
    std::uint32_t count() const { return s_.vars(); }

    // Changes whenever the order may have changed: state read from the
    // order (levels) must be read again when it does.
    long orderEpoch() const { return orderEpoch_; }
    void orderChanged() { ++orderEpoch_; }

    // The names and the index, as the memory limit counts them.
    std::size_t bytes() const { return namesBytes_; }

    // ---- new variables ------------------------------------------------------------

    // Throws std::invalid_argument, naming `what`, unless the existing
    // variable v is at `position` (any: -1).
    void checkAt(std::uint32_t v, long position, const char *what) const {
        if (position >= 0 && static_cast<long>(s_.levelOfVar(v)) != position)
            throw std::invalid_argument(message(what, "") + "the variable \"" + names_[v] + "\" is at position " +
                                        std::to_string(s_.levelOfVar(v)) + ", not " + std::to_string(position));
    }
    // Throws std::invalid_argument unless a new variable may be made at
    // `position` (last: -1): not past the end, not inside a group.
    void checkNewAt(long position, const char *what) const {
        if (position > static_cast<long>(count()))
            throw std::invalid_argument(message(what, "") + "position " + std::to_string(position) +
                                        " is past the end (" + std::to_string(count()) + " variables)");
        for (const auto &g : groups_) {
            const long first = s_.levelOfVar(g.front()), last = s_.levelOfVar(g.back());
            if (position > first && position <= last)
                throw std::invalid_argument(message(what, "") + "position " + std::to_string(position) +
                                            " lies inside a group (positions " + std::to_string(first) + " to " +
                                            std::to_string(last) + ")");
        }
    }
    // Room for one more variable, so that add cannot fail half-way.
    void reserveOne() {
        roomForOne(names_);
        roomForOne(edges_);
        if (static_cast<double>(byName_.size() + 1) >
            static_cast<double>(byName_.bucket_count()) * static_cast<double>(byName_.max_load_factor()))
            byName_.reserve(2 * byName_.size() + 16);
    }
    // The variable v the store has just made (the next number), with its
    // own node, which the caller has counted a reference on for the
    // session.  The levels below it have moved.
    void add(std::uint32_t v, const std::string &name, Edge e) {
        names_.push_back(name);
        edges_.push_back(e);
        byName_.emplace(name, v);
        namesBytes_ += 2 * name.size() + 96;
        orderChanged();
    }

    // ---- groups -----------------------------------------------------------------------

    // Makes the variables a group, in their order: they must be adjacent in
    // the order now, each in no group yet (std::invalid_argument
    // otherwise).  Fewer than two make no group.
    void group(const std::vector<std::uint32_t> &vars) {
        if (vars.size() < 2) return;
        std::vector<std::uint32_t> levels;
        for (std::uint32_t v : vars) {
            for (const auto &g : groups_)
                if (std::find(g.begin(), g.end(), v) != g.end())
                    throw std::invalid_argument("vorna::Session::group: a variable is in a group already");
            levels.push_back(s_.levelOfVar(v));
        }
        std::sort(levels.begin(), levels.end());
        for (std::size_t i = 1; i < levels.size(); ++i) {
            if (levels[i] == levels[i - 1]) throw std::invalid_argument("vorna::Session::group: a variable given twice");
            if (levels[i] != levels[i - 1] + 1)
                throw std::invalid_argument("vorna::Session::group: the variables are not adjacent in the order");
        }
        std::vector<std::uint32_t> g;
        g.reserve(levels.size());
        for (std::uint32_t l : levels) g.push_back(s_.varAt(l));
        groups_.push_back(std::move(g));
    }
    // Variable numbers, each group from the root down.
    const std::vector<std::vector<std::uint32_t>> &groups() const { return groups_; }
    // Whether `order` (variable numbers from the root down) keeps every
    // group together and in its inner order.
    bool keepsGroups(const std::vector<std::uint32_t> &order) const {
        std::vector<std::uint32_t> at(count() + 1, 0);
        for (std::uint32_t q = 0; q < order.size(); ++q) at[order[q]] = q;
        for (const auto &g : groups_)
            for (std::size_t i = 1; i < g.size(); ++i)
                if (at[g[i]] != at[g[i - 1]] + 1) return false;
        return true;
    }

    // ---- the end ----------------------------------------------------------------------

    // The session ends: its references on the variables' nodes go, and the
    // groups with them.
    void end() {
        for (std::size_t v = 1; v < edges_.size(); ++v) s_.release(edges_[v]);
        groups_.clear();
    }

private:
    Store &s_;
    std::vector<std::string> names_{std::string()};  // by variable number
    std::unordered_map<std::string, std::uint32_t> byName_;
    std::vector<Edge> edges_{kTrue};  // by variable number
    std::size_t namesBytes_ = 0;
    std::vector<std::vector<std::uint32_t>> groups_;
    long orderEpoch_ = 0;
};

}  // namespace detail
}  // namespace vorna

#endif  // VORNA_VARIABLES_HPP
