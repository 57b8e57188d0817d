// fns_classify._native: the calls of libfns_classify for the Python package.
// Each call converts its arguments, lets the interpreter's lock go while the
// library reads the database or the file, and turns a status into the
// exception that says what failed. The work kept under the lock is small,
// so that threads classifying at once spend most of their time without it.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <fns_classify.h>

#include "lock_turns.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>
#include <thread>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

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

// The package's own exceptions, made once when the module is loaded and
// kept for the life of the process.
PyObject *error_class = nullptr;
PyObject *database_error_class = nullptr;

// Sets the exception a status means: OSError (with errno and the file's
// name) for a file that cannot be read, ValueError, MemoryError,
// DatabaseError, Error.
void set_status_error(fns_status status, const char *message, const fns_result *result, PyObject *filename) {
  switch (status) {
    case FNS_ERROR_FILE: {
      int error = result != nullptr ? fns_result_errno(result) : 0;
      if (error != 0) {
        errno = error;
        PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, filename == Py_None ? nullptr : filename);
      } else {
        PyErr_SetString(PyExc_OSError, fns_result_description(result));
      }
      return;
    }
    case FNS_ERROR_NO_MEMORY:
      PyErr_SetString(PyExc_MemoryError, message);
      return;
    case FNS_ERROR_ARGUMENT:
      PyErr_SetString(PyExc_ValueError, message);
      return;
    case FNS_ERROR_DATABASE:
      PyErr_SetString(database_error_class, message);
      return;
    default:
      PyErr_SetString(error_class, message);
      return;
  }
}

[[noreturn]] void raise_status(fns_status status, const std::string &message, const fns_result *result,
                               const py::handle &filename) {
  set_status_error(status, message.c_str(), result, filename.ptr());
  throw py::error_already_set();
}

// What a call gives back: the whole answer, or only the text or MIME type
// (the module-level calls' and from_*'s, with nothing else built).
enum What { WHOLE = 0, TEXT = 1, MIME_TYPE = 2 };

py::object answer(fns_status status, const fns_result *result, int what, const py::handle &filename) {
  if (status != FNS_OK) raise_status(status, fns_status_message(status), result, filename);
  if (what == TEXT) return text_or_none(fns_result_text(result));
  if (what == MIME_TYPE) return text_or_none(fns_result_mime_type(result));
  return py::make_tuple(text_or_none(fns_result_text(result)), text_or_none(fns_result_description(result)),
                        text_or_none(fns_result_mime_type(result)), text_or_none(fns_result_encoding(result)),
                        fns_result_unreadable(result) != 0);
}

// A str, bytes or os.PathLike as the bytes the system takes (ValueError
// for a NUL inside, TypeError for anything else).
py::bytes fs_name(const py::handle &name) {
  PyObject *converted = nullptr;
  if (PyUnicode_FSConverter(name.ptr(), &converted) == 0) throw py::error_already_set();
  return py::reinterpret_steal<py::bytes>(converted);
}

// A name or None: the held bytes and the pointer to hand the library.
struct OptionalName {
  py::object held;
  const char *pointer = nullptr;
  explicit OptionalName(const py::handle &name) {
    if (name.is_none()) return;
    held = fs_name(name);
    pointer = PyBytes_AS_STRING(held.ptr());
  }
};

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

// Classifies paths[i] into texts[i] for every i, on `threads` threads
// that take the next few paths in turn; the first status that is neither
// an answer nor an unreadable file ends the work and is kept in failure.
// Runs without the interpreter's lock. A thread that cannot be started
// leaves its share to the others.
template <typename Classify>
void share_out(size_t count, int threads, std::atomic<int> &failure, const Classify &classify) {
  constexpr size_t step = 16;  // paths a thread takes at once: few, so that the shares even out
  std::atomic<size_t> next{0};
  auto work = [&]() {
    for (;;) {
      const size_t first = next.fetch_add(step, std::memory_order_relaxed);
      if (first >= count || failure.load(std::memory_order_relaxed) != FNS_OK) return;
      for (size_t i = first; i < count && i < first + step; ++i) {
        const fns_status status = classify(i);
        if (status != FNS_OK) {
          int none = FNS_OK;
          failure.compare_exchange_strong(none, status);
          return;
        }
      }
    }
  };
  const size_t wanted = std::min<size_t>(static_cast<size_t>(threads), (count + step - 1) / step);
  std::vector<std::thread> helpers;
  helpers.reserve(wanted);
  for (size_t i = 1; i < wanted; ++i) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error &) {
      break;
    }
  }
  work();
  for (std::thread &helper : helpers) helper.join();
}

void classify_in_parallel(const fns_classifier *classifier, const std::vector<const char *> &paths,
                          std::vector<std::string> &texts, std::atomic<int> &failure, int threads) {
  share_out(paths.size(), threads, failure, [&](size_t i) {
    fns_result *result = nullptr;
    try {
      result = thread_result();
    } catch (const std::bad_alloc &) {
      return FNS_ERROR_NO_MEMORY;
    }
    const fns_status status = fns_classify_path(classifier, paths[i], result);
    if (status != FNS_OK && status != FNS_ERROR_FILE) return status;
    try {
      texts[i] = fns_result_text(result);
    } catch (const std::bad_alloc &) {
      return FNS_ERROR_NO_MEMORY;
    }
    return FNS_OK;
  });
}

class Classifier {
 public:
  Classifier(int database, const py::object &path, unsigned flags, int bytes) {
    OptionalName database_path(path);
    fns_options options;
    fns_options_init(&options);
    options.database = static_cast<fns_database>(database);
    options.path = database_path.pointer;
    options.flags = flags;
    options.bytes = bytes;
    char *message = nullptr;
    fns_status status;
    {
      lock_turns::Unlocked unlocked;
      status = fns_classifier_open(&options, &classifier_, &message);
    }
    if (status != FNS_OK) {
      std::string why = message != nullptr ? message : fns_status_message(status);
      fns_free(message);
      raise_status(status, why, nullptr, py::none());
    }
  }
  ~Classifier() { fns_classifier_close(classifier_); }
  Classifier(const Classifier &) = delete;
  Classifier &operator=(const Classifier &) = delete;

  py::object path(const py::object &path, int what) const {
    py::bytes name = fs_name(path);
    const char *c_path = PyBytes_AS_STRING(name.ptr());
    fns_result *result = thread_result();
    fns_status status;
    {
      lock_turns::Unlocked unlocked;
      status = fns_classify_path(classifier_, c_path, result);
    }
    return answer(status, result, what, path);
  }

  py::object descriptor(int fd, const py::object &name, int what) const {
    if (fd < 0) throw py::value_error("not a file descriptor: " + std::to_string(fd));
    OptionalName held(name);
    fns_result *result = thread_result();
    fns_status status;
    {
      lock_turns::Unlocked unlocked;
      status = fns_classify_descriptor(classifier_, fd, held.pointer, result);
    }
    return answer(status, result, what, name);
  }

  // Many paths under one release of the lock, on `threads` threads (the
  // caller's and threads - 1 started for the call), each taking the next
  // few paths: threads that each classify one file a call take the lock
  // back once a call, these once a batch. An unreadable file's text is the
  // command's reason ("cannot open (...)").
  py::list paths_text(const py::iterable &paths, int threads) const {
    if (threads < 1) throw py::value_error("threads must be 1 or more: " + std::to_string(threads));
    std::vector<py::bytes> names;
    for (const py::handle &path : paths) names.push_back(fs_name(path));
    std::vector<const char *> c_paths;
    c_paths.reserve(names.size());
    for (const py::bytes &name : names) c_paths.push_back(PyBytes_AS_STRING(name.ptr()));
    std::vector<std::string> texts(names.size());
    std::atomic<int> failure{FNS_OK};
    {
      lock_turns::Unlocked unlocked;
      classify_in_parallel(classifier_, c_paths, texts, failure, threads);
    }
    if (failure != FNS_OK) {
      const auto status = static_cast<fns_status>(failure.load());
      raise_status(status, fns_status_message(status), nullptr, py::none());
    }
    py::list answers(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) answers[i] = text_or_none(texts[i].c_str());
    return answers;
  }

  // The view keeps the object's memory in place (a bytearray cannot be
  // resized while it is held) while the lock is let go.
  py::object buffer(const py::object &data, const py::object &name, int what) const {
    BufferView view(data);
    OptionalName held(name);
    fns_result *result = thread_result();
    fns_status status;
    {
      lock_turns::Unlocked unlocked;
      status = fns_classify_buffer(classifier_, view.view.buf, static_cast<size_t>(view.view.len), held.pointer,
                                   result);
    }
    return answer(status, result, what, name);
  }

 const fns_classifier *handle() const { return classifier_; }

 private:
  fns_classifier *classifier_ = nullptr;
};

// The per-file call threads make most, on the interpreter's own calling
// convention: pybind11's argument conversion and dispatch cost more than a
// microsecond a call, all of it under the lock that the other threads are
// waiting for. A reader is a builtin function whose self is a capsule
// holding the classifier (and a reference to its owner, so it outlives
// neither) and which answer it gives.
struct Reader {
  const fns_classifier *classifier;
  int what;
  PyObject *owner;
};

constexpr const char *reader_capsule = "fns_classify._native.reader";

// The file system's names are UTF-8 with surrogateescape (as on any Linux
// locale since Python 3.7): a str's cached UTF-8 is then the name's bytes,
// and no bytes object need be made for it.
bool names_are_utf8 = false;

PyObject *read_path(PyObject *self, PyObject *const *args, Py_ssize_t count) {
  if (count != 1) {
    PyErr_Format(PyExc_TypeError, "from_file() takes one path (%zd given)", count);
    return nullptr;
  }
  auto *reader = static_cast<Reader *>(PyCapsule_GetPointer(self, reader_capsule));
  if (reader == nullptr) return nullptr;
  PyObject *path = args[0];
  const char *name = nullptr;
  PyObject *held = nullptr;  // the bytes the name was converted into, when it was
  if (names_are_utf8 && PyUnicode_CheckExact(path)) {
    Py_ssize_t size = 0;
    name = PyUnicode_AsUTF8AndSize(path, &size);
    // Surrogates or a NUL inside: the usual conversion says which.
    if (name == nullptr)
      PyErr_Clear();
    else if (std::memchr(name, 0, static_cast<size_t>(size)) != nullptr)
      name = nullptr;
  }
  if (name == nullptr) {
    if (PyUnicode_FSConverter(path, &held) == 0) return nullptr;
    name = PyBytes_AS_STRING(held);
  }
  fns_result *result = nullptr;
  try {
    result = thread_result();
  } catch (const std::bad_alloc &) {
    Py_XDECREF(held);
    return PyErr_NoMemory();
  }
  fns_status status;
  {
    lock_turns::Unlocked unlocked;
    status = fns_classify_path(reader->classifier, name, result);
  }
  Py_XDECREF(held);
  if (status != FNS_OK) {
    set_status_error(status, fns_status_message(status), result, path);
    return nullptr;
  }
  const char *text = reader->what == MIME_TYPE ? fns_result_mime_type(result) : fns_result_text(result);
  if (text == nullptr) Py_RETURN_NONE;
  return PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(std::strlen(text)), "surrogateescape");
}

PyMethodDef read_path_method = {"from_file", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(read_path)),
                                METH_FASTCALL, "What fns-classify -b writes for the file at path."};

void free_reader(PyObject *capsule) {
  auto *reader = static_cast<Reader *>(PyCapsule_GetPointer(capsule, reader_capsule));
  if (reader == nullptr) return;
  Py_XDECREF(reader->owner);
  delete reader;
}

// path_reader(classifier, what): the one-argument from_file for classifier.
py::object path_reader(const py::object &owner, int what) {
  const Classifier &classifier = owner.cast<const Classifier &>();
  if (what != TEXT && what != MIME_TYPE) throw py::value_error("a reader gives the text or the MIME type");
  auto *reader = new Reader{classifier.handle(), what, owner.ptr()};
  PyObject *capsule = PyCapsule_New(reader, reader_capsule, free_reader);
  if (capsule == nullptr) {
    delete reader;
    throw py::error_already_set();
  }
  Py_INCREF(owner.ptr());
  auto held = py::reinterpret_steal<py::object>(capsule);
  PyObject *function = PyCFunction_NewEx(&read_path_method, capsule, nullptr);
  if (function == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(function);
}

}  // namespace

PYBIND11_MODULE(_native, m) {
  m.doc() = "The calls of libfns_classify; use the fns_classify package.";
  error_class = PyErr_NewExceptionWithDoc("fns_classify.Error", "Something went wrong inside the library.",
                                          nullptr, nullptr);
  if (error_class == nullptr) throw py::error_already_set();
  database_error_class = PyErr_NewExceptionWithDoc(
      "fns_classify.DatabaseError",
      "The types database cannot be read, is malformed, or holds an entry the classifier refuses; "
      "the message says where and why.",
      error_class, nullptr);
  if (database_error_class == nullptr) throw py::error_already_set();
  m.attr("Error") = py::reinterpret_borrow<py::object>(error_class);
  m.attr("DatabaseError") = py::reinterpret_borrow<py::object>(database_error_class);
  py::class_<Classifier>(m, "Classifier")
      .def(py::init<int, const py::object &, unsigned, int>())
      .def("path", &Classifier::path)
      .def("descriptor", &Classifier::descriptor)
      .def("paths_text", &Classifier::paths_text)
      .def("buffer", &Classifier::buffer);
  m.def("path_reader", &path_reader);
  names_are_utf8 = py::module_::import("sys").attr("getfilesystemencoding")().cast<std::string>() == "utf-8" &&
                   py::module_::import("sys").attr("getfilesystemencodeerrors")().cast<std::string>() ==
                       "surrogateescape";
#define CONSTANT(name) m.attr(#name) = static_cast<long>(name)
  CONSTANT(FNS_FOLLOW_LINKS);
  CONSTANT(FNS_UNCOMPRESS);
  CONSTANT(FNS_ENCODING);
  CONSTANT(FNS_MIME);
  CONSTANT(FNS_MIME_TYPE);
  CONSTANT(FNS_DATABASE_BUILTIN);
  CONSTANT(FNS_DATABASE_FILE);
  CONSTANT(FNS_DATABASE_MIME_INFO_DIR);
  CONSTANT(FNS_DATABASE_SYSTEM_MIME_INFO);
  CONSTANT(WHOLE);
  CONSTANT(TEXT);
  CONSTANT(MIME_TYPE);
#undef CONSTANT
}
