// Opening iterators, and the length hint used to presize collected iterables.
#include "frame/collect.h"

#include <algorithm>

#include "frame/cached.h"
#include "frame/errors.h"

namespace zqpy {

// PyObject_GetIter can hand back an iterator while an exception is still pending; resetting
// releases that iterator, so the caller gets null together with the pending exception.
PyRef open_iterator(PyObject* obj) {
  PyRef iterator(PyObject_GetIter(obj));
  if (iterator && PyErr_Occurred()) iterator.reset();
  return iterator;
}

bool length_hint_of(PyObject* iterator, std::size_t& out) {
  out = 0;
  PyObject* length_hint = cached::length_hint();
  // When the cached length_hint cannot be had, no call is made, and the null hint falls through to
  // the error check below.
  PyRef zero(length_hint ? PyLong_FromLong(0) : nullptr);
  PyRef hint;
  if (zero) {
    PyObject* args[] = {iterator, zero.get()};
    hint = PyRef(PyObject_Vectorcall(length_hint, args, 2, nullptr));
  }
  Py_ssize_t value = hint ? PyLong_AsSsize_t(hint.get()) : -1;
  if (value < 0 && PyErr_Occurred()) return report_exception_as_unraisable(length_hint ? length_hint : iterator);
  // Negative values become 0 and large ones stop at kMaxPresize: a hint of 100000 presizes 65536
  // slots.
  out = std::min(static_cast<std::size_t>(std::max<Py_ssize_t>(value, 0)), kMaxPresize);
  return true;
}

}  // namespace zqpy
