// The dynamic interface of the built shared object: exactly the 49 functions
// and 16 data objects, each of its kind and (for data) of its type's size,
// the SONAME, the libraries it needs, and the version text.
//
// The symbol table is read with readelf from the file CMake built
// (VORNA_LIBRARY_FILE, VORNA_READELF); the expected list is written out
// here, not taken from the header or the version script.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sanitizers.h"
#include "vorna.h"

#ifndef VORNA_LIBRARY_FILE
#error "VORNA_LIBRARY_FILE must name the built library (set in tests/contract.cmake)"
#endif
#ifndef VORNA_READELF
#define VORNA_READELF "readelf"
#endif

namespace {

struct Symbol {
    std::string type;  // FUNC or OBJECT
    long size = 0;
    std::string bind;
    std::string visibility;
};

const std::vector<std::string> kFunctions = {
    "Vorna_Init", "Vorna_Exit", "Vorna_About", "Vorna_AddCache",
    // edges and nodes
    "Vorna_isOK", "Vorna_GetThen", "Vorna_GetElse", "Vorna_GetVariable", "Vorna_SelectNode",
    "Vorna_DeselectNode", "Vorna_isSelected", "Vorna_NOT", "Vorna_TransferMark",
    // unique table, generations
    "Vorna_FoaNode", "Vorna_IncCounter", "Vorna_Fresh", "Vorna_Fortify", "Vorna_Garbage",
    // variables
    "Vorna_FoaTerminal", "Vorna_FindTerminal", "Vorna_GetVariableName", "Vorna_GetVariableChar",
    "Vorna_GetIthVariableName", "Vorna_GetVariableOrder",
    // operations
    "Vorna_ITE", "Vorna_Restrict", "Vorna_Compose", "Vorna_A", "Vorna_E",
    // table statistics
    "Vorna_NodeTableSize", "Vorna_NodeTableMax", "Vorna_NodeTableNum", "Vorna_NodeTableNumF",
    "Vorna_NodeTableFOA", "Vorna_NodeTableCompare", "Vorna_NodeTableAdd",
    "Vorna_NodeTableGarbage", "Vorna_NodeTableGenerated", "Vorna_NodeTableBlockNumber",
    "Vorna_IteCacheFind", "Vorna_IteCacheOverwrite", "Vorna_ListUsed", "Vorna_ListMaxLength",
    "Vorna_ListAvgLength",
    // diagram measures
    "Vorna_NodeSelect", "Vorna_NodeRepair", "Vorna_NodeNumber", "Vorna_NodeMaxLevel",
    "Vorna_NodeAvgLevel",
};

// Each data object with the size of its type on x86-64 Linux.
const std::map<std::string, long> kObjects = {
    {"vornaBlockSize", 4},     {"vornaIteCacheSize", 4}, {"vornaEAxCacheSize", 4},
    {"vornaNodeTable", 56},    {"vornaVariableTable", 16}, {"vornaIteCache", 24},
    {"vornaEAxCache", 24},     {"vornaCacheList", 8},    {"vornaCount", 4},
    {"vornaFreeNodes", 8},     {"vornaFirstNewNode", 8}, {"vornaFreshNodes", 8},
    {"vornaNewNodes", 8},      {"vorna_termTrue", 16},   {"vorna_termFalse", 16},
    {"vorna_termNull", 16},
};

std::string run(const std::string &command) {
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return std::string();
    std::string text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    const int status = pclose(pipe);
    EXPECT_EQ(status, 0) << command;
    return text;
}

std::string readelf(const std::string &options) {
    return run(std::string("'") + VORNA_READELF + "' " + options + " '" + VORNA_LIBRARY_FILE +
               "' 2>&1");
}

// The symbols that the dynamic symbol table defines (Ndx not UND).  Lines
// read: Num: Value Size Type Bind Vis Ndx Name, the size in decimal.
std::map<std::string, Symbol> definedDynamicSymbols() {
    std::map<std::string, Symbol> symbols;
    std::istringstream lines(readelf("--dyn-syms --wide"));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string num, value, size, type, bind, vis, ndx, name;
        if (!(fields >> num >> value >> size >> type >> bind >> vis >> ndx)) continue;
        if (num.empty() || num.back() != ':' || ndx == "UND" || ndx == "Ndx") continue;
        fields >> name;
        if (name.empty()) continue;
        const std::size_t at = name.find('@');  // a symbol version, if any
        if (at != std::string::npos) name.erase(at);
        Symbol s;
        s.type = type;
        s.size = std::strtol(size.c_str(), nullptr, 0);
        s.bind = bind;
        s.visibility = vis;
        symbols[name] = s;
    }
    return symbols;
}

TEST(Exports, ExactlyTheInterfaceWithKindsAndSizes) {
    ASSERT_EQ(kFunctions.size(), 49u);
    ASSERT_EQ(kObjects.size(), 16u);
    const std::map<std::string, Symbol> defined = definedDynamicSymbols();
    ASSERT_FALSE(defined.empty()) << "no symbols read from " << VORNA_LIBRARY_FILE;

    std::set<std::string> expected;
    for (const std::string &name : kFunctions) {
        expected.insert(name);
        const auto it = defined.find(name);
        if (it == defined.end()) {
            ADD_FAILURE() << "function not exported: " << name;
            continue;
        }
        EXPECT_EQ(it->second.type, "FUNC") << name;
        EXPECT_EQ(it->second.bind, "GLOBAL") << name;
        EXPECT_EQ(it->second.visibility, "DEFAULT") << name;
    }
    for (const auto &[name, size] : kObjects) {
        expected.insert(name);
        const auto it = defined.find(name);
        if (it == defined.end()) {
            ADD_FAILURE() << "data object not exported: " << name;
            continue;
        }
        EXPECT_EQ(it->second.type, "OBJECT") << name;
        EXPECT_EQ(it->second.size, size) << name;
        EXPECT_EQ(it->second.bind, "GLOBAL") << name;
        EXPECT_EQ(it->second.visibility, "DEFAULT") << name;
    }
    for (const auto &entry : defined)
        EXPECT_TRUE(expected.count(entry.first))
            << "exported beyond the interface: " << entry.first << " (" << entry.second.type << ")";
    EXPECT_EQ(defined.size(), 65u);
}

TEST(Exports, SonameAndNeededLibraries) {
    const std::string dynamic = readelf("--dynamic --wide");
    std::vector<std::string> sonames, needed;
    std::istringstream lines(dynamic);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t open = line.find('['), close = line.rfind(']');
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        const std::string value = line.substr(open + 1, close - open - 1);
        if (line.find("(SONAME)") != std::string::npos) sonames.push_back(value);
        if (line.find("(NEEDED)") != std::string::npos) needed.push_back(value);
    }
    ASSERT_EQ(sonames.size(), 1u) << dynamic;
    EXPECT_EQ(sonames[0], "libvorna.so.1");
#if VORNA_TEST_SANITIZED
    // The sanitizer runtimes add their own libraries.
    EXPECT_NE(std::find(needed.begin(), needed.end(), "libc.so.6"), needed.end());
#else
    // The library needs nothing beyond the C library: no C++ runtime.
    EXPECT_EQ(needed, std::vector<std::string>{"libc.so.6"}) << dynamic;
#endif
}

// The symbols named by the PLT's relocations (JUMP_SLOT).  Lines read:
// Offset Info Type Sym.Value Sym.Name + Addend.
std::vector<std::string> jumpSlotSymbols() {
    std::vector<std::string> names;
    std::istringstream lines(readelf("--relocs --wide"));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string offset, info, type, value, name;
        if (!(fields >> offset >> info >> type >> value >> name)) continue;
        if (type.find("JUMP_SLOT") == std::string::npos) continue;
        const std::size_t at = name.find('@');
        if (at != std::string::npos) name.erase(at);
        names.push_back(name);
    }
    return names;
}

// The library's own calls never go through the PLT: an exported function
// called from inside would be bound through a slot of its own (and could be
// interposed by a client's function of the same name).
TEST(Exports, NoExportedFunctionIsCalledThroughThePlt) {
    const std::vector<std::string> slots = jumpSlotSymbols();
    EXPECT_NE(std::find(slots.begin(), slots.end(), "malloc"), slots.end())
        << "the relocations were not read: the C library's malloc has a slot";
    for (const std::string &name : slots)
        EXPECT_NE(name.rfind("Vorna_", 0), 0u) << "called through the PLT: " << name;
}

TEST(Exports, VersionTextIsAFreshHeapCopyOfOnePointZero) {
    char *first = Vorna_About();
    char *second = Vorna_About();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(first, "1.0");
    EXPECT_STREQ(second, "1.0");
    EXPECT_NE(first, second);
    std::free(first);  // the client owns it: freeing it must be valid
    std::free(second);
}

}  // namespace
