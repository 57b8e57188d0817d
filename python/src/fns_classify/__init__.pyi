import os
from typing import Iterable, Iterator, List, NamedTuple, Optional, Union

from typing import Protocol

_Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
_Data = Union[bytes, bytearray, memoryview, str]

class _HasFileno(Protocol):
    def fileno(self) -> int: ...

_Descriptor = Union[int, _HasFileno]

class Error(Exception): ...
class DatabaseError(Error): ...

SYSTEM_MIME_INFO: bool

class Result(NamedTuple):
    text: str
    description: str
    mime_type: str
    encoding: Optional[str]
    unreadable: bool

class Classifier:
    mime: bool
    encoding: bool
    def __init__(
        self,
        database: Optional[_Path] = ...,
        *,
        mime_info: Union[bool, _Path] = ...,
        mime: bool = ...,
        encoding: bool = ...,
        follow_links: bool = ...,
        uncompress: bool = ...,
        bytes: int = ...,
    ) -> None: ...
    def classify_file(self, path: _Path) -> Result: ...
    def classify_buffer(self, data: _Data, name: Optional[_Path] = ...) -> Result: ...
    def classify_descriptor(self, fd: _Descriptor, name: Optional[_Path] = ...) -> Result: ...
    def from_file(self, path: _Path) -> str: ...
    def from_files(self, paths: Iterable[_Path], threads: int = ...) -> List[str]: ...
    def map(self, paths: Iterable[_Path], threads: Optional[int] = ...) -> Iterator[str]: ...
    def from_buffer(self, data: _Data, name: Optional[_Path] = ...) -> str: ...
    def from_descriptor(self, fd: _Descriptor, name: Optional[_Path] = ...) -> str: ...

def from_file(path: _Path, mime: bool = ...) -> str: ...
def from_buffer(data: _Data, mime: bool = ...) -> str: ...
def from_descriptor(fd: _Descriptor, mime: bool = ...) -> str: ...
