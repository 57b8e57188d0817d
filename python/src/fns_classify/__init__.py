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

import os
import threading
from typing import NamedTuple, Optional, Union

from . import _native

__all__ = ["Classifier", "Result", "Error", "DatabaseError", "SYSTEM_MIME_INFO",
           "from_file", "from_buffer", "from_descriptor"]


class Error(Exception):
    """Something went wrong inside the library."""


class DatabaseError(Error):
    """The types database cannot be read, is malformed, or holds an entry
    the classifier refuses; the message says where and why."""


# Classifier(mime_info=SYSTEM_MIME_INFO): the system's shared-mime-info.
SYSTEM_MIME_INFO = True


class Result(NamedTuple):
    """What classifying one file found."""

    text: str  # what fns-classify -b writes for it under the classifier's options
    description: str  # the kind: "ASCII text"
    mime_type: str  # "text/plain"
    encoding: Optional[str]  # "us-ascii"; None unless the classifier works it out
    unreadable: bool  # a broken link or a loop of links (fns-classify -E's error)


def _fs_name(value, what: str) -> bytes:
    encoded = os.fsencode(value)
    if b"\0" in encoded:
        raise ValueError(f"{what} holds a NUL byte: {value!r}")
    return encoded


def _raise_for(status: int, message: Optional[str] = None):
    message = message or _native.status_message(status)
    if status == _native.FNS_ERROR_NO_MEMORY:
        raise MemoryError(message)
    if status == _native.FNS_ERROR_ARGUMENT:
        raise ValueError(message)
    if status == _native.FNS_ERROR_DATABASE:
        raise DatabaseError(message)
    raise Error(message)


def _result(answer, filename) -> Result:
    status, text, description, mime_type, encoding, unreadable, error = answer
    if status == _native.FNS_OK:
        return Result(text, description, mime_type, encoding, unreadable)
    if status == _native.FNS_ERROR_FILE:
        # errno says what failed; the description is the command's reason.
        raise OSError(error, os.strerror(error) if error else description, filename)
    _raise_for(status)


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
            kind, path = _native.FNS_DATABASE_FILE, _fs_name(database, "database")
        elif mime_info is True:
            kind = _native.FNS_DATABASE_SYSTEM_MIME_INFO
        elif mime_info is not False:
            kind, path = _native.FNS_DATABASE_MIME_INFO_DIR, _fs_name(mime_info, "mime_info")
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
        try:
            self._native = _native.Classifier(kind, path, flags, bytes)
        except _native.OpenFailed as failure:
            status, message = failure.args
            opened = False
        else:
            opened = True
        if not opened:
            _raise_for(status, message)
        self.mime = mime
        self.encoding = encoding

    def classify_file(self, path: Union[str, bytes, os.PathLike]) -> Result:
        """Classifies the file at path ("-": standard input), as fns-classify
        PATH does. OSError (with errno and filename) when it cannot be read."""
        return _result(self._native.path(_fs_name(path, "path")), path)

    def classify_buffer(self, data, name: Union[str, bytes, os.PathLike, None] = None) -> Result:
        """Classifies bytes (any contiguous buffer; str as UTF-8) as a regular
        file called name (None: judged on its content alone)."""
        if isinstance(data, str):
            data = data.encode("utf-8", "surrogateescape")
        named = None if name is None else _fs_name(name, "name")
        return _result(self._native.buffer(data, named), name)

    def classify_descriptor(self, fd, name: Union[str, bytes, os.PathLike, None] = None) -> Result:
        """Classifies what is read from fd (an int, or an object with
        fileno()) from its offset on; fd stays open."""
        if not isinstance(fd, int) and hasattr(fd, "fileno"):
            fd = fd.fileno()
        if not isinstance(fd, int) or isinstance(fd, bool):
            raise TypeError(f"a file descriptor is an int or has fileno(): {fd!r}")
        if fd < 0 or fd > 0x7FFFFFFF:
            raise ValueError(f"not a file descriptor: {fd}")
        named = None if name is None else _fs_name(name, "name")
        return _result(self._native.descriptor(fd, named), name)

    def from_file(self, path: Union[str, bytes, os.PathLike]) -> str:
        """What fns-classify -b writes for the file under these options."""
        return self.classify_file(path).text

    def from_buffer(self, data, name: Union[str, bytes, os.PathLike, None] = None) -> str:
        return self.classify_buffer(data, name).text

    def from_descriptor(self, fd, name: Union[str, bytes, os.PathLike, None] = None) -> str:
        return self.classify_descriptor(fd, name).text


_default: Optional[Classifier] = None
_default_lock = threading.Lock()


def _shared() -> Classifier:
    global _default
    if _default is None:
        with _default_lock:
            if _default is None:
                _default = Classifier()
    return _default


def from_file(path: Union[str, bytes, os.PathLike], mime: bool = False) -> str:
    """The kind of the file at path (fns-classify -b), or with mime its MIME
    type (fns-classify --mime-type -b)."""
    result = _shared().classify_file(path)
    return result.mime_type if mime else result.text


def from_buffer(data, mime: bool = False) -> str:
    """The kind of bytes in memory, or with mime their MIME type."""
    result = _shared().classify_buffer(data)
    return result.mime_type if mime else result.text


def from_descriptor(fd, mime: bool = False) -> str:
    """The kind of what is read from fd from its offset on, or with mime its
    MIME type."""
    result = _shared().classify_descriptor(fd)
    return result.mime_type if mime else result.text
