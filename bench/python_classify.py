#!/usr/bin/env python3
"""The Python package against the command, on bench/classify.sh's list.

Times, alternately and REPEAT times each (the best and the median kept), on the list of
regular files under /usr that bench/classify.sh uses:
  - fns-classify -j 1 -b -f LIST (one worker, writing its lines),
  - from_file over the list in one thread,
  - the same list split among THREADS threads sharing one Classifier, each
    calling from_file for every file, and each calling from_files on
    batches of BATCH files;
  - Classifier.map(list, threads=THREADS) from one Python thread, when the
    package has it (the library's threads share the files out);
  - ThreadPoolExecutor(THREADS).map over the list, one task a file, and
    over chunks of BATCH files, each task calling from_file for every file
    of its chunk (the executor's own hand-off costs tens of microseconds a
    task, more than a file does);
then makes SOAK calls (from_file over the first thousand files, round and
round) and reports the resident memory every tenth of the way.

    build/python-venv/bin/python bench/python_classify.py [BUILD_DIR]
        (default build; FILES=20000, THREADS=8, BATCH=64, REPEAT=5, SOAK=1000000;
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


def pool_map(classifier, paths, threads, chunk=1):
    def one(path):
        try:
            return classifier.from_file(path)
        except OSError:
            return None

    def many(paths):
        return [one(path) for path in paths]

    with ThreadPoolExecutor(threads) as pool:
        start = time.perf_counter()
        if chunk == 1:
            for _ in pool.map(one, paths):
                pass
        else:
            for _ in pool.map(many, [paths[i:i + chunk] for i in range(0, len(paths), chunk)]):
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
    repeat = int(os.environ.get("REPEAT", "5"))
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
        chunked = f"{threads} threads, pool.map {batch}s"
        library = f"map(threads={threads})"
        times = {"command": [], "one thread": [], pool: [], batches: [], library: [], mapped: [], chunked: []}
        if not hasattr(classifier, "map"):
            del times[library]
        slices = [paths[i::threads] for i in range(threads)]
        for _ in range(repeat):
            start = time.perf_counter()
            subprocess.run([command, "-j", "1", "-b", "-f", listing.name], stdout=subprocess.DEVNULL, check=True)
            times["command"].append(time.perf_counter() - start)

            start = time.perf_counter()
            classify_all(classifier, paths)
            times["one thread"].append(time.perf_counter() - start)

            times[pool].append(run_threads(lambda s: classify_all(classifier, s), slices))
            times[batches].append(run_threads(lambda s: classify_batches(classifier, s, batch), slices))
            if library in times:
                start = time.perf_counter()
                for _ in classifier.map(paths, threads=threads):
                    pass
                times[library].append(time.perf_counter() - start)
            times[mapped].append(pool_map(classifier, paths, threads))
            times[chunked].append(pool_map(classifier, paths, threads, batch))

    best = {name: min(seconds) for name, seconds in times.items()}
    median = {name: sorted(seconds)[len(seconds) // 2] for name, seconds in times.items()}
    for name, seconds in best.items():
        print(f"  {name:24} {seconds * 1000:8.0f} ms  {seconds / len(paths) * 1e6:6.1f} us a file (best; "
              f"median {median[name] / len(paths) * 1e6:.1f})")
    print(f"  one thread / command: {best['one thread'] / best['command']:.2f}x (median "
          f"{median['one thread'] / median['command']:.2f}x)")
    print("  one thread / " + ", / ".join(
        f"{name}: {best['one thread'] / best[name]:.2f}x (median {median['one thread'] / median[name]:.2f}x)"
        for name in times if name not in ("command", "one thread")) + f"  (load {os.getloadavg()[0]:.1f})")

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
