"""The counting half of bench/words.sh: runs `fns-classify -b` and `file -b`
on the machine's sample (bench/accuracy.py draws it, one seed after another)
and on the corpus (bench/corpus.sh makes it), and compares their words.

A description is cut into fields at each comma that stands outside quotes
and brackets (`"a, b"`, `(x, y)`, `[sha1]` stay whole). For each file:

  * the line is identical;
  * the first field is identical;
  * file's fields are kept in order: each of file's fields is one of ours,
    in file's order, whatever we add between them.

Where file says only what text it is (`ASCII text`, `Unicode text, UTF-8
text`, ...), a more specific kind in front of the same words (`Vim script,
ASCII text`) is an addition, not a difference: the kind's fields are taken
off before comparing.

Files listed in the exceptions file (bench/words_exceptions.tsv: where file
is wrong, with the evidence) are left out of the figures and counted apart.
"""

import argparse
import collections
import fnmatch
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import accuracy  # noqa: E402  (the sample and the way both programs are run)

ENV = dict(os.environ, LC_ALL="C", TZ="UTC")

# Families, named from file's description (the point of comparison), first
# match wins: a file is in the family of what file says it is.
FAMILIES = [
    ("ELF", lambda d: d.startswith(("ELF ", "setuid ELF", "setgid ELF", "sticky ELF"))),
    ("PNG", lambda d: d.startswith("PNG image")),
    ("GIF", lambda d: d.startswith("GIF image")),
    ("JPEG", lambda d: d.startswith("JPEG image")),
    ("gzip", lambda d: d.startswith("gzip compressed")),
    ("zip", lambda d: d.startswith("Zip archive")),
    ("bzip2", lambda d: d.startswith("bzip2 compressed")),
    ("xz", lambda d: d.startswith("XZ compressed")),
    ("zstd", lambda d: d.startswith("Zstandard compressed")),
    ("byte-compiled Python", lambda d: d.startswith(("Byte-compiled Python", "python "))),
    ("scripts", lambda d: " script" in first_field(d) or "script text executable" in d),
    ("text encodings and terminators", lambda d: is_plain_text(d)),
    ("other text", lambda d: " text" in d),
    ("other", lambda d: True),
]

TEXT_WORDS = ("ASCII text", "Unicode text", "ISO-8859 text", "Non-ISO extended-ASCII text",
              "UTF-8 Unicode", "Little-endian UTF-16", "Big-endian UTF-16", "very short file")


def split_fields(line):
    """Fields at commas outside quotes and brackets, stripped."""
    fields, depth, quote, start = [], 0, None, 0
    for i, ch in enumerate(line):
        if quote:
            if ch == quote:
                quote = None
        elif ch in "\"'" and (i == 0 or not line[i - 1].isalnum()):
            quote = ch
        elif ch in "([{":
            depth += 1
        elif ch in ")]}":
            depth = max(0, depth - 1)
        elif ch == "," and depth == 0:
            fields.append(line[start:i].strip())
            start = i + 1
    fields.append(line[start:].strip())
    return [f for f in fields if f]


def first_field(line):
    fields = split_fields(line)
    return fields[0] if fields else ""


def is_plain_text(line):
    return first_field(line).startswith(TEXT_WORDS)


def family(theirs):
    for name, test in FAMILIES:
        if test(theirs):
            return name
    return "other"


def kept_in_order(theirs, ours):
    it = iter(ours)
    return all(any(f == g for g in it) for f in theirs)


def without_addition(theirs, ours):
    """Our fields with a kind in front of file's plain text words taken off."""
    if not is_plain_text(theirs):
        return ours
    head = first_field(theirs)
    fields = split_fields(ours)
    for i, f in enumerate(fields):
        if f == head:
            return ", ".join(fields[i:])
    return ours


def compare(theirs, ours):
    ours = without_addition(theirs, ours)
    tf, of = split_fields(theirs), split_fields(ours)
    return (theirs == ours, bool(tf) and bool(of) and tf[0] == of[0], kept_in_order(tf, of))


def read_exceptions(path):
    """(path glob, file's line glob, file's MIME glob, reason) for each case where file is wrong."""
    cases = []
    if not path or not os.path.exists(path):
        return cases
    for number, line in enumerate(open(path, encoding="utf-8"), 1):
        line = line.rstrip("\n")
        if not line or line.startswith("#"):
            continue
        parts = line.split("\t")
        if len(parts) != 4 or not all(parts):
            sys.exit(f"{path}:{number}: want PATH-GLOB<TAB>FILE'S-LINE-GLOB<TAB>FILE'S-MIME-GLOB<TAB>EVIDENCE")
        cases.append(tuple(parts))
    return cases


def excepted(cases, path, theirs):
    for pattern, line, _, _ in cases:
        if fnmatch.fnmatchcase(path, pattern) and fnmatch.fnmatchcase(theirs, line):
            return True
    return False


def run_lines(command, paths):
    data = "".join(p + "\n" for p in paths).encode()
    out = subprocess.run(command + ["-f", "-"], input=data, capture_output=True, check=True, env=ENV).stdout
    lines = out.decode(errors="replace").splitlines()
    if len(lines) != len(paths):
        sys.exit(f"bench/words.py: {command[0]} gave {len(lines)} lines for {len(paths)} files")
    return [line.strip() for line in lines]


def run_file(paths):
    """file -b on the list, in pieces run side by side."""
    pieces = max(1, min(os.cpu_count() or 1, 4))
    size = (len(paths) + pieces - 1) // pieces
    procs = []
    for i in range(0, len(paths), size):
        chunk = paths[i:i + size]
        proc = subprocess.Popen(["file", "-b", "-f", "-"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=ENV)
        procs.append((proc, "".join(p + "\n" for p in chunk).encode(), len(chunk)))
    answers = []
    for proc, data, count in procs:
        out, _ = proc.communicate(data)
        lines = out.decode(errors="replace").splitlines()
        if len(lines) != count:
            sys.exit(f"bench/words.py: file gave {len(lines)} lines for {count} files")
        answers.extend(line.strip() for line in lines)
    return answers


class Tally:
    def __init__(self):
        self.n = self.line = self.first = self.kept = 0

    def add(self, result):
        self.n += 1
        self.line += result[0]
        self.first += result[1]
        self.kept += result[2]

    def shares(self):
        n = max(self.n, 1)
        return (100.0 * self.line / n, 100.0 * self.first / n, 100.0 * self.kept / n)


def measure(paths, groups, ours, theirs, cases):
    overall, by_family, by_group = Tally(), collections.defaultdict(Tally), collections.defaultdict(Tally)
    left_out, rows = [], []
    for path, group, o, t in zip(paths, groups, ours, theirs):
        if excepted(cases, path, t):
            left_out.append(path)
            continue
        r = compare(t, o)
        overall.add(r)
        by_family[family(t)].add(r)
        by_group[group].add(r)
        rows.append((path, family(t), t, o, r))
    return overall, by_family, by_group, left_out, rows


def report(title, overall, by_family, by_group, left_out, rows, top):
    line, first, kept = overall.shares()
    print(f"{title}: {overall.n} files ({len(left_out)} more left out through the exceptions)")
    print(f"  lines identical {line:5.1f}%   first field identical {first:5.1f}%   file's fields kept {kept:5.1f}%")
    print(f"  {'family':<32} {'files':>5} {'lines':>7} {'first':>7} {'kept':>7}")
    for name, _ in FAMILIES:
        if name in by_family:
            t = by_family[name]
            print(f"  {name:<32} {t.n:>5} {t.shares()[0]:6.1f}% {t.shares()[1]:6.1f}% {t.shares()[2]:6.1f}%")
    if len(by_group) > 1:
        for name in sorted(by_group):
            t = by_group[name]
            print(f"  {'(' + name + ')':<32} {t.n:>5} {t.shares()[0]:6.1f}% {t.shares()[1]:6.1f}% {t.shares()[2]:6.1f}%")
    # Differences grouped by family and the first field on each side.
    diffs = collections.defaultdict(list)
    for path, fam, t, o, r in rows:
        if not r[0]:
            diffs[(fam, first_field(t), first_field(without_addition(t, o)))].append((path, t, o))
    print(f"  largest groups of lines not identical ({len(diffs)} groups):")
    for (fam, tf, of), items in sorted(diffs.items(), key=lambda kv: (-len(kv[1]), kv[0]))[:top]:
        path, t, o = items[0]
        print(f"    {len(items):>4}  [{fam}] {tf!r} -> {of!r}\n          e.g. {path}\n          file: {t}\n          ours: {o}")
    print()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--classify", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--seeds", default="1,2,3,4,5")
    parser.add_argument("--corpus")
    parser.add_argument("--exceptions")
    parser.add_argument("--top", type=int, default=15)
    parser.add_argument("--details")
    args = parser.parse_args()
    cases = read_exceptions(args.exceptions)
    classify = [args.classify, "-b"]
    details = open(args.details, "w") if args.details else None

    runs = []
    for seed in [int(s) for s in args.seeds.split(",") if s]:
        sample, _ = accuracy.draw_sample(seed, args.source)
        paths = [p for _, p in sample]
        ours, theirs = run_lines(classify, paths), run_file(paths)
        result = measure(paths, ["sample"] * len(paths), ours, theirs, cases)
        runs.append((seed, result))
        line, first, kept = result[0].shares()
        print(f"sample, seed {seed}: {result[0].n} files: lines {line:5.1f}%  first {first:5.1f}%  kept {kept:5.1f}%")
        if details:
            for path, fam, t, o, r in result[4]:
                details.write(f"sample{seed}\t{int(r[0])}{int(r[1])}{int(r[2])}\t{fam}\t{path}\t{t}\t{o}\n")
    if runs:
        # The seed whose lines agree least stands for the sample.
        seed, worst = min(runs, key=lambda item: item[1][0].shares()[0])
        print()
        report(f"machine's sample, seed {seed} (the lowest of seeds {args.seeds})", *worst, args.top)
    if args.corpus:
        paths = [p for p in open(os.path.join(args.corpus, "list")).read().splitlines() if p]
        groups = [os.path.relpath(p, args.corpus).split(os.sep)[0] for p in paths]
        ours, theirs = run_lines(classify, paths), run_file(paths)
        result = measure(paths, groups, ours, theirs, cases)
        report(f"corpus {args.corpus}", *result, args.top)
        if details:
            for path, fam, t, o, r in result[4]:
                details.write(f"corpus\t{int(r[0])}{int(r[1])}{int(r[2])}\t{fam}\t{path}\t{t}\t{o}\n")


if __name__ == "__main__":
    main()
