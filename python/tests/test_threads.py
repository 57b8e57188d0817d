"""Threads sharing one Classifier, and the interpreter's lock let go."""

import os
import subprocess
import sys
import threading
from concurrent.futures import ThreadPoolExecutor

import fns_classify
from conftest import PNG, run


def test_threads_sharing_one_classifier(samples):
    classifier = fns_classify.Classifier(mime=True, encoding=True)
    kinds = sorted(samples)
    expected = {kind: classifier.from_file(samples[kind]) for kind in kinds}
    data = {kind: samples[kind].read_bytes() for kind in kinds if samples[kind].is_file()}
    expected_buffers = {kind: classifier.from_buffer(data[kind], samples[kind].name) for kind in data}

    def work(seed):
        wrong = []
        for round_ in range(150):
            kind = kinds[(seed * 7 + round_) % len(kinds)]
            if classifier.from_file(samples[kind]) != expected[kind]:
                wrong.append(kind)
            if kind in data and classifier.from_buffer(data[kind], samples[kind].name) != expected_buffers[kind]:
                wrong.append(kind + " buffer")
        return wrong

    with ThreadPoolExecutor(max_workers=8) as pool:
        results = list(pool.map(work, range(16)))
    assert results == [[]] * 16
    assert len(set(expected.values())) > 5


# A thread blocks in from_descriptor on an empty pipe; only a main thread
# that can run while it waits writes what unblocks it. Were the lock held
# through the call, this would never end: it runs in a child, which the
# test ends if it hangs.
LOCK_LET_GO = """
import os, threading, fns_classify
read_end, write_end = os.pipe()
answer = []
reader = threading.Thread(target=lambda: answer.append(fns_classify.from_descriptor(read_end, mime=True)))
reader.start()
while not reader.is_alive():
    pass
# Busy in Python, so that this thread needs the lock to go on.
total = sum(range(2_000_000))
os.write(write_end, PNG)
os.close(write_end)
reader.join()
print(answer[0])
"""


def test_lock_let_go_while_reading():
    code = f"PNG = {PNG!r}\n" + LOCK_LET_GO
    try:
        done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120,
                              check=False)
    except subprocess.TimeoutExpired:
        raise AssertionError("from_descriptor held the interpreter's lock while it waited") from None
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "image/png"


def test_threads_classifying_many_files_each(samples):
    classifier = fns_classify.Classifier()
    paths = [samples[kind] for kind in sorted(samples)] * 20
    expected = [classifier.from_file(path) for path in paths]
    with ThreadPoolExecutor(max_workers=8) as pool:
        results = list(pool.map(lambda _: classifier.from_files(paths), range(16)))
    assert results == [expected] * 16


def test_threads_calling_once_a_file_answer_as_command(command, samples):
    kinds = sorted(samples)
    expected = {kind: run(command, "-b", samples[kind]) for kind in kinds}
    classifier = fns_classify.Classifier()

    def work(seed):
        order = [kinds[(seed + i * 5) % len(kinds)] for i in range(400)]
        return [kind for kind in order if classifier.from_file(samples[kind]) != expected[kind]]

    threads_results = []
    workers = [threading.Thread(target=lambda s=seed: threads_results.append(work(s))) for seed in range(8)]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    assert threads_results == [[]] * 8


# Threads back from the library wait, briefly, for the thread that took the
# lock back before them to let it go at its next call. One that never makes
# another call (it waits on something else, sleeps, or ends) must not hold
# the others up: each of these would hang were that wait not bounded, and
# runs in a child, which the test ends if it hangs.
TURN_KEPT = """
import os, threading, time, fns_classify
classifier = fns_classify.Classifier()
path = os.__file__
expected = classifier.from_file(path)
go_on = threading.Event()

def call_then_wait():
    classifier.from_file(path)
    go_on.wait()

def call_then_sleep():
    for _ in range(200):
        classifier.from_file(path)
        time.sleep(0.0002)

def call_then_end():
    classifier.from_file(path)

others = [threading.Thread(target=t) for t in (call_then_wait, call_then_sleep, call_then_end)]
for other in others:
    other.start()
answers = set()
for _ in range(3000):
    answers.add(classifier.from_file(path))
answers.update(fns_classify.from_file(path) for _ in range(100))
go_on.set()
for other in others:
    other.join()
assert answers == {expected}, answers
print("done")
"""


def test_a_thread_keeping_its_turn_holds_no_one_up():
    try:
        done = subprocess.run([sys.executable, "-c", TURN_KEPT], capture_output=True, text=True, timeout=120,
                              check=False)
    except subprocess.TimeoutExpired:
        raise AssertionError("a thread that made no further call held the others up") from None
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "done"
