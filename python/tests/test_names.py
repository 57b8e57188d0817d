"""A path in every form from_file takes, and the call's own argument checks."""

import gc
import os
from pathlib import Path

import pytest

import fns_classify
from conftest import PNG, run

# A name's bytes: ASCII, UTF-8 beyond it, and bytes no UTF-8 decodes (a str
# holds those as surrogates, as os.fsdecode gives them).
NAMES = [b"plain.bin", "caf\u00e9-\u65e5\u672c.bin".encode(), b"raw-\xff\xfe.bin"]


class Spelled(os.PathLike):
    def __init__(self, path):
        self.path = path

    def __fspath__(self):
        return self.path


@pytest.mark.parametrize("name", NAMES)
def test_every_form_of_a_name(command, tmp_path, name):
    path = os.path.join(os.fsencode(tmp_path), name)
    with open(path, "wb") as out:
        out.write(PNG)
    expected = run(command, "-b", path)
    assert expected.startswith("PNG image data")
    classifier = fns_classify.Classifier()
    mime = fns_classify.Classifier(mime=True)
    for form in (path, os.fsdecode(path), Path(os.fsdecode(path)), Spelled(path), Spelled(os.fsdecode(path))):
        assert classifier.from_file(form) == expected, form
        assert fns_classify.from_file(form) == expected, form
        assert fns_classify.from_file(form, mime=True) == "image/png", form
        assert mime.from_file(form) == "image/png", form


def test_missing_file_names_the_path_given(tmp_path):
    classifier = fns_classify.Classifier()
    for form in (str(tmp_path / "gone"), os.fsencode(tmp_path / "gone"), tmp_path / "gone"):
        with pytest.raises(FileNotFoundError) as caught:
            classifier.from_file(form)
        assert caught.value.filename is form


@pytest.mark.parametrize("arguments, error", [
    ((), TypeError),
    (("a", "b"), TypeError),
    ((None,), TypeError),
    ((3,), TypeError),
    (("a\0b",), ValueError),
    ((b"a\0b",), ValueError),
    ((Spelled("a\0b"),), ValueError),
])
def test_bad_calls(arguments, error):
    with pytest.raises(error):
        fns_classify.Classifier().from_file(*arguments)


def test_a_subclass_from_file_is_kept(samples):
    class Counting(fns_classify.Classifier):
        calls = 0

        def from_file(self, path):
            Counting.calls += 1
            return super().from_file(path)

    counting = Counting()
    assert counting.from_file(samples["ascii"]) == "ASCII text"
    assert Counting.calls == 1


def test_from_file_outlives_its_classifier(samples):
    from_file = fns_classify.Classifier(mime=True).from_file
    gc.collect()
    assert from_file(samples["png"]) == "image/png"
