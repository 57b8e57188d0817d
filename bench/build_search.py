#!/usr/bin/env python3
"""Searches for patterns that make build exceed its cost targets.

Each candidate is built once in a fresh bench_matcher process
(--build-file), pinned to a core, which prints build's time, peak resident
memory, block size and whether it refused the pattern. Two searches:
  shapes   hand-made shapes aimed at the loose terms of build's bounds
           (fns_match.h): sets whose readings differ on many bytes, stretched
           sets in groups, many alternatives off own places, text keys, deep
           nests just under the work budget; each at the given sizes.
  climb    a mutation search over short units (2-12 bytes of the alphabet
           below) repeated to the size, keeping the worst by peak and by time.
Targets: under 50 ms and 16 MB up to 64 KiB, under 1 s and 64 MB up to 1 MiB.
  bench/build_search.py BENCH_MATCHER shapes [SIZE...]
  bench/build_search.py BENCH_MATCHER climb SIZE ROUNDS [SEED [HEAD]]
(HEAD: 0 none, 1 and 2 two heads that start text keys, see HEADS)
"""
import os
import random
import subprocess
import sys
import tempfile

ALPHABET = "[]{},-*?!^abcdefghijklmnopqrstuvwxyz\x01"


def build_cost(binary, pattern, core="3"):
    """(ms, peak bytes, block bytes, refused) for one fresh build."""
    with tempfile.NamedTemporaryFile("wb", delete=False, prefix="build_search_") as f:
        f.write(pattern.encode("latin-1"))
        path = f.name
    try:
        out = subprocess.run(["taskset", "-c", core, binary, "--build-file", path],
                             capture_output=True, text=True, timeout=120).stdout.split()
    except subprocess.TimeoutExpired:
        return (120000.0, -1, 0, 1)
    finally:
        os.unlink(path)
    ms, kib, block, refused = out
    return (float(ms), int(kib) * 1024, int(block), int(refused))


def fill(unit, size, head="", tail=""):
    body = size - len(head) - len(tail)
    return head + (unit * (body // len(unit) + 1))[:max(body, 0)] + tail


def rising_bytes(start=0x5E):
    return [chr(b) for b in range(start, 256) if chr(b) not in "[]{}*?-,"]


def shapes(size):
    """(label, pattern) pairs of about `size` bytes."""
    r = rising_bytes(0x02)
    out = []
    # Readings that differ on many bytes: a range per set, ends rising.
    out.append(("range_ends_all_bytes", "".join("[\x01-%s-]" % r[k % len(r)] for k in range(size // 7))))
    out.append(("range_ends_falling", "".join("[\x01-%s-]" % r[-1 - k % len(r)] for k in range(size // 7))))
    # Many members, each a short range with varied ends.
    members = "".join("%s-%s" % (r[k], r[(k * 7 + 3) % len(r)]) for k in range(0, len(r) - 1))
    out.append(("many_ranges_set", fill("[" + members + "]", size)))
    out.append(("many_ranges_stretched", fill("[" + members + "-]", size)))
    # '-' placements: sets of dashes and ranges over ']'.
    out.append(("dash_runs", fill("[-a-]-]", size)))
    out.append(("dash_close_ranges", fill("[!-]-]a-]", size)))
    # Stretched sets inside groups.
    out.append(("stretched_in_group", fill("{[a-]x,y}", size)))
    out.append(("stretched_jump_group", fill("[a-]{x]y,z}", size)))
    out.append(("stretched_jump_rising", "".join("[\x01-%s-]{%s]," % (r[k % len(r)], r[k % len(r)]) for k in range(size // 12)) + "}" * 0))
    # Alternatives tried off own places.
    for n in (8, 64, 512):
        out.append(("jump_alts_%d" % n, fill("[a-]{x]" + "," * n + "}", size)))
        out.append(("jump_alts_sets_%d" % n, fill("[a-]{x]" + ",[b-]" * n + "}", size)))
    # Text keys: many equal alternatives after a jump.
    for n in (2, 16, 256):
        out.append(("equal_alts_%d" % n, "[a-]{x]y}{" + ",".join(["y" * ((size - 12) // n - 1)] * n) + "}"))
    # Nested stretched levels, depth chosen below the refusal.
    for d in (16, 64, 256, 1024, 4096):
        p = "{[\x01-]x-]" * d + "y-]" + "}" * d
        out.append(("nested_readings_d%d" % d, fill("a", size, head=p)))
    for d in (16, 64, 256, 1024):
        p = "{[a-]x," * d + "y" + "}" * d
        out.append(("nested_stretch_d%d" % d, fill("a", size, head=p)))
        p = "[a-]{x]" + "{a," * d + "b" + "}" * d
        out.append(("jump_nested_d%d" % d, fill("a", size, head=p)))
        p = "{" * d + "[a-]{x]" + "}" * d + "}"
        out.append(("jump_inside_deep_d%d" % d, fill("a", size, head=p)))
    # Stretched sets whose ']' ends differ, inside one group many times.
    out.append(("group_of_rising", fill("{" + "".join("[\x01-%s-]" % c for c in r[:60]) + ",x}", size)))
    out.append(("group_of_rising_jump", fill("{[a-]x]" + "".join("[\x01-%s-]" % c for c in r[:60]) + ",x}", size)))
    out.append(("unclosed_opens", "[\x01-]" + "[" * (size - 7) + "]"))
    out.append(("open_braces", "{" * size))
    out.append(("open_sets_braces", fill("[{", size)))
    out.append(("stars_stretched", fill("*[a-]*{x]*,}", size)))
    return out


def run_shapes(binary, sizes):
    tried = 0
    for size in sizes:
        for label, pattern in shapes(size):
            ms, peak, block, refused = build_cost(binary, pattern)
            tried += 1
            limit_ms, limit_b = (50, 16e6) if len(pattern) <= 65536 else (1000, 64e6)
            flag = " OVER" if ms >= limit_ms or peak >= limit_b else ""
            print("%-28s %8d B %9.2f ms %8.2f MiB block %10d%s%s" %
                  (label, len(pattern), ms, peak / 2**20, block, " refused" if refused else "", flag), flush=True)
    print("tried", tried)


def mutate(unit, rng):
    u = list(unit)
    op = rng.randrange(3)
    if op == 0 and len(u) < 12:
        u.insert(rng.randrange(len(u) + 1), rng.choice(ALPHABET))
    elif op == 1 and len(u) > 2:
        del u[rng.randrange(len(u))]
    else:
        u[rng.randrange(len(u))] = rng.choice(ALPHABET)
    return "".join(u)


# Heads that start text keys (a place off the pattern's own positions), so
# that the repeated unit after them is keyed too.
HEADS = ["", "[a-]{x]y}", "{[\x01-]x-]" * 16 + "y-]" + "}" * 16]


def climb(binary, size, rounds, seed, head=""):
    rng = random.Random(seed)
    best = {"peak": (None, -1), "ms": (None, -1.0)}
    pool = ["".join(rng.choice(ALPHABET) for _ in range(rng.randint(2, 12))) for _ in range(8)]
    seen = {}
    for i in range(rounds):
        if i < len(pool) or rng.random() < 0.2:
            unit = pool[i] if i < len(pool) else "".join(rng.choice(ALPHABET) for _ in range(rng.randint(2, 12)))
        else:
            key = rng.choice(["peak", "ms"])
            unit = mutate(best[key][0], rng)
        if unit in seen:
            continue
        ms, peak, block, refused = build_cost(binary, fill(unit, size, head=head), core=str(3 + i % 2))
        seen[unit] = (ms, peak, block, refused)
        if peak > best["peak"][1]:
            best["peak"] = (unit, peak)
            print("peak %8.2f MiB %8.2f ms block %9d ref %d  %r" % (peak / 2**20, ms, block, refused, unit), flush=True)
        if ms > best["ms"][1]:
            best["ms"] = (unit, ms)
            print("time %8.2f MiB %8.2f ms block %9d ref %d  %r" % (peak / 2**20, ms, block, refused, unit), flush=True)
    print("tried", len(seen))
    for key in ("peak", "ms"):
        print("worst by", key, repr(best[key][0]), seen[best[key][0]])


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[2] == "shapes":
        run_shapes(sys.argv[1], [int(s) for s in sys.argv[3:]] or [65536])
    elif len(sys.argv) >= 5 and sys.argv[2] == "climb":
        climb(sys.argv[1], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]) if len(sys.argv) > 5 else 1,
              HEADS[int(sys.argv[6])] if len(sys.argv) > 6 else "")
    else:
        sys.exit(__doc__)
