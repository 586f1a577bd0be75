// Lossy UTF-8 of str objects and the placeholder text of objects whose str() raises.
#include "frame/lossy_text.h"

#include "frame/errors.h"

namespace zqpy {

bool repaired_utf8(PyObject* text, std::string_view& out, PyRef& owner) {
  // Only a UnicodeEncodeError is repaired; any other exception stays raised.
  if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) return false;
  PyErr_Clear();
  // surrogatepass writes each lone surrogate as three bytes that are not valid UTF-8, and decoding
  // them with "replace" then gives one U+FFFD per byte.
  PyRef encoded(PyUnicode_AsEncodedString(text, "utf-8", "surrogatepass"));
  if (!encoded) return false;
  owner = PyRef(PyUnicode_DecodeUTF8(PyBytes_AsString(encoded.get()), PyBytes_Size(encoded.get()), "replace"));
  Py_ssize_t size = 0;
  const char* data = owner ? PyUnicode_AsUTF8AndSize(owner.get(), &size) : nullptr;
  if (!data) return false;
  // The view points into the UTF-8 form of the str that owner holds, so it lasts only as long as
  // owner does.
  out = std::string_view(data, static_cast<std::size_t>(size));
  return true;
}

PyRef str_or_unprintable(PyObject* obj) {
  PyRef text(PyObject_Str(obj));
  // An exception that does not derive from Exception stays raised, and the null text is returned.
  if (text || !report_exception_as_unraisable(obj)) return text;
  PyRef name(PyType_GetName(Py_TYPE(obj)));
  if (!name) return PyRef();
  return PyRef(PyUnicode_FromFormat("<unprintable %U object>", name.get()));
}

}  // namespace zqpy
