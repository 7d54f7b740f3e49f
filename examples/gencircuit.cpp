// gencircuit: writes a standard circuit of any width as a .bench netlist, for
// the circuit example and the benchmarks (see circuits.hpp for the families).
//
// usage: gencircuit FAMILY WIDTH [--grouped] [FILE]
//   FAMILY     adder, multiplier, comparator, parity or priority
//   WIDTH      the operands' bits (adder, multiplier, comparator) or the
//              number of inputs (parity, priority)
//   --grouped  declare all bits of a before those of b, instead of a0, b0,
//              a1, b1, ...
//   FILE       where to write it; standard output when not given
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

#include "circuits.hpp"

namespace {

int usage() {
    std::cerr << "usage: gencircuit FAMILY WIDTH [--grouped] [FILE]\n"
                 "families:";
    for (const circuits::FamilyInfo &f : circuits::families())
        std::cerr << " " << f.name << " (width " << f.minWidth << " or more)";
    std::cerr << "\n";
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    std::string family, width, file;
    circuits::InputOrder order = circuits::InputOrder::Interleaved;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--grouped") order = circuits::InputOrder::Grouped;
        else if (arg.rfind("-", 0) == 0 && arg != "-") return usage();
        else if (family.empty()) family = arg;
        else if (width.empty()) width = arg;
        else if (file.empty()) file = arg;
        else return usage();
    }
    if (family.empty() || width.empty()) return usage();
    char *end = nullptr;
    const long n = std::strtol(width.c_str(), &end, 10);
    if (*end != '\0' || n < 1 || n > 100000) return usage();

    try {
        const std::string text = circuits::bench(circuits::family(family), static_cast<int>(n), order);
        if (file.empty() || file == "-") {
            std::cout << text;
            return std::cout ? 0 : 1;
        }
        std::ofstream out(file);
        out << text;
        if (!out) {
            std::cerr << "gencircuit: cannot write " << file << "\n";
            return 1;
        }
    } catch (const std::invalid_argument &e) {
        std::cerr << "gencircuit: " << e.what() << "\n";
        return usage();
    }
    return 0;
}
