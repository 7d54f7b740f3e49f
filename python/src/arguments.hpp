// arguments.hpp - the arguments of a METH_FASTCALL | METH_KEYWORDS call,
// matched to the parameters by position and by keyword, with Python's own
// messages for a missing, unexpected or repeated argument.
#ifndef VORNA_PYTHON_ARGUMENTS_HPP
#define VORNA_PYTHON_ARGUMENTS_HPP

#include <array>
#include <cstddef>
#include <string>

#include "errors.hpp"

namespace vorna_python {

template <std::size_t N>
class Arguments {
public:
    // The first `required` parameters must be given; all may be given by
    // position.
    Arguments(const char *what, const std::array<const char *, N> &names, std::size_t required,
              PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
        const auto given = static_cast<std::size_t>(nargs);
        if (given > N)
            raise(PyExc_TypeError, std::string(what) + "() takes at most " + std::to_string(N) +
                                       " arguments (" + std::to_string(given) + " given)");
        for (std::size_t i = 0; i < given; ++i) values_[i] = args[i];
        const Py_ssize_t keywords = kwnames != nullptr ? PyTuple_GET_SIZE(kwnames) : 0;
        for (Py_ssize_t k = 0; k < keywords; ++k) {
            PyObject *key = PyTuple_GET_ITEM(kwnames, k);
            const std::size_t i = indexOf(what, names, key);
            if (values_[i] != nullptr)
                raise(PyExc_TypeError, std::string(what) + "() got multiple values for argument '" + names[i] + "'");
            values_[i] = args[nargs + k];
        }
        for (std::size_t i = 0; i < required; ++i)
            if (values_[i] == nullptr)
                raise(PyExc_TypeError, std::string(what) + "() missing required argument '" + names[i] + "'");
    }

    // The argument, or null when it was not given.
    PyObject *operator[](std::size_t i) const { return values_[i]; }
    // The argument, None counting as not given.
    PyObject *optional(std::size_t i) const { return values_[i] == Py_None ? nullptr : values_[i]; }

private:
    static std::size_t indexOf(const char *what, const std::array<const char *, N> &names, PyObject *key) {
        for (std::size_t i = 0; i < N; ++i)
            if (PyUnicode_CompareWithASCIIString(key, names[i]) == 0) return i;
        raise(PyExc_TypeError, std::string(what) + "() got an unexpected keyword argument " + quoted(key));
    }

    std::array<PyObject *, N> values_{};
};

// A bool argument: only True or False.
inline bool boolArgument(PyObject *o, const char *what, const char *name) {
    if (!PyBool_Check(o)) raise(PyExc_TypeError, message(what, std::string(name) + " must be a bool, not " + typeName(o)));
    return o == Py_True;
}

// An int argument (not a bool).
inline long long intArgument(PyObject *o, const char *what, const char *name) {
    if (PyBool_Check(o) || !PyLong_Check(o))
        raise(PyExc_TypeError, message(what, std::string(name) + " must be an int, not " + typeName(o)));
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(o, &overflow);
    if (overflow != 0) raise(PyExc_ValueError, message(what, std::string(name) + " is out of range"));
    if (v == -1 && PyErr_Occurred()) throw PythonError();
    return v;
}

}  // namespace vorna_python

#endif  // VORNA_PYTHON_ARGUMENTS_HPP
