// The gate and input orders of examples/netlist.hpp on a netlist small
// enough to order by hand:
//
//   a --+
//   b --+-- t = OR(b, a) --+
//                          +-- y = NAND(t, c)   (output)
//   c ---------------------+
//   c --+
//   d --+-- z = AND(d, c)                       (output)
//   e      (read by nothing)
//
// The file names the inputs, then the outputs y and z, then the gates in
// the order z, t, y.  File order: inputs as declared, gates as in the file
// (each one's fan-ins are there before it).  Depth-first: from y (the first
// gate the file names), t's fan-ins b and a, then t, then c, then y; then
// from z, d, then z; e last.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "netlist.hpp"

namespace {

const char *kNetlist =
    "INPUT(a)\nINPUT(b)\nINPUT(c)\nINPUT(d)\nINPUT(e)\n"
    "OUTPUT(y)\nOUTPUT(z)\n"
    "z = AND(d, c)\n"
    "t = OR(b, a)\n"
    "y = NAND(t, c)\n";

std::vector<std::string> names(const netlist::Netlist &net, const std::vector<int> &ids) {
    std::vector<std::string> out;
    for (int id : ids) out.push_back(net.signals[static_cast<std::size_t>(id)].name);
    return out;
}

netlist::Netlist read(netlist::GateOrder order) {
    std::istringstream text(kNetlist);
    return netlist::detail::readBench(text, "order.bench", order);
}

TEST(NetlistOrder, FileOrderKeepsTheDeclarationsAndTheFile) {
    const netlist::Netlist net = read(netlist::GateOrder::File);
    EXPECT_EQ(names(net, net.inputs), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(names(net, net.gates), (std::vector<std::string>{"z", "t", "y"}));
}

TEST(NetlistOrder, DepthFirstPlacesEachGateAfterItsFanins) {
    const netlist::Netlist net = read(netlist::GateOrder::DepthFirst);
    EXPECT_EQ(names(net, net.inputs), (std::vector<std::string>{"b", "a", "c", "d", "e"}));
    EXPECT_EQ(names(net, net.gates), (std::vector<std::string>{"t", "y", "z"}));
    EXPECT_EQ(names(net, net.outputs), (std::vector<std::string>{"y", "z"}));
}

}  // namespace
