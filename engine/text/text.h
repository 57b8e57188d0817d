// Whether a sample is text, in which encoding, and with which line
// terminators, described in the words file(1) uses ("ASCII text, with CRLF
// line terminators", "Unicode text, UTF-8 text") and with the charset its
// MIME output gives ("us-ascii", "utf-8", ..., "binary").
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace host {

enum class Encoding : std::uint8_t {
  empty,           // no bytes at all
  binary,          // not text
  ascii,           // printable ASCII and the usual controls
  utf8,            // valid UTF-8 with at least one multibyte character
  utf8_bom,        // valid UTF-8 after a byte-order mark
  utf16le,         // UTF-16 after the byte-order mark FF FE
  utf16be,         // UTF-16 after the byte-order mark FE FF
  utf32le,         // UTF-32 after the byte-order mark FF FE 00 00
  utf32be,         // UTF-32 after the byte-order mark 00 00 FE FF
  iso8859,         // ASCII text plus bytes A0..FF
  extended_ascii,  // ASCII text plus bytes 80..FF, some of them in 80..9F
};

struct TextClass {
  Encoding encoding = Encoding::empty;
  // Which line terminators occur: CR LF pairs, CR alone, LF alone.
  bool crlf = false;
  bool cr = false;
  bool lf = false;
  bool executable = false;  // the text starts with "#!"
  bool escapes = false;     // holds ESC: "with escape sequences"
  bool overstriking = false;  // holds BS: "with overstriking"
  // The longest line's length in characters (code points of UTF-8, code
  // units of UTF-16, bytes otherwise), its terminator left out; worked out
  // for text only.
  std::size_t longest_line = 0;

  bool is_text() const { return encoding != Encoding::empty && encoding != Encoding::binary; }
  // "ASCII text executable, with CRLF line terminators"; empty when not text.
  std::string description() const;
  // The MIME charset: "us-ascii", "utf-8", "utf-16le", "utf-16be", "utf-32le", "utf-32be",
  // "iso-8859-1", "unknown-8bit", or "binary" for anything that is not text.
  std::string_view charset() const;
  // "text", "binary" or "empty": what --explain says about a sample.
  std::string_view content_name() const;
};

TextClass classify_text(std::span<const unsigned char> sample);

// Which vectors judge the sample: the widest the processor has (what
// classify_text uses), or those every processor of its kind has (SSE2 on
// x86-64). Both give the same class; the choice is there for tests.
enum class TextVectors : std::uint8_t { widest, baseline };
TextClass classify_text(std::span<const unsigned char> sample, TextVectors vectors);

// Lines longer than this many characters are "very long", as file(1) counts them.
inline constexpr std::size_t long_line = 300;

// Whether bytes could be the start of text (classify_text would find text,
// or the file's end might still make it so): what decides whether a file is
// read on past its first block.
bool looks_like_text(std::span<const unsigned char> bytes);
bool looks_like_text(std::span<const unsigned char> bytes, TextVectors vectors);

// A sample whose text class is worked out on first use only: most files are
// named by a magic test before any entry asks whether they are text.
class SampleContent {
 public:
  SampleContent(const unsigned char *bytes, int32_t length)
      : bytes_(bytes), length_(bytes == nullptr || length < 0 ? 0 : length) {}

  const unsigned char *bytes() const { return bytes_; }
  int32_t length() const { return length_; }
  const TextClass &text() const {
    if (!text_) text_ = classify_text({bytes_, static_cast<std::size_t>(length_)});
    return *text_;
  }

 private:
  const unsigned char *bytes_;
  int32_t length_;
  mutable std::optional<TextClass> text_;
};

}  // namespace host
