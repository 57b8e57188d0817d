#!/usr/bin/env bash
# How often fns-classify --mime-info names a file as file(1) does: a sample
# of readable regular files of the machine, drawn with a fixed seed from the
# system's folders (the same share of each), run through
# `fns-classify --mime-info --mime-type` and `file --mime-type`. Types that
# the two databases spell differently for one kind are merged first (the
# table below). Prints the agreement, the share of files called
# application/octet-stream where file names a kind, and the most frequent
# disagreements. file is the point of comparison here only.
#
#   bench/mime_agreement.sh [BUILD_DIR]    (SAMPLE=N files, default 3000; SEED=N;
#                                           ARGS="..." other fns-classify options, e.g. none
#                                           for the built-in database: ARGS=" ")
set -euo pipefail
script=$(readlink -f "$0")
cd "$(dirname "$script")/.."
build=${1:-build}
classify=$build/fns-classify
[[ -x $classify ]] || { echo "bench/mime_agreement.sh: $classify is missing; build first" >&2; exit 2; }
command -v file >/dev/null || { echo "bench/mime_agreement.sh: file(1) is not installed" >&2; exit 2; }
sample=${SAMPLE:-3000}
seed=${SEED:-11}
read -r -a args <<<"${ARGS:---mime-info}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dirs=(/usr/bin /usr/lib /usr/share/doc /usr/share/man /usr/share/icons /usr/share/mime /usr/share/locale
      /usr/include /etc /var/lib/dpkg "$PWD")
per=$(((sample + ${#dirs[@]} - 1) / ${#dirs[@]}))
for d in "${dirs[@]}"; do
  [[ -d $d ]] || continue
  find "$d" -xdev -type f -readable ! -name $'*\n*' ! -path '*/.git/*' ! -path '*/build*/*' 2>/dev/null |
    sort | python3 -c "
import random, sys
names = sys.stdin.read().splitlines()
random.Random($seed).shuffle(names)
print('\n'.join(names[:$per]))" >>"$work/list"
done
sed -i '/^$/d' "$work/list"
"$classify" "${args[@]}" --mime-type -f "$work/list" >"$work/ours"
file --mime-type -f "$work/list" >"$work/theirs"

python3 - "$work/ours" "$work/theirs" <<'PY'
import collections, sys

# Types the two databases give one kind under different names, merged before
# comparing: (fns-classify with shared-mime-info, file).
ALIASES = {
    "text/x-csrc": "text/x-c",
    "text/x-c++src": "text/x-c++",
    "application/x-shellscript": "text/x-shellscript",
    "application/x-perl": "text/x-perl",
    "text/x-python3": "text/x-script.python",
    "text/x-python": "text/x-script.python",
    "application/xml": "text/xml",
    "application/x-python-bytecode": "application/x-bytecode.python",
    "application/x-troff-man": "text/troff",
    "application/x-yaml": "text/x-yaml",
    "application/toml": "text/x-toml",
    "application/x-php": "text/x-php",
    "application/x-deb": "application/vnd.debian.binary-package",
}
# file's names merged the same way: executables and libraries are one kind
# here (shared-mime-info has no type for position-independent executables).
THEIRS = {
    "application/x-pie-executable": "application/x-executable",
    "application/x-sharedlib": "application/x-executable",
}
SHARED = {"application/x-sharedlib": "application/x-executable",
          "application/x-pie-executable": "application/x-executable"}
# Headers: C against C++ counts as the same.
HEADERS = {"text/x-chdr", "text/x-c++hdr"}

def read(path):
    out = {}
    for line in open(path, encoding="utf-8", errors="replace"):
        name, _, kind = line.rstrip("\n").rpartition(": ")
        out[name] = kind.strip()
    return out

ours, theirs = read(sys.argv[1]), read(sys.argv[2])
same = octet = named = 0
wrong = collections.Counter()
for name, t in theirs.items():
    o = ours.get(name, "?")
    a, b = SHARED.get(ALIASES.get(o, o), ALIASES.get(o, o)), THEIRS.get(t, t)
    # A more specific kind of text where file says text/plain counts, and so
    # does C against C++ for headers.
    if a == b or (b == "text/plain" and a.startswith("text/")) or (o in HEADERS and b in ("text/x-c", "text/x-c++")):
        same += 1
    else:
        wrong[(o, t)] += 1
    if t != "application/octet-stream":
        named += 1
        if o == "application/octet-stream":
            octet += 1
n = len(theirs)
print(f"{n} files; agreement with file --mime-type: {same / n:.1%}")
print(f"application/octet-stream where file names a kind: {octet / max(named, 1):.1%} ({octet} files)")
print("most frequent disagreements (fns-classify, file, files):")
for (o, t), count in wrong.most_common(25):
    print(f"  {count:5d}  {o:40s} {t}")
PY
