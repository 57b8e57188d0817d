"""fns_classify: names the kind of a file as fns-classify does.

    >>> import fns_classify
    >>> fns_classify.from_file("/etc/passwd")
    'ASCII text'
    >>> fns_classify.from_buffer(b"\\x89PNG\\r\\n\\x1a\\n", mime=True)
    'image/png'

The module-level calls share one Classifier over the built-in database; a
Classifier of your own holds other options. Either may be used by any number
of threads at once: the interpreter's lock is let go while a file is read
and classified, and each thread classifies into a result of its own.
"""

from __future__ import annotations

import itertools
import os
import threading
from typing import Iterable, Iterator, List, NamedTuple, Optional, Union

from . import _native

__all__ = ["Classifier", "Result", "Error", "DatabaseError", "SYSTEM_MIME_INFO",
           "from_file", "from_buffer", "from_descriptor"]


Error = _native.Error
DatabaseError = _native.DatabaseError


# Classifier(mime_info=SYSTEM_MIME_INFO): the system's shared-mime-info.
SYSTEM_MIME_INFO = True


class Result(NamedTuple):
    """What classifying one file found."""

    text: str  # what fns-classify -b writes for it under the classifier's options
    description: str  # the kind: "ASCII text"
    mime_type: str  # "text/plain"
    encoding: Optional[str]  # "us-ascii"; None unless the classifier works it out
    unreadable: bool  # a broken link or a loop of links (fns-classify -E's error)


def _descriptor(fd) -> int:
    if not isinstance(fd, int) and hasattr(fd, "fileno"):
        fd = fd.fileno()
    if not isinstance(fd, int) or isinstance(fd, bool):
        raise TypeError(f"a file descriptor is an int or has fileno(): {fd!r}")
    if fd < 0 or fd > 0x7FFFFFFF:
        raise ValueError(f"not a file descriptor: {fd}")
    return fd


def _threads(threads) -> int:
    if not isinstance(threads, int) or isinstance(threads, bool):
        raise TypeError(f"threads is a whole number: {threads!r}")
    if threads < 1:
        raise ValueError(f"threads must be 1 or more: {threads}")
    return threads


# Paths a thread of map's classifies between two takings of the lock: enough
# that starting the threads costs little beside them (512 files are some
# 4 ms of work a thread).
_MAP_CHUNK = 512


def _chunks(native, source, threads):
    while True:
        some = list(itertools.islice(source, threads * _MAP_CHUNK))
        if not some:
            return
        yield from native.paths_text(some, threads)


def _bytes(data):
    return data.encode("utf-8", "surrogateescape") if isinstance(data, str) else data


class Classifier:
    """A types database and the options fns-classify takes.

    database: None for the built-in database, or the path of a TOML database
        or of a shared-mime-info XML file (fns-classify --db PATH).
    mime_info: SYSTEM_MIME_INFO (True) for the system's shared-mime-info, or
        the path of a directory of shared-mime-info package files, such as
        /usr/share/mime/packages. Not with database.
    mime: the text is the MIME type (--mime-type); with encoding, the type
        and charset (-i: "text/plain; charset=us-ascii").
    encoding: work out the charset of every file (Result.encoding); without
        mime, the text stays the description.
    follow_links: a symbolic link is classified as what it points to (-L).
    uncompress: also name what compressed data hold (-z).
    bytes: the window text is judged on (--bytes); 0 for the usual 65536.

    Raises DatabaseError when the database cannot be read, ValueError for
    options that do not go together.
    """

    def __init__(self, database: Union[str, bytes, os.PathLike, None] = None, *,
                 mime_info: Union[bool, str, bytes, os.PathLike] = False, mime: bool = False,
                 encoding: bool = False, follow_links: bool = False, uncompress: bool = False,
                 bytes: int = 0) -> None:
        if database is not None and mime_info is not False:
            raise ValueError("database and mime_info are two databases: give one")
        if not isinstance(bytes, int) or bytes < 0:
            raise ValueError(f"bytes must be a whole number of bytes, 0 or more: {bytes!r}")
        path = None
        if database is not None:
            kind, path = _native.FNS_DATABASE_FILE, database
        elif mime_info is True:
            kind = _native.FNS_DATABASE_SYSTEM_MIME_INFO
        elif mime_info is not False:
            kind, path = _native.FNS_DATABASE_MIME_INFO_DIR, mime_info
        else:
            kind = _native.FNS_DATABASE_BUILTIN
        flags = 0
        if mime and encoding:
            flags |= _native.FNS_MIME
        elif mime:
            flags |= _native.FNS_MIME_TYPE
        elif encoding:
            flags |= _native.FNS_ENCODING
        if follow_links:
            flags |= _native.FNS_FOLLOW_LINKS
        if uncompress:
            flags |= _native.FNS_UNCOMPRESS
        self._native = _native.Classifier(kind, path, flags, bytes)
        # The per-file call, straight into the extension: no Python frame
        # under the lock that threads calling it at once wait for. (Left
        # alone when a subclass gives a from_file of its own.)
        if type(self).from_file is Classifier.from_file:
            self.from_file = _native.path_reader(self._native, _TEXT)
        self.mime = mime
        self.encoding = encoding

    def classify_file(self, path: Union[str, bytes, os.PathLike]) -> Result:
        """Classifies the file at path ("-": standard input), as fns-classify
        PATH does. OSError (with errno and filename) when it cannot be read."""
        return Result(*self._native.path(path, _native.WHOLE))

    def classify_buffer(self, data, name: Union[str, bytes, os.PathLike, None] = None) -> Result:
        """Classifies bytes (any contiguous buffer; str as UTF-8) as a regular
        file called name (None: judged on its content alone)."""
        return Result(*self._native.buffer(_bytes(data), name, _native.WHOLE))

    def classify_descriptor(self, fd, name: Union[str, bytes, os.PathLike, None] = None) -> Result:
        """Classifies what is read from fd (an int, or an object with
        fileno()) from its offset on; fd stays open."""
        return Result(*self._native.descriptor(_descriptor(fd), name, _native.WHOLE))

    def from_file(self, path: Union[str, bytes, os.PathLike]) -> str:
        """What fns-classify -b writes for the file under these options."""
        return self._native.path(path, _TEXT)

    def from_files(self, paths: Iterable[Union[str, bytes, os.PathLike]], threads: int = 1) -> List[str]:
        """What fns-classify -b writes for each file, in order: for a file that
        cannot be read, the reason the command gives ("cannot open (No such
        file or directory)"), not an exception. The lock is let go once for
        them all, and with threads > 1 the files are shared out among that
        many threads of the library's (the calling one among them)."""
        return self._native.paths_text(paths, _threads(threads))

    def map(self, paths: Iterable[Union[str, bytes, os.PathLike]], threads: Optional[int] = None) -> Iterator[str]:
        """from_files over any number of paths, lazily: an iterator of their
        texts, in order, classified on threads of the library's (None: as
        many as the cores the process may run on), a chunk of paths at a
        time, so that memory stays the same however many there are."""
        count = len(os.sched_getaffinity(0)) if threads is None else _threads(threads)
        return _chunks(self._native, iter(paths), count)

    def from_buffer(self, data, name: Union[str, bytes, os.PathLike, None] = None) -> str:
        return self._native.buffer(_bytes(data), name, _TEXT)

    def from_descriptor(self, fd, name: Union[str, bytes, os.PathLike, None] = None) -> str:
        return self._native.descriptor(_descriptor(fd), name, _TEXT)


_TEXT = _native.TEXT
_MIME_TYPE = _native.MIME_TYPE
_default: Optional[Classifier] = None
_default_lock = threading.Lock()


# The shared Classifier's from_file, for its text and for its MIME type.
_readers = None


def _shared() -> Classifier:
    global _default, _readers
    if _default is None:
        with _default_lock:
            if _default is None:
                classifier = Classifier()
                _readers = (_native.path_reader(classifier._native, _TEXT),
                            _native.path_reader(classifier._native, _MIME_TYPE))
                _default = classifier
    return _default


def from_file(path: Union[str, bytes, os.PathLike], mime: bool = False) -> str:
    """The kind of the file at path (fns-classify -b), or with mime its MIME
    type (fns-classify --mime-type -b)."""
    if _readers is None:
        _shared()
    return _readers[1 if mime else 0](path)


def from_buffer(data, mime: bool = False) -> str:
    """The kind of bytes in memory, or with mime their MIME type."""
    return (_default or _shared())._native.buffer(_bytes(data), None, _MIME_TYPE if mime else _TEXT)


def from_descriptor(fd, mime: bool = False) -> str:
    """The kind of what is read from fd from its offset on, or with mime its
    MIME type."""
    return (_default or _shared())._native.descriptor(_descriptor(fd), None, _MIME_TYPE if mime else _TEXT)
