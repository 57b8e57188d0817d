"""The counting half of bench/accuracy.sh: draws the sample, runs both
programs on it and compares their MIME types, and their charsets on the
files file(1) calls text.

The sample: readable regular files (not followed through links) from each
of the places below, each drawn with its own share, so that the thousands of
man pages and library files do not crowd out /etc or /usr/bin. The same seed
on the same machine gives the same sample.

What counts as agreement, besides the same type:

  * the aliases of ALIASES, both sides mapped to one name;
  * C against C++ for headers (*.h and the like, or any file in an include
    folder, where the C++ library keeps headers without a suffix): the two
    languages share them, and file(1) guesses between them from a few words;
  * file(1) saying text/plain while fns-classify names a more specific kind
    of text (any type, with a text charset): knowing more is not a mistake;
  * on the corpus's cut copies (the first 10 bytes of a file), file(1)
    saying only application/octet-stream while fns-classify names a binary
    kind from the bytes alone: the same answer for the same bytes under a
    name that says nothing (a number, no suffix). Such a kind is named by a
    magic complete in the bytes there are; file(1) asks for more of the
    header than it tests. Counted apart as well, so both figures are seen.

Everything else is a disagreement, printed in groups of the same pair of
types, largest first, with examples. Files where file(1) is wrong, listed
with the evidence in bench/words_exceptions.tsv (a path and file's type), are
left out of the figures and counted apart.
"""

import argparse
import collections
import fnmatch
import os
import random
import shutil
import subprocess
import sys
import tempfile

# Places and how many files each gives to the sample (all of them when it
# has fewer). /usr/lib is large and of every kind, so it weighs most.
STRATA = [
    ("/usr/bin", 300),
    ("/usr/lib", 700),
    ("/usr/share/doc", 300),
    ("/usr/share/man", 300),
    ("/usr/share/icons", 200),
    ("/usr/share/mime", 200),
    ("/usr/share/locale", 200),
    ("/usr/include", 300),
    ("/etc", 250),
    ("/var/lib/dpkg", 250),
    ("source tree", 200),
]

# Types that name the same kind, mapped to one name on both sides.
ALIASES = {
    # Older and newer names of the same types.
    "application/x-gzip": "application/gzip",
    "audio/x-wav": "audio/vnd.wave",
    "audio/wav": "audio/vnd.wave",
    "image/x-ms-bmp": "image/bmp",
    "application/x-bzip": "application/x-bzip2",
}

HEADER_SUFFIXES = (".h", ".hh", ".hpp", ".hxx", ".h++", ".H")
C_TYPES = {"text/x-c", "text/x-c++"}
OCTET = "application/octet-stream"


def readable_files(top, skip_dirs=()):
    """Every readable regular file under top, links not followed, sorted."""
    found = []
    for folder, dirs, files in os.walk(top, followlinks=False):
        dirs[:] = sorted(d for d in dirs if os.path.join(folder, d) not in skip_dirs)
        for name in files:
            path = os.path.join(folder, name)
            try:
                st = os.lstat(path)
            except OSError:
                continue
            if os.path.stat.S_ISREG(st.st_mode) and os.access(path, os.R_OK):
                found.append(path)
    return sorted(found)


def source_files(source):
    """The files git tracks in the source tree, or the tree without build folders."""
    try:
        out = subprocess.run(["git", "-C", source, "ls-files", "-z"], capture_output=True, check=True).stdout
        names = [os.path.join(source, os.fsdecode(n)) for n in out.split(b"\0") if n]
        return sorted(p for p in names if os.path.isfile(p) and not os.path.islink(p))
    except (OSError, subprocess.CalledProcessError):
        skip = {os.path.join(source, d) for d in os.listdir(source) if d.startswith("build") or d == ".git"}
        return readable_files(source, skip)


def usable(path):
    # One name a line for both programs: no control bytes in names.
    return not any(ord(c) < 32 or ord(c) == 127 for c in path)


def draw_sample(seed, source, scale=1.0):
    rng = random.Random(seed)
    sample, seen, shares = [], set(), []
    for top, share in STRATA:
        share = max(1, round(share * scale))
        files = source_files(source) if top == "source tree" else readable_files(top)
        files = [f for f in files if usable(f) and f not in seen]
        picked = files if len(files) <= share else rng.sample(files, share)
        picked.sort()
        seen.update(picked)
        sample.extend((top, f) for f in picked)
        shares.append((top, len(picked), len(files)))
    return sample, shares


def corpus_sample(corpus):
    """Every file of bench/corpus.sh's corpus, its groups (orig, cut, nosuffix,
    misnamed) standing for the places."""
    paths = [p for p in open(os.path.join(corpus, "list")).read().splitlines() if p]
    sample = [(os.path.relpath(p, corpus).split(os.sep)[0], p) for p in paths]
    counts = collections.Counter(group for group, _ in sample)
    return sample, [(group, n, n) for group, n in sorted(counts.items())]


def run_lines(command, paths):
    """Runs command -f LIST and returns one answer per path."""
    data = "".join(p + "\n" for p in paths).encode()
    out = subprocess.run(command + ["-f", "-"], input=data, capture_output=True, check=True).stdout
    lines = out.decode(errors="replace").splitlines()
    if len(lines) != len(paths):
        sys.exit(f"bench/accuracy.py: {command[0]} gave {len(lines)} lines for {len(paths)} files")
    return [line.strip() for line in lines]


def by_bytes_alone(classify, paths):
    """fns-classify --mime-type on a copy of each file named by a number: what
    the bytes say without the name's help."""
    work = tempfile.mkdtemp(prefix="fns-accuracy-")
    try:
        copies = []
        for i, path in enumerate(paths):
            copy = os.path.join(work, str(i))
            shutil.copyfile(path, copy)
            copies.append(copy)
        return dict(zip(paths, run_lines(classify + ["-b", "--mime-type"], copies))) if copies else {}
    finally:
        shutil.rmtree(work, ignore_errors=True)


def complete_magic(group, path, ours, charset, theirs, bare):
    """A cut copy named by a magic its bytes hold whole, where file(1) says only data."""
    return (group == "cut" and theirs == OCTET and ours != OCTET and charset == "binary"
            and bare.get(path) == ours)


def run_file(paths, option="--mime-type"):
    """file -b --mime-type (or another option) on the list, in as many pieces as there are cores."""
    pieces = max(1, min(os.cpu_count() or 1, 8))
    size = (len(paths) + pieces - 1) // pieces
    chunks = [paths[i:i + size] for i in range(0, len(paths), size)]
    procs = []
    for chunk in chunks:
        data = "".join(p + "\n" for p in chunk).encode()
        proc = subprocess.Popen(["file", "-b", option, "-f", "-"], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE)
        procs.append((proc, data, len(chunk)))
    answers = []
    for proc, data, count in procs:
        out, _ = proc.communicate(data)
        lines = out.decode(errors="replace").splitlines()
        if len(lines) != count:
            sys.exit(f"bench/accuracy.py: file gave {len(lines)} lines for {count} files")
        answers.extend(line.strip() for line in lines)
    return answers


def read_exceptions(path):
    """(path glob, file's MIME glob) of each reviewed case where file is wrong."""
    cases = []
    if path and os.path.exists(path):
        for line in open(path, encoding="utf-8"):
            parts = line.rstrip("\n").split("\t")
            if len(parts) == 4 and not line.startswith("#"):
                cases.append((parts[0], parts[2]))
    return cases


def excepted(cases, path, theirs):
    return any(fnmatch.fnmatchcase(path, p) and fnmatch.fnmatchcase(theirs, m) for p, m in cases)


def agrees(path, ours, charset, theirs):
    a, b = ALIASES.get(ours, ours), ALIASES.get(theirs, theirs)
    if a == b:
        return True
    if (path.endswith(HEADER_SUFFIXES) or "/include/" in path) and a in C_TYPES and b in C_TYPES:
        return True
    return b == "text/plain" and charset not in ("binary", "")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--classify", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--seed", type=int, default=10)
    parser.add_argument("--top", type=int, default=25)
    parser.add_argument("--details")
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--db")
    parser.add_argument("--exceptions", help="reviewed cases where file is wrong, left out of the figures")
    parser.add_argument("--corpus", help="compare on the files of this corpus (bench/corpus.sh) instead")
    args = parser.parse_args()

    if args.corpus:
        sample, shares = corpus_sample(args.corpus)
    else:
        sample, shares = draw_sample(args.seed, args.source, args.scale)
    paths = [p for _, p in sample]
    classify = [args.classify] + (["--db", args.db] if args.db else [])
    types = run_lines(classify + ["-b", "--mime-type"], paths)
    charsets = run_lines(classify + ["-b", "--mime-encoding"], paths)
    theirs = run_file(paths)
    their_charsets = run_file(paths, "--mime-encoding")

    cases = read_exceptions(args.exceptions)
    kept = [i for i, (p, t) in enumerate(zip(paths, theirs)) if not excepted(cases, p, t)]
    left_out = len(paths) - len(kept)
    sample = [sample[i] for i in kept]
    paths = [paths[i] for i in kept]
    types, charsets, theirs = [types[i] for i in kept], [charsets[i] for i in kept], [theirs[i] for i in kept]
    their_charsets = [their_charsets[i] for i in kept]
    total = len(paths)
    bare = by_bytes_alone(classify, [p for (top, p) in sample if top == "cut"]) if args.corpus else {}
    agreed = 0
    octet = 0
    by_magic = 0
    groups = collections.defaultdict(list)
    by_stratum = collections.defaultdict(lambda: [0, 0])
    for (top, path), ours, charset, other in zip(sample, types, charsets, theirs):
        ok = agrees(path, ours, charset, other)
        if not ok and complete_magic(top, path, ours, charset, other, bare):
            ok = True
            by_magic += 1
        by_stratum[top][0] += 1
        if ok:
            agreed += 1
            by_stratum[top][1] += 1
        else:
            groups[(other, ours)].append(path)
        if ours == OCTET and other != OCTET:
            octet += 1

    if args.details:
        with open(args.details, "w") as out:
            for (top, path), ours, charset, other in zip(sample, types, charsets, theirs):
                mark = ("=" if agrees(path, ours, charset, other)
                        else "m" if complete_magic(top, path, ours, charset, other, bare) else "!")
                out.write(f"{mark}\t{other}\t{ours}\t{charset}\t{path}\n")

    print(f"corpus: {total} files, {args.corpus}" if args.corpus else f"sample: {total} files, seed {args.seed}",
          f"({left_out} more left out through the exceptions)" if left_out else "")
    for top, picked, available in shares:
        right = by_stratum[top][1]
        kept_here = by_stratum[top][0]
        share = 100.0 * right / kept_here if kept_here else 0.0
        print(f"  {top:<20} {picked:>5} of {available:>6}   agreement {share:5.1f}% of {kept_here}")
    print()
    print(f"agreement with file --mime-type:             {100.0 * agreed / total:6.2f}%  ({agreed} of {total})")
    if by_magic:
        print(f"  of which cut copies named by a complete magic where file says data: {by_magic}")
    print(f"application/octet-stream where file names a kind: {100.0 * octet / total:6.2f}%  ({octet} of {total})")
    # The charset, on the files file(1) calls text.
    text = [(ours, other) for ours, other in zip(charsets, their_charsets) if other != "binary"]
    same = sum(1 for ours, other in text if ours == other)
    if text:
        print(f"--mime-encoding as file's, on its text files:  {100.0 * same / len(text):6.2f}%  ({same} of {len(text)})")
    print()
    print(f"largest groups of disagreement (file -> fns-classify), {len(groups)} in all:")
    ranked = sorted(groups.items(), key=lambda item: (-len(item[1]), item[0]))
    for (other, ours), files in ranked[:args.top]:
        print(f"  {len(files):>5}  {other} -> {ours}   e.g. {files[0]}")


if __name__ == "__main__":
    main()
