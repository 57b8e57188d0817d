"""The counting half of bench/elf_agreement.sh: the ELF files of
bench/accuracy.py's sample and files built for the purpose, each line of
fns-classify -b compared with file -b's."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import accuracy  # noqa: E402

PROGRAM = "#include <stdio.h>\nint main(void) { puts(\"hi\"); return 0; }\n"
# For targets without a C library to link: an entry point of its own.
BARE = "int start(void) { for (;;) ; }\n"

# (file name, compiler, arguments): each built from PROGRAM, or from BARE
# when the arguments say -nostdlib or -c.
BUILDS = [
    ("pie", "gcc", ["-pie", "-fPIE"]),
    ("no-pie", "gcc", ["-no-pie", "-fno-pie"]),
    ("static", "gcc", ["-static"]),
    ("static-pie", "gcc", ["-static-pie"]),
    ("debug", "gcc", ["-g"]),
    ("library.so", "gcc", ["-shared", "-fPIC"]),
    ("object.o", "gcc", ["-c"]),
    ("debug-object.o", "gcc", ["-c", "-g"]),
    ("x86-32", "gcc", ["-m32"]),
    ("mips-pie", "mips-linux-gnu-gcc", ["-pie", "-fPIE"]),
    ("mips-static", "mips-linux-gnu-gcc", ["-static"]),
    ("mips-debug", "mips-linux-gnu-gcc", ["-g"]),
    ("mips.so", "mips-linux-gnu-gcc", ["-shared", "-fPIC"]),
    ("mips.o", "mips-linux-gnu-gcc", ["-c"]),
    ("mipsel", "mips-linux-gnu-gcc", ["-EL", "-nostdlib", "-static", "-Wl,-e,start"]),
    ("mipsel.so", "mips-linux-gnu-gcc", ["-EL", "-nostdlib", "-shared", "-fPIC"]),
    ("mips64", "mips-linux-gnu-gcc", ["-mabi=64", "-nostdlib", "-static", "-Wl,-e,start"]),
    ("mips64.o", "mips-linux-gnu-gcc", ["-mabi=64", "-c"]),
    ("mips64el.so", "mips-linux-gnu-gcc", ["-mabi=64", "-EL", "-nostdlib", "-shared", "-fPIC"]),
    ("mipsn32", "mips-linux-gnu-gcc", ["-mabi=n32", "-nostdlib", "-static", "-Wl,-e,start"]),
]
# Stripped copies of these.
STRIPPED = ["pie", "static", "static-pie", "debug", "library.so", "mips-pie", "mips-static"]


def build_files(folder):
    """Builds what the compilers here can build; returns the paths and the names left out."""
    built, skipped = [], []
    for name, compiler, args in BUILDS:
        if shutil.which(compiler) is None:
            skipped.append(f"{name} (no {compiler})")
            continue
        bare = "-nostdlib" in args or "-c" in args
        source = os.path.join(folder, "bare.c" if bare else "program.c")
        with open(source, "w") as out:
            out.write(BARE if bare else PROGRAM)
        target = os.path.join(folder, name)
        result = subprocess.run([compiler, *args, "-o", target, source], capture_output=True)
        if result.returncode == 0:
            built.append(target)
        else:
            skipped.append(f"{name} ({compiler} {' '.join(args)} failed)")
    for name in STRIPPED:
        path = os.path.join(folder, name)
        if path not in built:
            continue
        strip = "mips-linux-gnu-strip" if name.startswith("mips") else "strip"
        if shutil.which(strip) is None:
            continue
        copy = path + ".stripped"
        shutil.copy(path, copy)
        if subprocess.run([strip, copy], capture_output=True).returncode == 0:
            built.append(copy)
    return built, skipped


def is_elf(path):
    try:
        with open(path, "rb") as f:
            return f.read(4) == b"\x7fELF"
    except OSError:
        return False


def lines_of(command, paths):
    data = "".join(p + "\n" for p in paths).encode()
    out = subprocess.run(command + ["-f", "-"], input=data, capture_output=True, check=True).stdout
    lines = out.decode(errors="replace").splitlines()
    if len(lines) != len(paths):
        sys.exit(f"bench/elf_agreement.py: {command[0]} gave {len(lines)} lines for {len(paths)} files")
    return [line.rstrip() for line in lines]


def compare(title, paths, classify, top):
    if not paths:
        print(f"{title}: no files")
        return 0, 0
    ours = lines_of([classify, "-b"], paths)
    theirs = lines_of(["file", "-b"], paths)
    differ = [(p, a, b) for p, a, b in zip(paths, ours, theirs) if a != b]
    same = len(paths) - len(differ)
    print(f"{title}: {same} of {len(paths)} identical ({100.0 * same / len(paths):.2f}%)")
    for path, a, b in differ[:top]:
        print(f"  {path}\n    file:         {b}\n    fns-classify: {a}")
    return same, len(paths)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--classify", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--seed", type=int, default=10)
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--top", type=int, default=20)
    args = parser.parse_args()

    sample, _ = accuracy.draw_sample(args.seed, args.source, args.scale)
    elf = [p for _, p in sample if is_elf(p)]
    with tempfile.TemporaryDirectory() as folder:
        built, skipped = build_files(folder)
        a = compare(f"ELF files of the sample (seed {args.seed}, {len(sample)} files)", elf, args.classify, args.top)
        b = compare("ELF files built for the purpose", built, args.classify, args.top)
    for name in skipped:
        print(f"  not built: {name}")
    same, total = a[0] + b[0], a[1] + b[1]
    if total:
        share = 100.0 * same / total
        print(f"\nin all: {same} of {total} identical ({share:.2f}%); goal 95%: {'met' if share >= 95 else 'MISSED'}")


if __name__ == "__main__":
    main()
