// The circuit families of examples/circuits.hpp against arithmetic: every
// output of every family at small widths, under every assignment of its
// inputs, once by simulating the netlist as read back by examples/netlist.hpp
// and once from the diagrams the library builds of it.  The oracle computes
// the sum, product, comparison, parity or winning request with integers.

#include <bit>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "circuits.hpp"
#include "fixture.h"
#include "netlist.hpp"
#include "operations.h"
#include "truth_table.h"

namespace {

using circuits::Family;
using circuits::InputOrder;

struct Circuit {
    circuits::FamilyInfo info;
    int width;
    InputOrder order;
    netlist::Netlist net;
    std::string name() const {
        return std::string(info.name) + " " + std::to_string(width) +
               (order == InputOrder::Grouped ? " grouped" : "");
    }
};

Circuit generate(const char *family, int width, InputOrder order) {
    const circuits::FamilyInfo &info = circuits::family(family);
    std::istringstream text(circuits::bench(info, width, order));
    return {info, width, order, netlist::detail::readBench(text, family)};
}

// Every family at widths 1 (or its least) to a few, in both input orders
// where it has operands.
std::vector<Circuit> smallCircuits() {
    struct Range {
        const char *family;
        int upTo;
        bool operands;
    };
    const Range ranges[] = {{"adder", 4, true},  {"multiplier", 4, true}, {"comparator", 4, true},
                            {"parity", 9, false}, {"priority", 9, false}};
    std::vector<Circuit> all;
    for (const Range &r : ranges)
        for (int w = circuits::family(r.family).minWidth; w <= r.upTo; ++w) {
            all.push_back(generate(r.family, w, InputOrder::Interleaved));
            if (r.operands) all.push_back(generate(r.family, w, InputOrder::Grouped));
        }
    return all;
}

// The value of every output under one assignment (bit p: the input declared
// p-th), computed from the inputs' names: a<i> and b<i> are bit i of the
// operands, x<i> and r<i> input i.
std::vector<bool> oracle(const Circuit &c, std::uint64_t assignment) {
    std::uint64_t a = 0, b = 0, x = 0;
    for (std::size_t p = 0; p < c.net.inputs.size(); ++p) {
        const std::string &name = c.net.signals[static_cast<std::size_t>(c.net.inputs[p])].name;
        const std::uint64_t bit = ((assignment >> p) & 1u) << std::stoi(name.substr(1));
        (name[0] == 'a' ? a : name[0] == 'b' ? b : x) |= bit;
    }
    std::vector<bool> out;
    auto bitsOf = [&out](std::uint64_t value, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) out.push_back(((value >> i) & 1u) != 0);
    };
    const auto n = static_cast<std::size_t>(c.width);
    switch (c.info.family) {
        case Family::Adder: bitsOf(a + b, n + 1); break;
        case Family::Multiplier: bitsOf(a * b, 2 * n); break;
        case Family::Comparator: out = {a < b, a == b, a > b}; break;
        case Family::Parity: out = {std::popcount(x) % 2 == 1}; break;
        case Family::Priority: {
            std::size_t bits = 0;
            while ((std::size_t(1) << bits) < n) ++bits;
            out = {x != 0};
            bitsOf(x == 0 ? 0 : std::bit_width(x) - 1, bits);  // the highest request
            break;
        }
    }
    return out;
}

// netlist::build's adapter for plain simulation of one assignment.
struct Simulation {
    struct Value {
        bool v = false;
    };
    std::uint64_t assignment;
    Value input(int position, const std::string &) { return {((assignment >> position) & 1u) != 0}; }
    Value constant(bool value) { return {value}; }
    Value negate(const Value &p) { return {!p.v}; }
    Value conj(const Value &p, const Value &q) { return {p.v && q.v}; }
    Value disj(const Value &p, const Value &q) { return {p.v || q.v}; }
    Value exclusive(const Value &p, const Value &q) { return {p.v != q.v}; }
    void release(Value &) {}
    template <class Live>
    void gateDone(const Live &) {}
};

TEST(GeneratedCircuits, EveryFamilyComputesItsArithmetic) {
    for (const Circuit &c : smallCircuits()) {
        SCOPED_TRACE(c.name());
        const std::uint64_t rows = std::uint64_t(1) << c.net.inputs.size();
        for (std::uint64_t a = 0; a < rows; ++a) {
            Simulation sim{a};
            std::vector<bool> seen;
            for (const Simulation::Value &v : netlist::build(c.net, sim)) seen.push_back(v.v);
            ASSERT_EQ(seen, oracle(c, a)) << "assignment " << a;
        }
    }
}

TEST(GeneratedCircuits, NamesWidthsAndInputOrders) {
    const Circuit adder = generate("adder", 3, InputOrder::Interleaved);
    const Circuit grouped = generate("adder", 3, InputOrder::Grouped);
    auto names = [](const netlist::Netlist &net, const std::vector<int> &ids) {
        std::string s;
        for (int id : ids) s += net.signals[static_cast<std::size_t>(id)].name + " ";
        return s;
    };
    EXPECT_EQ(names(adder.net, adder.net.inputs), "a0 b0 a1 b1 a2 b2 ");
    EXPECT_EQ(names(grouped.net, grouped.net.inputs), "a0 a1 a2 b0 b1 b2 ");
    EXPECT_EQ(names(adder.net, adder.net.outputs), "s0 s1 s2 s3 ");
    const Circuit priority = generate("priority", 5, InputOrder::Interleaved);
    EXPECT_EQ(names(priority.net, priority.net.outputs), "valid y0 y1 y2 ");
    EXPECT_EQ(generate("parity", 1, InputOrder::Interleaved).net.gates.size(), 1u);
    for (const char *tooNarrow : {"multiplier 1", "priority 1", "adder 0"}) {
        std::istringstream words(tooNarrow);
        std::string family;
        int width = 0;
        words >> family >> width;
        EXPECT_THROW(circuits::bench(circuits::family(family), width), std::invalid_argument) << tooNarrow;
    }
    EXPECT_THROW(circuits::family("divider"), std::invalid_argument);
}

// netlist::build's adapter around the library's own calls.
struct Diagrams {
    using Value = Vorna_Edge;
    Value input(int, const std::string &name) { return Vorna_FoaTerminal(name.c_str()); }
    Value constant(bool value) { return value ? vorna_termTrue : vorna_termFalse; }
    Value negate(const Value &p) { return vorna_test::NOT(p); }
    Value conj(const Value &p, const Value &q) { return vorna_test::AND(p, q); }
    Value disj(const Value &p, const Value &q) { return vorna_test::OR(p, q); }
    Value exclusive(const Value &p, const Value &q) { return vorna_test::XOR(p, q); }
    void release(Value &) {}
    template <class Live>
    void gateDone(const Live &) {}
};

// The diagrams are read back node by node (truth_table.h), so a wrong node
// anywhere in them shows; small blocks make storage grow while they are built.
TEST(GeneratedCircuits, DiagramsOfEveryFamilyMatchTheArithmetic) {
    const vorna_test::KeepSizes keepSizes;
    for (const Circuit &c : smallCircuits()) {
        SCOPED_TRACE(c.name());
        vorna_test::start({101, 211, 101});
        Diagrams lib;
        const std::vector<Vorna_Edge> outputs = netlist::build(c.net, lib);
        const int nvars = static_cast<int>(c.net.inputs.size());
        std::vector<vorna_test::TruthTable> tables;
        for (const Vorna_Edge &e : outputs) {
            EXPECT_TRUE(vorna_test::orderedReducedAndLive(e));
            tables.push_back(vorna_test::truthTableOf(e, nvars));
        }
        std::vector<std::string> wrong;  // output and first assignment where it is wrong
        for (std::uint64_t a = 0; a < (std::uint64_t(1) << nvars) && wrong.empty(); ++a) {
            const std::vector<bool> want = oracle(c, a);
            for (std::size_t o = 0; o < outputs.size(); ++o)
                if (tables[o][a] != want[o]) wrong.push_back(std::to_string(o) + " at " + std::to_string(a));
        }
        EXPECT_EQ(wrong, std::vector<std::string>{});
        Vorna_Exit();
    }
}

}  // namespace
