"""Exceptions that say what failed."""

import errno
import os

import pytest

import fns_classify


def test_missing_file_is_oserror_with_errno(tmp_path):
    missing = tmp_path / "missing"
    with pytest.raises(FileNotFoundError) as caught:
        fns_classify.from_file(missing)
    assert caught.value.errno == errno.ENOENT
    assert caught.value.filename == missing
    with pytest.raises(FileNotFoundError):
        fns_classify.Classifier().classify_file(str(missing))


@pytest.mark.skipif(os.geteuid() == 0, reason="root reads every file")
def test_unreadable_file_is_permission_error(tmp_path):
    locked = tmp_path / "locked"
    locked.write_bytes(b"secret\n")
    locked.chmod(0)
    with pytest.raises(PermissionError) as caught:
        fns_classify.from_file(locked)
    assert caught.value.errno == errno.EACCES


def test_path_below_a_file_is_not_a_directory(tmp_path):
    (tmp_path / "plain").write_bytes(b"x")
    with pytest.raises(NotADirectoryError) as caught:
        fns_classify.from_file(tmp_path / "plain" / "below")
    assert caught.value.errno == errno.ENOTDIR


def test_closed_descriptor_is_oserror():
    read_end, write_end = os.pipe()
    os.close(read_end)
    os.close(write_end)
    with pytest.raises(OSError) as caught:
        fns_classify.from_descriptor(read_end)
    assert caught.value.errno == errno.EBADF


@pytest.mark.parametrize("call, argument", [
    (fns_classify.from_file, "a\0b"),
    (fns_classify.from_file, b"a\0b"),
    (fns_classify.from_descriptor, -1),
    (fns_classify.from_descriptor, 1 << 40),
])
def test_bad_arguments_are_value_errors(call, argument):
    with pytest.raises(ValueError):
        call(argument)


@pytest.mark.parametrize("argument", [None, 1.5, True, "3"])
def test_descriptor_of_another_type_is_type_error(argument):
    with pytest.raises(TypeError):
        fns_classify.from_descriptor(argument)


@pytest.mark.parametrize("options", [
    {"database": "x.toml", "mime_info": True},
    {"bytes": -1},
    {"bytes": "many"},
])
def test_bad_options_are_value_errors(options):
    with pytest.raises(ValueError):
        fns_classify.Classifier(**options)


def test_missing_database_is_database_error(tmp_path):
    with pytest.raises(fns_classify.DatabaseError) as caught:
        fns_classify.Classifier(tmp_path / "none.toml")
    assert "none.toml" in str(caught.value)
    assert isinstance(caught.value, fns_classify.Error)


def test_malformed_database_says_where(tmp_path):
    database = tmp_path / "bad.toml"
    database.write_text('attributes = ["FNS_FILENAME"]\n\n[[entry]\nname = "x"\n')
    with pytest.raises(fns_classify.DatabaseError, match=r"bad\.toml:3"):
        fns_classify.Classifier(database)


def test_refused_entry_is_database_error(tmp_path):
    database = tmp_path / "refused.toml"
    database.write_text(
        'attributes = ["FNS_FILENAME", "FNS_MAGIC_OFFSET", "FNS_MAGIC_TYPE", "FNS_MAGIC_MASK", "FNS_MAGIC_MATCH"]\n'
        "\n[[entry]]\nname = \"odd\"\nFNS_MAGIC_OFFSET = '0'\nFNS_MAGIC_TYPE = 'no such type'\n"
        "FNS_MAGIC_MATCH = 'x'\n")
    with pytest.raises(fns_classify.DatabaseError):
        fns_classify.Classifier(database)


@pytest.mark.parametrize("threads, error", [(0, ValueError), (-1, ValueError), (1.5, TypeError), (True, TypeError),
                                            ("2", TypeError)])
def test_bad_thread_counts(threads, error):
    classifier = fns_classify.Classifier()
    with pytest.raises(error):
        classifier.from_files(["/"], threads=threads)
    # Before any path is taken, not at the first answer.
    with pytest.raises(error):
        classifier.map(["/"], threads=threads)


def test_bad_path_among_many_is_raised():
    classifier = fns_classify.Classifier()
    with pytest.raises(ValueError):
        classifier.from_files(["/", "a\0b"], threads=2)
    with pytest.raises(TypeError):
        list(classifier.map(["/", 3], threads=2))
