// fns_classify._native: the calls of libfns_classify for the Python package.
// Arguments are checked and statuses turned into exceptions in __init__.py;
// here the interpreter's lock is let go around every call that reads a
// database or a file.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <fns_classify.h>

#include <new>
#include <optional>
#include <string>

namespace py = pybind11;

namespace {

// One result per thread, kept for the thread's life: classifying into it
// allocates nothing once its buffers have grown, and no two threads share it.
fns_result *thread_result() {
  struct Holder {
    fns_result *result = nullptr;
    ~Holder() { fns_result_free(result); }
  };
  thread_local Holder holder;
  if (holder.result == nullptr && fns_result_new(&holder.result) != FNS_OK) throw std::bad_alloc();
  return holder.result;
}

// The library's strings are UTF-8 made printable, but a name it quotes may
// hold any byte: those come back as surrogates, as os.fsdecode gives them.
py::object text_or_none(const char *text) {
  if (text == nullptr) return py::none();
  PyObject *object = PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(std::char_traits<char>::length(text)),
                                          "surrogateescape");
  if (object == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(object);
}

// (status, text, description, mime type, encoding, unreadable, errno)
py::tuple answer(fns_status status, const fns_result *result) {
  if (status != FNS_OK && status != FNS_ERROR_FILE)
    return py::make_tuple(static_cast<int>(status), py::none(), py::none(), py::none(), py::none(), false, 0);
  return py::make_tuple(static_cast<int>(status), text_or_none(fns_result_text(result)),
                        text_or_none(fns_result_description(result)),
                        text_or_none(fns_result_mime_type(result)), text_or_none(fns_result_encoding(result)),
                        fns_result_unreadable(result) != 0, fns_result_errno(result));
}

// A held buffer view, released however the call ends.
struct BufferView {
  Py_buffer view{};
  explicit BufferView(const py::handle &object) {
    if (PyObject_GetBuffer(object.ptr(), &view, PyBUF_SIMPLE) != 0) throw py::error_already_set();
  }
  ~BufferView() { PyBuffer_Release(&view); }
  BufferView(const BufferView &) = delete;
  BufferView &operator=(const BufferView &) = delete;
};

const char *c_name(const std::optional<std::string> &name) { return name ? name->c_str() : nullptr; }

class Classifier {
 public:
  Classifier(int database, const std::optional<std::string> &path, unsigned flags, int bytes) {
    fns_options options;
    fns_options_init(&options);
    options.database = static_cast<fns_database>(database);
    options.path = c_name(path);
    options.flags = flags;
    options.bytes = bytes;
    char *message = nullptr;
    fns_status status;
    {
      py::gil_scoped_release unlocked;
      status = fns_classifier_open(&options, &classifier_, &message);
    }
    if (status != FNS_OK) {
      std::string why = message != nullptr ? message : fns_status_message(status);
      fns_free(message);
      // (status, message): __init__.py raises the kind that fits.
      throw OpenFailed{static_cast<int>(status), why};
    }
  }
  ~Classifier() { fns_classifier_close(classifier_); }
  Classifier(const Classifier &) = delete;
  Classifier &operator=(const Classifier &) = delete;

  py::tuple path(const std::string &path) const {
    fns_result *result = thread_result();
    fns_status status;
    {
      py::gil_scoped_release unlocked;
      status = fns_classify_path(classifier_, path.c_str(), result);
    }
    return answer(status, result);
  }

  py::tuple descriptor(int fd, const std::optional<std::string> &name) const {
    fns_result *result = thread_result();
    fns_status status;
    {
      py::gil_scoped_release unlocked;
      status = fns_classify_descriptor(classifier_, fd, c_name(name), result);
    }
    return answer(status, result);
  }

  // The view keeps the object's memory in place (a bytearray cannot be
  // resized while it is held) while the lock is let go.
  py::tuple buffer(const py::object &data, const std::optional<std::string> &name) const {
    BufferView held(data);
    fns_result *result = thread_result();
    fns_status status;
    {
      py::gil_scoped_release unlocked;
      status = fns_classify_buffer(classifier_, held.view.buf, static_cast<size_t>(held.view.len), c_name(name),
                                   result);
    }
    return answer(status, result);
  }

  struct OpenFailed {
    int status;
    std::string message;
  };

 private:
  fns_classifier *classifier_ = nullptr;
};

}  // namespace

PYBIND11_MODULE(_native, m) {
  m.doc() = "The calls of libfns_classify; use the fns_classify package.";
  static py::exception<Classifier::OpenFailed> open_failed(m, "OpenFailed");
  py::register_exception_translator([](std::exception_ptr pointer) {
    try {
      if (pointer) std::rethrow_exception(pointer);
    } catch (const Classifier::OpenFailed &failure) {
      PyErr_SetObject(open_failed.ptr(), py::make_tuple(failure.status, failure.message).ptr());
    }
  });
  py::class_<Classifier>(m, "Classifier")
      .def(py::init<int, const std::optional<std::string> &, unsigned, int>())
      .def("path", &Classifier::path)
      .def("descriptor", &Classifier::descriptor)
      .def("buffer", &Classifier::buffer);
  m.def("status_message", [](int status) { return std::string(fns_status_message(static_cast<fns_status>(status))); });
#define FLAG(name) m.attr(#name) = static_cast<long>(name)
  FLAG(FNS_FOLLOW_LINKS);
  FLAG(FNS_UNCOMPRESS);
  FLAG(FNS_ENCODING);
  FLAG(FNS_MIME);
  FLAG(FNS_MIME_TYPE);
  FLAG(FNS_MIME_ENCODING);
  FLAG(FNS_OK);
  FLAG(FNS_ERROR_NO_MEMORY);
  FLAG(FNS_ERROR_ARGUMENT);
  FLAG(FNS_ERROR_DATABASE);
  FLAG(FNS_ERROR_FILE);
  FLAG(FNS_ERROR_INTERNAL);
  FLAG(FNS_DATABASE_BUILTIN);
  FLAG(FNS_DATABASE_FILE);
  FLAG(FNS_DATABASE_MIME_INFO_DIR);
  FLAG(FNS_DATABASE_SYSTEM_MIME_INFO);
#undef FLAG
}
