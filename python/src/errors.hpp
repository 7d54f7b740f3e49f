// errors.hpp - how the extension module reports errors: C++ exceptions of
// its own and of the C++ layer become Python exceptions at the boundary of
// every entry point (guard), and the messages have one form, "<what>:
// <complaint>", <what> being the operation the user called.
#ifndef VORNA_PYTHON_ERRORS_HPP
#define VORNA_PYTHON_ERRORS_HPP

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "vorna.hpp"

namespace vorna_python {

// Thrown once a Python exception is set: the guard only returns the error.
struct PythonError {};

[[noreturn]] inline void raise(PyObject *type, const std::string &message) {
    PyErr_SetString(type, message.c_str());
    throw PythonError();
}

// "<what>: <complaint>".
inline std::string message(const char *what, const std::string &complaint) {
    std::string m = what;
    m += ": ";
    m += complaint;
    return m;
}

// A new reference, or PythonError when Python reported a failure.
inline PyObject *check(PyObject *o) {
    if (o == nullptr) throw PythonError();
    return o;
}
inline void check(int status) {
    if (status < 0) throw PythonError();
}

// An owned reference, released at the end of its scope.
class Ref {
public:
    Ref() = default;
    explicit Ref(PyObject *o) : o_(o) {}
    Ref(const Ref &) = delete;
    Ref &operator=(const Ref &) = delete;
    Ref(Ref &&other) noexcept : o_(other.o_) { other.o_ = nullptr; }
    Ref &operator=(Ref &&other) noexcept {
        if (this != &other) {
            Py_XDECREF(o_);
            o_ = other.o_;
            other.o_ = nullptr;
        }
        return *this;
    }
    ~Ref() { Py_XDECREF(o_); }
    PyObject *get() const { return o_; }
    PyObject *release() {
        PyObject *o = o_;
        o_ = nullptr;
        return o;
    }

private:
    PyObject *o_ = nullptr;
};

// The name of an object's type, for messages.
inline std::string typeName(PyObject *o) { return Py_TYPE(o)->tp_name; }

// Python's repr of a str, for messages ("'x'").
inline std::string quoted(PyObject *name) {
    Ref r(PyObject_Repr(name));
    const char *s = r.get() != nullptr ? PyUnicode_AsUTF8(r.get()) : nullptr;
    if (s == nullptr) {
        PyErr_Clear();
        return "<name>";
    }
    return s;
}
inline std::string quoted(const std::string &utf8) {
    Ref s(PyUnicode_DecodeUTF8(utf8.data(), static_cast<Py_ssize_t>(utf8.size()), "replace"));
    if (s.get() == nullptr) {
        PyErr_Clear();
        return "'" + utf8 + "'";
    }
    return quoted(s.get());
}

// The UTF-8 bytes of a str; a str that has none (a lone surrogate) raises
// ValueError.
inline std::string utf8(PyObject *s, const char *what) {
    Py_ssize_t n = 0;
    const char *p = PyUnicode_AsUTF8AndSize(s, &n);
    if (p == nullptr) {
        PyErr_Clear();
        raise(PyExc_ValueError, message(what, "the name " + quoted(s) + " cannot be written as UTF-8"));
    }
    return std::string(p, static_cast<std::size_t>(n));
}

// The entry point's body, with every exception turned into Python's: the
// layer's memory limit is MemoryError, a damaged file and bad arguments
// (functions of two sessions among them) ValueError, a use of an ended
// session and a call the layer refuses at a safe point RuntimeError.
template <class R, class Body>
R guard(R failure, Body &&body) noexcept {
    try {
        return body();
    } catch (const PythonError &) {
    } catch (const vorna::memory_limit_error &e) {
        PyErr_SetString(PyExc_MemoryError, e.what());
    } catch (const vorna::file_error &e) {
        PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const std::invalid_argument &e) {
        PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const std::out_of_range &e) {
        PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const std::bad_alloc &) {
        PyErr_NoMemory();
    } catch (const std::exception &e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    } catch (...) {
        // Nothing else is thrown to here (the layer's own signals stay inside
        // it), but the boundary must never end the interpreter.
        PyErr_SetString(PyExc_RuntimeError, "vorna: an unexpected exception reached the Python package");
    }
    return failure;
}

template <class Body>
PyObject *guarded(Body &&body) noexcept {
    return guard<PyObject *>(nullptr, std::forward<Body>(body));
}

}  // namespace vorna_python

#endif  // VORNA_PYTHON_ERRORS_HPP
