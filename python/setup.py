"""Builds fns_classify's extension against libfns_classify.

The library is built from this source tree with CMake (only its target, in
the build folder setuptools gives), unless FNS_CLASSIFY_BUILD names a CMake
build folder of the tree that already has it (scripts/test.sh passes its
own, so that the suite does not build the library twice).
FNS_CLASSIFY_BUILD_BASE moves setuptools' build folder (default: build/
here) and its egg-info out of the source tree, so that two installs can run
at once. Its shared object
is copied into the package and found beside the extension ($ORIGIN), so the
package needs nothing installed system-wide but the library's own
dependencies (libstdc++, libarchive).
"""

import os
import shutil
import subprocess
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build import build
from setuptools.command.build_ext import build_ext
from setuptools.command.egg_info import egg_info

HERE = Path(__file__).resolve().parent
TREE = HERE.parent
SONAME = "libfns_classify.so.1"


class BuildInGivenFolder(build):
    def initialize_options(self):
        super().initialize_options()
        base = os.environ.get("FNS_CLASSIFY_BUILD_BASE")
        if base:
            self.build_base = base


class EggInfoInGivenFolder(egg_info):
    def initialize_options(self):
        super().initialize_options()
        base = os.environ.get("FNS_CLASSIFY_BUILD_BASE")
        if base:
            os.makedirs(base, exist_ok=True)
            self.egg_base = base


class BuildWithLibrary(build_ext):
    def run(self):
        library_dir = self._build_library()
        for ext in self.extensions:
            ext.library_dirs.append(str(library_dir))
        super().run()
        # Beside the extension, in the build tree and, for an in-place build,
        # in the source package.
        for ext in self.extensions:
            target = Path(self.get_ext_fullpath(ext.name)).parent
            target.mkdir(parents=True, exist_ok=True)
            shutil.copy2(library_dir / SONAME, target / SONAME)

    def _build_library(self) -> Path:
        given = os.environ.get("FNS_CLASSIFY_BUILD")
        build = Path(given).resolve() if given else Path(self.build_temp).resolve() / "libfns_classify"
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(min(4, os.cpu_count() or 1))
        if not (build / "CMakeCache.txt").exists():
            subprocess.check_call(["cmake", "-S", str(TREE), "-B", str(build), "-G", "Ninja",
                                   "-DCMAKE_BUILD_TYPE=Release", "-DFNS_BUILD_TESTS=OFF"])
        subprocess.check_call(["cmake", "--build", str(build), "-j", jobs, "--target", "fns_classify"])
        if not (build / SONAME).exists():
            raise RuntimeError(f"{build / SONAME} was not built")
        return build


setup(
    ext_modules=[
        Extension(
            "fns_classify._native",
            sources=["src/fns_classify/_native.cpp"],
            depends=["src/fns_classify/lock_turns.h"],
            include_dirs=[str(TREE / "include")],
            libraries=["fns_classify"],
            runtime_library_dirs=["$ORIGIN"],
            language="c++",
            extra_compile_args=["-std=c++17", "-O2", "-fvisibility=hidden"],
        )
    ],
    cmdclass={"build": BuildInGivenFolder, "build_ext": BuildWithLibrary, "egg_info": EggInfoInGivenFolder},
)
