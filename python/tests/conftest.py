"""Fixtures: a folder of files of several kinds, and the command to compare with.

FNS_CLASSIFY_COMMAND names the fns-classify to compare answers with (default:
build/fns-classify of the tree).
"""

import gzip
import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

TREE = Path(__file__).resolve().parents[2]

PNG = (b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\x00\x00\x00\x10\x00\x00\x00\x20\x08\x06\x00\x00\x00"
       + b"\x00" * 64)


@pytest.fixture(scope="session")
def command():
    path = Path(os.environ.get("FNS_CLASSIFY_COMMAND", TREE / "build" / "fns-classify"))
    if not os.access(path, os.X_OK):
        pytest.fail(f"{path} is missing: build the tree, or set FNS_CLASSIFY_COMMAND")
    return str(path)


def run(command, *arguments, stdin=None) -> str:
    """The command's answer, its line's end taken off."""
    done = subprocess.run([command, *map(os.fsdecode, arguments)], stdin=stdin, capture_output=True,
                          check=False)
    return os.fsdecode(done.stdout).removesuffix("\n")


@pytest.fixture(scope="session")
def samples(tmp_path_factory):
    """name -> path: files of a handful of kinds, with names no pattern is
    likely to match, so that their content alone names them."""
    folder = tmp_path_factory.mktemp("samples")
    made = {
        "ascii": b"just some words\nand a second line\n",
        "utf8": "caf\u00e9 cr\u00e8me br\u00fbl\u00e9e\n".encode(),
        "crlf": b"one\r\ntwo\r\n",
        "empty": b"",
        "png": PNG,
        "gzip": gzip.compress(b"hello hello hello\n" * 20, mtime=0),
        "script": b"#!/bin/sh\necho hello\n",
        "binary": bytes(range(256)) * 4,
    }
    paths = {}
    for name, data in made.items():
        path = folder / f"sample_{name}"
        path.write_bytes(data)
        paths[name] = path
    paths["elf"] = folder / "sample_elf"
    shutil.copyfile(os.path.realpath(sys.executable), paths["elf"])
    paths["directory"] = folder / "sample_directory"
    paths["directory"].mkdir()
    paths["link"] = folder / "sample_link"
    paths["link"].symlink_to(paths["png"])
    paths["broken_link"] = folder / "sample_broken_link"
    paths["broken_link"].symlink_to(folder / "nothing here")
    paths["markdown"] = folder / "notes.md"
    paths["markdown"].write_bytes(b"# Notes\n\nSome *words*.\n")
    return paths
