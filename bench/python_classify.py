#!/usr/bin/env python3
"""The Python package against the command, on bench/classify.sh's list.

Times, alternately and REPEAT times each (the best kept), on the list of
regular files under /usr that bench/classify.sh uses:
  - fns-classify -j 1 -b -f LIST (one worker, writing its lines),
  - from_file over the list in one thread,
  - the same list split among THREADS threads sharing one Classifier, each
    calling from_file for every file, and each calling from_files on
    batches of BATCH files;
  - ThreadPoolExecutor(THREADS).map(from_file, list), one task a file;
then makes SOAK calls (from_file over the first thousand files, round and
round) and reports the resident memory every tenth of the way.

    build/python-venv/bin/python bench/python_classify.py [BUILD_DIR]
        (default build; FILES=20000, THREADS=8, BATCH=64, REPEAT=3, SOAK=1000000;
         pin with taskset: the threads use the cores the process is given)

scripts/python-test.sh makes build/python-venv with the package installed.
"""

import os
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import fns_classify


def usual_list(count):
    # bench/classify.sh's: find's order, the first COUNT.
    found = subprocess.run(["find", "/usr", "-xdev", "-type", "f", "-readable", "!", "-name", "*\n*", "-print"],
                           capture_output=True, check=False).stdout
    return [os.fsdecode(line) for line in found.split(b"\n")[:count] if line]


def classify_all(classifier, paths):
    for path in paths:
        try:
            classifier.from_file(path)
        except OSError:
            pass


def classify_batches(classifier, paths, batch):
    for i in range(0, len(paths), batch):
        classifier.from_files(paths[i:i + batch])


def pool_map(classifier, paths, threads):
    def one(path):
        try:
            return classifier.from_file(path)
        except OSError:
            return None

    with ThreadPoolExecutor(threads) as pool:
        start = time.perf_counter()
        for _ in pool.map(one, paths):
            pass
        return time.perf_counter() - start


def run_threads(target, slices, *arguments):
    workers = [threading.Thread(target=target, args=(s, *arguments)) for s in slices]
    start = time.perf_counter()
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    return time.perf_counter() - start


def rss_kib():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") // 1024


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    command = os.path.join(build, "fns-classify")
    count = int(os.environ.get("FILES", "20000"))
    threads = int(os.environ.get("THREADS", "8"))
    repeat = int(os.environ.get("REPEAT", "3"))
    soak = int(os.environ.get("SOAK", "1000000"))
    batch = int(os.environ.get("BATCH", "64"))
    paths = usual_list(count)
    classifier = fns_classify.Classifier()

    with tempfile.NamedTemporaryFile("w", suffix=".txt") as listing:
        listing.write("".join(p + "\n" for p in paths))
        listing.flush()
        # Warm the cache, and check the answers agree before timing them.
        done = subprocess.run([command, "-j", "1", "-b", "-f", listing.name], capture_output=True, check=True)
        lines = done.stdout.decode("utf-8", "surrogateescape").splitlines()
        answers = []
        for path in paths:
            try:
                answers.append(classifier.from_file(path))
            except OSError as error:
                answers.append(error)
        same = sum(1 for a, b in zip(answers, lines) if a == b)
        print(f"{len(paths)} files, {len(os.sched_getaffinity(0))} cores given, load {os.getloadavg()[0]:.1f}; "
              f"answers equal to the command's: {same}/{len(paths)}")

        pool = f"{threads} threads"
        batches = f"{threads} threads, from_files"
        mapped = f"{threads} threads, pool.map"
        best = {"command": float("inf"), "one thread": float("inf"), pool: float("inf"), batches: float("inf"),
                mapped: float("inf")}
        for _ in range(repeat):
            start = time.perf_counter()
            subprocess.run([command, "-j", "1", "-b", "-f", listing.name], stdout=subprocess.DEVNULL, check=True)
            best["command"] = min(best["command"], time.perf_counter() - start)

            start = time.perf_counter()
            classify_all(classifier, paths)
            best["one thread"] = min(best["one thread"], time.perf_counter() - start)

            slices = [paths[i::threads] for i in range(threads)]
            best[pool] = min(best[pool], run_threads(lambda s: classify_all(classifier, s), slices))
            best[batches] = min(best[batches], run_threads(lambda s: classify_batches(classifier, s, batch), slices))
            best[mapped] = min(best[mapped], pool_map(classifier, paths, threads))

    for name, seconds in best.items():
        print(f"  {name:24} {seconds * 1000:8.0f} ms  {seconds / len(paths) * 1e6:6.1f} us a file")
    print(f"  one thread / command: {best['one thread'] / best['command']:.2f}x; "
          f"one thread / {pool}: {best['one thread'] / best[pool]:.2f}x, "
          f"/ {batches}: {best['one thread'] / best[batches]:.2f}x, "
          f"/ {mapped}: {best['one thread'] / best[mapped]:.2f}x "
          f"(load {os.getloadavg()[0]:.1f})")

    if soak:
        some = paths[:1000]
        step = max(soak // 10, 1)
        start = time.perf_counter()
        marks = []
        for i in range(soak):
            if i % step == 0:
                marks.append((i, rss_kib()))
            try:
                classifier.from_file(some[i % len(some)])
            except OSError:
                pass
        marks.append((soak, rss_kib()))
        print(f"  {soak} calls in {time.perf_counter() - start:.1f} s; resident memory (KiB) after N calls: "
              + ", ".join(f"{n}: {kib}" for n, kib in marks))


if __name__ == "__main__":
    main()
