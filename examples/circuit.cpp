// circuit: the functions of a combinational netlist as shared diagrams.
//
// Reads an ISCAS-style .bench file (or a BLIF file) with examples/netlist.hpp,
// makes one variable per primary input in declaration order, builds every
// gate and prints, for every output, its diagram's node count, then the
// node count of all outputs together and the time taken.  examples/gencircuit
// writes standard circuits of any width to read.  A file that is not found as
// given is looked up among benchmark circuits (the ISCAS'85 and EPFL suites,
// downloaded apart; README.md says where from): in the directory named by
// VORNA_CIRCUITS, then in ../shared/circuits beside the repository, each with
// its iscas85/ and epfl/ folders.
//
// usage: circuit FILE [--dot OUTPUT DOTFILE] [--limit NODES]
//   --dot    writes the diagram of the named output as DOT
//   --limit  gives up when the node store (live and not yet reclaimed
//            nodes) holds more than NODES nodes
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "bdd_gates.hpp"
#include "netlist.hpp"
#include "vorna.hpp"

#ifndef VORNA_CIRCUITS_DIR
#define VORNA_CIRCUITS_DIR "../shared/circuits"
#endif

namespace {

struct TooLarge : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The adapter of netlist::build: handles only, the session manages the
// memory.  After each gate it stops the build once the session holds more
// than `limit` nodes (0: no limit).
class Builder : public circuits::BddGates {
public:
    Builder(vorna::Session &s, std::set<std::string> inputNames, long limit)
        : BddGates(s), inputNames_(std::move(inputNames)), limit_(limit) {}

    Value input(int, const std::string &name) { return s_.var(circuits::inputName(name, inputNames_)); }

    template <class Live>
    void gateDone(const Live &) {
        if (limit_ > 0 && s_.nodes() > limit_)
            throw TooLarge(std::string("more than ") + std::to_string(limit_) + " nodes");
    }

private:
    std::set<std::string> inputNames_;
    long limit_;
};

std::string locate(const std::string &path) {
    if (std::ifstream(path)) return path;
    std::vector<std::string> roots;
    if (const char *dir = std::getenv("VORNA_CIRCUITS")) roots.push_back(dir);
    roots.push_back(VORNA_CIRCUITS_DIR);
    for (const std::string &root : roots)
        for (const char *suite : {"/", "/iscas85/", "/epfl/"})
            if (std::ifstream(root + suite + path)) return root + suite + path;
    throw std::runtime_error(path + ": no such file, here or among the benchmark circuits (" +
                             VORNA_CIRCUITS_DIR + "); gencircuit writes standard circuits");
}

int usage() {
    std::cerr << "usage: circuit FILE [--dot OUTPUT DOTFILE] [--limit NODES]\n";
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    std::string file, dotOutput, dotFile;
    long limit = 0;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--dot" && a + 2 < argc) {
            dotOutput = argv[++a];
            dotFile = argv[++a];
        } else if (arg == "--limit" && a + 1 < argc) {
            limit = std::atol(argv[++a]);
        } else if (file.empty() && arg.rfind("--", 0) != 0) {
            file = arg;
        } else {
            return usage();
        }
    }
    if (file.empty()) return usage();

    try {
        const auto startRead = std::chrono::steady_clock::now();
        const netlist::Netlist net = netlist::read(locate(file));
        const auto startSession = std::chrono::steady_clock::now();
        std::set<std::string> inputNames;
        for (int in : net.inputs) inputNames.insert(net.signals[in].name);

        vorna::Session s;
        Builder builder(s, inputNames, limit);
        const auto startBuild = std::chrono::steady_clock::now();
        const std::vector<vorna::Bdd> outputs = netlist::build(net, builder);
        const auto done = std::chrono::steady_clock::now();

        std::cout << file << ": " << net.inputs.size() << " inputs, " << net.outputs.size() << " outputs, "
                  << net.gates.size() << " gates\n";
        for (std::size_t i = 0; i < outputs.size(); ++i)
            std::cout << "  " << std::left << std::setw(12) << net.signals[net.outputs[i]].name << std::right
                      << std::setw(10) << outputs[i].node_count() << " nodes\n";
        std::cout << "shared: " << vorna::node_count(outputs) << " nodes for all outputs, "
                  << s.statistics().generations << " collections\n";
        auto seconds = [](auto from, auto to) { return std::chrono::duration<double>(to - from).count(); };
        std::cout << std::fixed << std::setprecision(3) << "time: read " << seconds(startRead, startSession)
                  << " s, start " << seconds(startSession, startBuild) << " s, build "
                  << seconds(startBuild, done) << " s\n";

        if (!dotOutput.empty()) {
            std::size_t i = 0;
            while (i < outputs.size() && net.signals[net.outputs[i]].name != dotOutput) ++i;
            if (i == outputs.size()) {
                std::cerr << "circuit: no output named " << dotOutput << "\n";
                return 1;
            }
            std::ofstream out(dotFile);
            vorna::to_dot(out, outputs[i], dotOutput, {"circuit", true});
            if (!out) {
                std::cerr << "circuit: cannot write " << dotFile << "\n";
                return 1;
            }
        }
    } catch (const TooLarge &e) {
        std::cerr << "circuit: " << file << ": given up: " << e.what() << "\n";
        return 1;
    } catch (const std::exception &e) {
        std::cerr << "circuit: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
