// bdd_gates.hpp - netlist::build's gates on vorna::Bdd handles, for the
// programs that build circuits through the C++ layer (the circuit example,
// the benchmarks of sifting and of the memory limit).  A program's builder
// derives from BddGates and adds input(), which names the variables; it may
// hide gateDone() to look at the session after each gate.
#ifndef VORNA_EXAMPLES_BDD_GATES_HPP
#define VORNA_EXAMPLES_BDD_GATES_HPP

#include <set>
#include <string>

#include "vorna.hpp"

namespace circuits {

// The variable name for an input: "1" is the library's name for the
// constant, so an input of that name gets another one, unused by the
// other inputs (`taken`).
inline std::string inputName(const std::string &name, const std::set<std::string> &taken) {
    std::string own = name;
    while (own == "1" || (own != name && taken.count(own) != 0)) own = "in_" + own;
    return own;
}

class BddGates {
public:
    using Value = vorna::Bdd;
    explicit BddGates(vorna::Session &s) : s_(s) {}

    Value constant(bool value) { return value ? s_.one() : s_.zero(); }
    Value negate(const Value &a) { return ~a; }
    Value conj(const Value &a, const Value &b) { return a & b; }
    Value disj(const Value &a, const Value &b) { return a | b; }
    Value exclusive(const Value &a, const Value &b) { return a ^ b; }
    // A signal without fan-outs left: dropping its handle lets the session
    // reclaim its nodes.
    void release(Value &v) { v = Value(); }
    template <class Live>
    void gateDone(const Live &) {}

protected:
    vorna::Session &s_;
};

}  // namespace circuits

#endif
