"""The package's answers are the command's: paths, buffers, descriptors, options."""

import os
import subprocess
from pathlib import Path

import pytest

import fns_classify
from conftest import PNG, run

KINDS = ["ascii", "utf8", "crlf", "empty", "png", "gzip", "script", "binary", "elf", "directory",
         "link", "broken_link", "markdown"]
FILE_KINDS = ["ascii", "utf8", "crlf", "empty", "png", "gzip", "script", "binary", "elf", "markdown"]


@pytest.mark.parametrize("kind", KINDS)
def test_path_as_command(command, samples, kind):
    path = samples[kind]
    assert fns_classify.from_file(path) == run(command, "-b", path)
    assert fns_classify.from_file(str(path), mime=True) == run(command, "--mime-type", "-b", path)
    assert fns_classify.from_file(os.fsencode(path)) == run(command, "-b", path)


def test_answers_are_not_all_alike(samples):
    # The table above would pass on a classifier that says the same of everything.
    answers = {kind: fns_classify.from_file(samples[kind]) for kind in KINDS}
    assert answers["ascii"] == "ASCII text"
    assert answers["png"].startswith("PNG image data, 16 x 32")
    assert answers["directory"] == "directory"
    assert len(set(answers.values())) >= len(KINDS) - 1


OPTIONS = [
    ({"mime": True, "encoding": True}, ["-i"]),
    ({"encoding": True, "mime": False}, []),
    ({"follow_links": True}, ["-L"]),
    ({"follow_links": True, "mime": True}, ["-L", "--mime-type"]),
    ({"uncompress": True}, ["-z"]),
    ({"bytes": 8}, ["--bytes", "8"]),
]


@pytest.mark.parametrize("options, flags", OPTIONS, ids=[" ".join(f) or "encoding" for _, f in OPTIONS])
@pytest.mark.parametrize("kind", ["ascii", "utf8", "png", "gzip", "link", "elf"])
def test_classifier_options_as_command(command, samples, options, flags, kind):
    classifier = fns_classify.Classifier(**options)
    assert classifier.from_file(samples[kind]) == run(command, *flags, "-b", samples[kind])


@pytest.mark.parametrize("kind", ["ascii", "utf8", "binary", "png"])
def test_encoding_as_command(command, samples, kind):
    result = fns_classify.Classifier(encoding=True).classify_file(samples[kind])
    assert result.encoding == run(command, "--mime-encoding", "-b", samples[kind])
    assert result.text == result.description == run(command, "-b", samples[kind])
    assert fns_classify.Classifier().classify_file(samples[kind]).encoding is None


def test_result_fields(samples):
    result = fns_classify.Classifier().classify_file(samples["png"])
    assert result.mime_type == "image/png"
    assert result.description == result.text
    assert not result.unreadable
    broken = fns_classify.Classifier().classify_file(samples["broken_link"])
    assert broken.unreadable
    assert broken.text.startswith("broken symbolic link to ")


@pytest.mark.parametrize("kind", FILE_KINDS)
def test_buffer_as_file(command, samples, kind):
    data = samples[kind].read_bytes()
    # Named as the file is, a buffer is that file.
    classifier = fns_classify.Classifier()
    assert classifier.from_buffer(data, name=samples[kind].name) == run(command, "-b", samples[kind])
    # Without a name, these kinds are told by their content alone.
    if kind != "markdown":
        assert fns_classify.from_buffer(data) == run(command, "-b", samples[kind])
        assert fns_classify.from_buffer(data, mime=True) == run(command, "--mime-type", "-b", samples[kind])


def test_buffer_types():
    expected = fns_classify.from_buffer(PNG)
    assert fns_classify.from_buffer(bytearray(PNG)) == expected
    assert fns_classify.from_buffer(memoryview(PNG)) == expected
    assert fns_classify.from_buffer(memoryview(b"xx" + PNG)[2:]) == expected
    assert fns_classify.from_buffer("plain words\n") == "ASCII text"
    with pytest.raises(TypeError):
        fns_classify.from_buffer(12)
    with pytest.raises(BufferError):
        fns_classify.from_buffer(memoryview(b"x" * 64)[::2])


@pytest.mark.parametrize("kind", FILE_KINDS)
def test_descriptor_as_standard_input(command, samples, kind):
    with open(samples[kind], "rb") as stream:
        from_stdin = run(command, "-b", "-", stdin=stream)
    with open(samples[kind], "rb") as stream:
        assert fns_classify.from_descriptor(stream.fileno()) == from_stdin
        os.lseek(stream.fileno(), 0, os.SEEK_SET)
        assert fns_classify.from_descriptor(stream) == from_stdin
        os.fstat(stream.fileno())  # still open


def test_descriptor_from_its_offset(samples):
    with open(samples["png"], "rb") as stream:
        assert fns_classify.from_descriptor(stream, mime=True) == "image/png"
    with open(samples["ascii"].parent / "prefixed", "wb") as out:
        out.write(b"words, then an image\n" + PNG)
    with open(samples["ascii"].parent / "prefixed", "rb") as stream:
        assert fns_classify.from_descriptor(stream, mime=True) != "image/png"
        os.lseek(stream.fileno(), len(b"words, then an image\n"), os.SEEK_SET)
        assert fns_classify.from_descriptor(stream, mime=True) == "image/png"


def test_descriptor_of_a_pipe():
    read_end, write_end = os.pipe()
    try:
        os.write(write_end, PNG)
        os.close(write_end)
        write_end = -1
        assert fns_classify.from_descriptor(read_end, mime=True) == "image/png"
    finally:
        os.close(read_end)
        if write_end >= 0:
            os.close(write_end)


def test_database_file(command, samples, tmp_path):
    database = tmp_path / "tiny.toml"
    database.write_text(
        'attributes = ["FNS_FILENAME", "FNS_MAGIC_OFFSET", "FNS_MAGIC_TYPE", "FNS_MAGIC_MASK", "FNS_MAGIC_MATCH"]\n'
        "\n[[entry]]\nname = \"tiny PNG\"\nmime = \"image/x-tiny\"\n"
        "FNS_MAGIC_OFFSET = '1'\nFNS_MAGIC_TYPE = 'string'\nFNS_MAGIC_MATCH = 'PNG'\n")
    classifier = fns_classify.Classifier(database)
    for kind in ["png", "ascii", "binary"]:
        assert classifier.from_file(samples[kind]) == run(command, "--db", database, "-b", samples[kind])
    assert classifier.from_file(samples["png"]) == "tiny PNG"
    assert fns_classify.Classifier(database, mime=True).from_file(samples["png"]) == "image/x-tiny"


MIME_INFO = """<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="application/x-fns-test">
    <comment>fns test data</comment>
    <magic priority="50"><match type="string" offset="0" value="FNSTEST"/></magic>
  </mime-type>
</mime-info>
"""


def test_mime_info_directory_as_its_file(command, tmp_path):
    packages = tmp_path / "packages"
    packages.mkdir()
    (packages / "fns-test.xml").write_text(MIME_INFO)
    sample = tmp_path / "data"
    sample.write_bytes(b"FNSTEST and more\n")
    classifier = fns_classify.Classifier(mime_info=packages, mime=True)
    assert classifier.from_file(sample) == "application/x-fns-test"
    assert classifier.from_file(sample) == run(command, "--db", packages / "fns-test.xml", "--mime-type", "-b",
                                               sample)


def test_system_mime_info(command, samples, monkeypatch, tmp_path):
    # The system's, as the command finds it: here a data folder of our own.
    (tmp_path / "mime" / "packages").mkdir(parents=True)
    (tmp_path / "mime" / "packages" / "fns-test.xml").write_text(MIME_INFO)
    monkeypatch.setenv("XDG_DATA_HOME", str(tmp_path))
    monkeypatch.setenv("XDG_DATA_DIRS", str(tmp_path / "none"))
    sample = tmp_path / "data"
    sample.write_bytes(b"FNSTEST and more\n")
    classifier = fns_classify.Classifier(mime_info=fns_classify.SYSTEM_MIME_INFO, mime=True)
    assert classifier.from_file(sample) == "application/x-fns-test"
    done = subprocess.run([command, "--mime-info", "--mime-type", "-b", str(sample)], capture_output=True,
                          text=True, check=False)
    assert classifier.from_file(sample) == done.stdout.strip()


def test_many_files_as_command(command, samples, tmp_path):
    paths = [samples[kind] for kind in KINDS] + [tmp_path / "missing"]
    lines = [run(command, "-b", path) for path in paths]
    assert fns_classify.Classifier().from_files(paths) == lines
    assert lines[-1].startswith("cannot open")
    assert fns_classify.Classifier(mime=True).from_files(iter(map(str, paths))) == [
        run(command, "--mime-type", "-b", path) for path in paths]
    assert fns_classify.Classifier().from_files([]) == []


@pytest.mark.parametrize("threads", [1, 3, 8])
def test_many_files_on_library_threads_as_command(command, samples, tmp_path, threads):
    # More paths than a thread takes at once and than map's chunk, in an
    # order that mixes the kinds, so that the shares interleave.
    kinds = [samples[kind] for kind in KINDS] + [tmp_path / "missing"]
    expected = {path: run(command, "-b", path) for path in kinds}
    paths = [kinds[(i * 7) % len(kinds)] for i in range(threads * 512 + 37)]
    classifier = fns_classify.Classifier()
    assert classifier.from_files(paths, threads=threads) == [expected[path] for path in paths]
    mapped = classifier.map(iter(paths), threads=threads)
    assert not isinstance(mapped, list)
    assert list(mapped) == [expected[path] for path in paths]
    mime = fns_classify.Classifier(mime=True)
    assert list(mime.map(paths[:50], threads=threads)) == [run(command, "--mime-type", "-b", path)
                                                            for path in paths[:50]]


def test_map_is_lazy_and_takes_any_iterable(samples):
    classifier = fns_classify.Classifier()
    taken = []

    def paths():
        for i in range(10_000_000):
            taken.append(i)
            yield samples["png"]

    mapped = classifier.map(paths(), threads=2)
    assert [next(mapped) for _ in range(3)] == [classifier.from_file(samples["png"])] * 3
    assert len(taken) < 100_000
    assert list(classifier.map([], threads=2)) == []
    assert list(classifier.map(map(str, [samples["ascii"]]))) == [classifier.from_file(samples["ascii"])]
