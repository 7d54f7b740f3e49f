// Members that the C++ layer's per-session store adds, reached through
// overloads that compile whether the layer has them or not (the int
// overload is chosen where the member exists), so that the tests that use
// them build against the layer before it too.  Once the layer has them,
// call the members directly and delete this file.
#ifndef VORNA_TESTS_LAYER_API_H
#define VORNA_TESTS_LAYER_API_H

#include <optional>

#include "vorna.hpp"

namespace vorna_test {

namespace detail {
template <class S>
auto setAutomaticOptions(S &s, const vorna::ReorderOptions &o, int)
    -> decltype(s.set_automatic_reorder_options(o), bool()) {
    s.set_automatic_reorder_options(o);
    return true;
}
template <class S>
bool setAutomaticOptions(S &, const vorna::ReorderOptions &, long) {
    return false;
}

template <class St>
auto reorderSwaps(const St &st, int) -> decltype(st.reorder_swaps, std::optional<long>()) {
    return static_cast<long>(st.reorder_swaps);
}
template <class St>
std::optional<long> reorderSwaps(const St &, long) {
    return std::nullopt;
}
}  // namespace detail

// Session::set_automatic_reorder_options(o), the checked setter of the
// automatic sifts' bounds (its exceptions pass through); false where the
// layer has no such member.
inline bool setAutomaticReorderOptions(vorna::Session &s, const vorna::ReorderOptions &o) {
    return detail::setAutomaticOptions(s, o, 0);
}

// SessionStatistics::reorder_swaps, the swaps of adjacent levels sifting
// has made; nothing where the layer does not count them.
inline std::optional<long> reorderSwaps(const vorna::SessionStatistics &st) { return detail::reorderSwaps(st, 0); }

}  // namespace vorna_test

#endif
