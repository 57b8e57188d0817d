// Kinds of text told by what the text holds rather than by its name: JSON
// parsed far enough to be sure, CSV by its rows, and a few languages by
// lines only they write. Each reads no more than the bytes it is given.
#pragma once

#include <span>
#include <string_view>

namespace host {

enum class JsonVerdict { json, not_json, undecided };

// A streaming check of JSON's grammar over bytes (leading blank space
// allowed). whole: the bytes are the whole file, so a document left open is
// no JSON; otherwise bytes that are a good start are undecided. Nesting
// deeper than 256 is undecided too: no stack grows past that.
JsonVerdict check_json(std::span<const unsigned char> bytes, bool whole);

// The name of the database entry whose kind the text's content shows, or
// empty: "CSV text" (two or more rows with the same number, at least one,
// of commas outside quotes), "Python source" (a line that opens a def or a
// class with a colon at its end, or 'from NAME import'), "Java source"
// (an 'import java.' line, or a public class with its brace), "GNU gettext
// message catalogue" (a msgid line followed by a msgstr line). Only the
// first 4 KiB are read.
std::string_view text_kind_by_content(std::span<const unsigned char> bytes);

// Whether text could be C or C++: its first 4 KiB hold one of ';', '{', a
// preprocessor line, or a comment of theirs. Prose or Markdown named .c
// holds none.
bool could_be_c(std::span<const unsigned char> bytes);

}  // namespace host
