// objects.hpp - the two objects of the Python package: a Manager, which
// owns the one vorna::Session, and a Function, which holds a vorna::Bdd and
// keeps its manager alive.
//
// Memory: a Function's handle is a root of the session, so Python's
// reference counts are the handles' reference counts.  Whatever a Python
// object still names is kept across the session's generations and moves;
// a dropped Function releases its root at once, and its nodes become
// reclaimable at the session's next generation.
//
// Checks: every entry point checks that the manager is open and that a
// function belongs to it before anything reaches the C++ layer, so a misuse
// raises a Python exception and never reaches the library's fatal paths.
#ifndef VORNA_PYTHON_OBJECTS_HPP
#define VORNA_PYTHON_OBJECTS_HPP

#include <pybind11/pybind11.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vorna.hpp"

namespace vorna_python {

namespace py = pybind11;

// "<what>: <complaint>", the form of every message of the package.
inline std::string message(const char *what, const std::string &complaint) {
    std::string m = what;
    m += ": ";
    m += complaint;
    return m;
}

// Owns the session.  Closing it ends the session at once; a manager that
// Python collects (no reference left, not even from a Function) closes it.
class Manager {
public:
    explicit Manager(const vorna::Options &options) {
        if (vorna::Session::current() != nullptr) {
            // A manager nobody can reach any more may still await the cycle collector.
            py::module_::import("gc").attr("collect")();
        }
        if (vorna::Session::current() != nullptr)
            throw std::runtime_error(
                "vorna.BDD: another BDD manager is open, and the library has one global state: close it "
                "(its close() method, or the end of its with block) or drop every reference to it and its "
                "functions first");
        session_ = std::make_unique<vorna::Session>(options);
    }

    void close() noexcept {
        variables_.clear();
        session_.reset();
    }
    bool closed() const { return !session_; }

    vorna::Session &session(const char *what) const {
        if (!session_) throw std::runtime_error(message(what, "the BDD manager is closed"));
        return *session_;
    }

    // The variable of that name; ValueError when there is none.
    const vorna::Bdd &variable(const std::string &name, const char *what) {
        vorna::Session &s = session(what);
        auto it = variables_.find(name);
        if (it != variables_.end()) return it->second;
        // A variable made behind the map's back (by load) is found in the session.
        std::optional<vorna::Bdd> found;
        if (name != "1" && name.find('\0') == std::string::npos) found = s.find(name);
        if (!found)
            throw py::value_error(message(what, "unknown variable " + quoted(name) + " (declare it first)"));
        return variables_.emplace(name, std::move(*found)).first->second;
    }

    // The variable of that name, made last in the order when it is new.
    const vorna::Bdd &declare(const std::string &name) {
        vorna::Session &s = session("declare");
        auto it = variables_.find(name);
        if (it != variables_.end()) return it->second;
        if (name.find('\0') != std::string::npos)
            throw py::value_error("declare: a variable name cannot contain the character NUL");
        if (name == "1")
            throw py::value_error("declare: \"1\" is the name of the constant true in the variable table, "
                                  "not a variable's: choose another name");
        return variables_.emplace(name, s.var(name)).first->second;
    }

    // Python's repr of a name, for messages.
    static std::string quoted(const std::string &name) { return py::repr(py::str(name)).cast<std::string>(); }

private:
    std::unique_ptr<vorna::Session> session_;
    std::unordered_map<std::string, vorna::Bdd> variables_;
};

// One Boolean function of a manager.  Python's cycle collector may clear
// it (tp_clear, when it is part of unreachable garbage): then manager is
// null and the function counts as one of a closed manager.
struct Function {
    py::object owner;  // the manager's Python object, kept alive by every function
    Manager *manager;
    vorna::Bdd bdd;    // declared after owner: released before the manager can go
    mutable Py_hash_t hash = -1;  // computed on first use, then kept

    // A new function of the same manager.
    Function derive(vorna::Bdd b) const { return Function{owner, manager, std::move(b), -1}; }

    // The handle, after checking that the manager is open.
    const vorna::Bdd &use(const char *what) const {
        if (manager == nullptr || manager->closed()) throw std::runtime_error(message(what, "the function's BDD manager is closed"));
        return bdd;
    }
    // The handle, after checking that it belongs to m and m is open.
    const vorna::Bdd &use(const Manager &m, const char *what) const {
        (void)use(what);
        (void)m.session(what);
        if (manager != &m) throw py::value_error(message(what, "the function belongs to another BDD manager"));
        return bdd;
    }
};

// A manager's Python object, and the manager inside it.
inline Manager &managerOf(const py::object &self) { return self.cast<Manager &>(); }

inline Function makeFunction(const py::object &self, Manager &m, vorna::Bdd b) {
    return Function{self, &m, std::move(b), -1};
}

}  // namespace vorna_python

#endif  // VORNA_PYTHON_OBJECTS_HPP
