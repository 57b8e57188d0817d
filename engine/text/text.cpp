#include "engine/text/text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "engine/text/utf8.h"

namespace host {
namespace {

// What one byte is in text: the classes file(1) draws too. Text is printable
// ASCII with BEL, BS, HT, LF, VT, FF, CR and ESC; any other control byte or
// DEL makes a sample binary. Bytes from 0x80 are left to the encodings.
enum ByteClass : std::uint8_t { printable, control, line_feed, carriage_return, not_text, high };

constexpr std::array<ByteClass, 256> byte_classes = [] {
  std::array<ByteClass, 256> table{};
  for (int b = 0; b < 256; ++b) {
    ByteClass c = not_text;
    if (b >= 0x20 && b < 0x7f) c = printable;
    else if (b >= 0x80) c = high;
    else if (b == '\n') c = line_feed;
    else if (b == '\r') c = carriage_return;
    else if ((b >= 0x07 && b <= 0x0d) || b == 0x1b) c = control;
    table[static_cast<std::size_t>(b)] = c;
  }
  return table;
}();

// Counts line terminators over a sequence of characters (bytes, or UTF-16
// code units), one at a time.
struct LineEnds {
  bool after_cr = false;
  void add(std::uint32_t c, TextClass &out) {
    if (c == '\n') {
      (after_cr ? out.crlf : out.lf) = true;
    } else if (after_cr) {
      out.cr = true;
    }
    after_cr = c == '\r';
  }
  // A CR as the sample's last character stands alone.
  void finish(TextClass &out) const {
    if (after_cr) out.cr = true;
  }
};

// Sixteen bytes at a time, in the compiler's portable vectors (SSE2 on
// x86-64): most of any text is printable ASCII with perhaps tabs and LFs,
// which needs neither the table nor a line count; anything else is looked at
// byte by byte.
enum class Block { printable, with_lf, other };

using Bytes16 = unsigned char __attribute__((vector_size(16)));
using Flags16 = signed char __attribute__((vector_size(16)));

constexpr std::size_t block_size = sizeof(Bytes16);

bool any(Flags16 flags) {
  std::uint64_t halves[2];
  std::memcpy(halves, &flags, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

Block block_kind(const unsigned char *p) {
  Bytes16 v;
  std::memcpy(&v, p, sizeof v);
  const Flags16 lf = v == '\n';
  const Flags16 other = ((v < 0x20) | (v >= 0x7f)) & ~lf & ~(v == '\t');
  if (any(other)) return Block::other;
  return any(lf) ? Block::with_lf : Block::printable;
}

// Valid UTF-8 whose ASCII bytes are text; a character cut off by the end of
// the sample counts, as the sample may end inside it.
bool valid_utf8(const unsigned char *p, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    // Eight ASCII bytes at a time: the caller has seen that they are text.
    if (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, p + i, sizeof word);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    const unsigned char b = p[i];
    if (b < 0x80) {
      if (byte_classes[b] == not_text) return false;
      ++i;
      continue;
    }
    const Utf8Lead shape = utf8_lead(b);
    if (shape.continuation == 0) return false;
    const std::size_t extra = shape.continuation;
    const unsigned char low = shape.low, high = shape.high;
    for (std::size_t k = 1; k <= extra; ++k) {
      if (i + k == n) return true;  // cut off by the sample's end
      const unsigned char c = p[i + k];
      if (k == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xbf)) return false;
    }
    i += extra + 1;
  }
  return true;
}

// UTF-16 after its byte-order mark: code units below 0x80 must be text and
// surrogates must pair. An odd last byte is left out.
bool read_utf16(const unsigned char *p, std::size_t n, bool little_endian, TextClass &out) {
  LineEnds ends;
  const std::size_t units = n / 2;
  bool pending_high = false;
  std::size_t line = 0;
  for (std::size_t i = 0; i < units; ++i) {
    const unsigned char a = p[2 * i], b = p[2 * i + 1];
    const std::uint32_t unit = little_endian ? (a | static_cast<std::uint32_t>(b) << 8U)
                                             : (b | static_cast<std::uint32_t>(a) << 8U);
    const bool high_surrogate = unit >= 0xd800 && unit <= 0xdbff;
    const bool low_surrogate = unit >= 0xdc00 && unit <= 0xdfff;
    if (pending_high != low_surrogate) return false;
    pending_high = high_surrogate;
    if (unit < 0x80 && byte_classes[unit] == not_text) return false;
    if (i == 0 && unit == '#' && units > 1) {
      const unsigned char c = p[2], d = p[3];
      out.executable = (little_endian ? (c == '!' && d == 0) : (c == 0 && d == '!'));
    }
    ends.add(unit, out);
    if (unit == '\n' || unit == '\r') {
      out.longest_line = std::max(out.longest_line, line);
      line = 0;
    } else {
      ++line;
      out.escapes = out.escapes || unit == 0x1b;
      out.overstriking = out.overstriking || unit == 0x08;
    }
  }
  out.longest_line = std::max(out.longest_line, line);
  ends.finish(out);
  return true;
}

// Line lengths, counted as the bytes go by: in bytes, and in UTF-8
// characters (continuation bytes left out), as the encoding is known only
// at the end. CR and LF each end a line (a CR LF pair ends one, with an
// empty one between). Exact for every line longer than a run of 64 bytes,
// and so for every line that counts as very long; a shorter line held
// within one run is not measured.
struct LineLengths {
  std::size_t bytes = 0, characters = 0;
  std::size_t longest_bytes = 0, longest_characters = 0;
  void end() {
    longest_bytes = std::max(longest_bytes, bytes);
    longest_characters = std::max(longest_characters, characters);
    bytes = characters = 0;
  }
  void add(unsigned char b) {
    if (b == '\n' || b == '\r') {
      end();
      return;
    }
    ++bytes;
    characters += (b & 0xc0U) != 0x80U;
  }
  // A run of n bytes without CR, with LFs and UTF-8 continuation bytes
  // where the masks (one bit a byte) say.
  void add_run(std::uint64_t lf_mask, std::uint64_t continuation_mask, std::size_t n) {
    // (Most runs are ASCII: no bits to count, which costs a call without a
    // popcount instruction.)
    if (lf_mask == 0) {
      bytes += n;
      characters += n - (continuation_mask == 0 ? 0 : static_cast<std::size_t>(std::popcount(continuation_mask)));
      return;
    }
    if (continuation_mask == 0) {
      bytes += static_cast<std::size_t>(std::countr_zero(lf_mask));
      characters = bytes;
      end();
      bytes = characters = n - 1 - static_cast<std::size_t>(63 - std::countl_zero(lf_mask));
      return;
    }
    const auto first = static_cast<std::size_t>(std::countr_zero(lf_mask));
    const auto last = static_cast<std::size_t>(63 - std::countl_zero(lf_mask));
    const std::uint64_t before = first == 0 ? 0 : continuation_mask & (~0ULL >> (64 - first));
    bytes += first;
    characters += first - static_cast<std::size_t>(std::popcount(before));
    end();
    bytes = n - last - 1;
    characters = bytes - static_cast<std::size_t>(std::popcount(last == 63 ? 0 : continuation_mask >> (last + 1)));
  }
};

// One bit a byte of a block for its nonzero flags.
std::uint32_t bit_mask(Flags16 flags) {
#if defined(__SSE2__)
  using Chars16 = char __attribute__((vector_size(16)));
  return static_cast<std::uint32_t>(__builtin_ia32_pmovmskb128(reinterpret_cast<Chars16>(flags)));
#else
  unsigned char bytes[16];
  std::memcpy(bytes, &flags, sizeof bytes);
  std::uint32_t mask = 0;
  for (unsigned i = 0; i < 16; ++i) mask |= static_cast<std::uint32_t>(bytes[i] != 0) << i;
  return mask;
#endif
}

// Sixty-four bytes of text without CR or another control byte but tab and
// LF: the LFs' bits and the UTF-8 continuation bytes' bits, whether bytes
// from 0x80 and from 0x80 to 0x9f occur; false when the run holds anything
// else, which is then looked at byte by byte.
struct Run {
  std::uint64_t lf = 0, continuation = 0;
  bool high = false, c1 = false;
};
bool plain_run(const unsigned char *p, Run &run) {
  Flags16 other{}, high{}, c1{};
  Bytes16 v[4];
  std::memcpy(v, p, sizeof v);
  for (unsigned k = 0; k < 4; ++k) {
    const Flags16 lf = v[k] == '\n';
    other |= ((v[k] < 0x20) & ~lf & ~(v[k] == '\t')) | (v[k] == 0x7f);
    high |= v[k] >= 0x80;
    run.lf |= static_cast<std::uint64_t>(bit_mask(lf)) << (16 * k);
  }
  if (any(other)) return false;
  run.high = any(high);
  // Continuation bytes only where bytes from 0x80 are.
  if (run.high) {
    for (unsigned k = 0; k < 4; ++k) {
      c1 |= (v[k] >= 0x80) & (v[k] < 0xa0);
      run.continuation |= static_cast<std::uint64_t>(bit_mask((v[k] & 0xc0) == 0x80)) << (16 * k);
    }
    run.c1 = any(c1);
  }
  return true;
}

TextClass classify_utf16(std::span<const unsigned char> sample, bool little_endian) {
  TextClass out;
  if (read_utf16(sample.data() + 2, sample.size() - 2, little_endian, out)) {
    out.encoding = little_endian ? Encoding::utf16le : Encoding::utf16be;
    return out;
  }
  return TextClass{Encoding::binary};
}

}  // namespace

TextClass classify_text(std::span<const unsigned char> sample) {
  const unsigned char *p = sample.data();
  const std::size_t n = sample.size();
  if (n == 0) return TextClass{Encoding::empty};
  if (n >= 2 && p[0] == 0xff && p[1] == 0xfe) return classify_utf16(sample, true);
  if (n >= 2 && p[0] == 0xfe && p[1] == 0xff) return classify_utf16(sample, false);

  // One pass for every single-byte view: UTF-8's multibyte characters hold
  // no byte below 0x80, so the line terminators counted here hold for all.
  TextClass out;
  LineEnds ends;
  LineLengths lines;
  bool any_high = false, any_c1 = false;
  const bool bom = n >= 3 && p[0] == 0xef && p[1] == 0xbb && p[2] == 0xbf;
  const std::size_t start = bom ? 3 : 0;
  std::size_t i = 0;
  while (i < n) {
    // Most of any text: runs of 64 bytes of printable characters, tabs and
    // LFs (whatever the encoding makes of bytes from 0x80).
    // A CR just before decides what a first LF is: byte by byte then.
    constexpr std::size_t run = 64;
    if (i + run <= n && i >= start && !ends.after_cr) {
      Run bytes;
      if (plain_run(p + i, bytes)) {
        if (bytes.lf != 0) out.lf = true;
        any_high = any_high || bytes.high;
        any_c1 = any_c1 || bytes.c1;
        lines.add_run(bytes.lf, bytes.continuation, run);
        i += run;
        continue;
      }
    }
    if (i + block_size <= n && i >= start) {
      const Block kind = block_kind(p + i);
      if (kind != Block::other && !(kind == Block::with_lf && ends.after_cr)) {
        if (ends.after_cr) out.cr = true;
        ends.after_cr = false;
        std::uint32_t lf_mask = 0;
        if (kind == Block::with_lf) {
          out.lf = true;
          Bytes16 v;
          std::memcpy(&v, p + i, sizeof v);
          lf_mask = bit_mask(v == '\n');
        }
        lines.add_run(lf_mask, 0, block_size);
        i += block_size;
        continue;
      }
    }
    const std::size_t stop = i + block_size < n ? i + block_size : n;
    for (; i < stop; ++i) {
      const unsigned char b = p[i];
      switch (byte_classes[b]) {
        case not_text:
          return TextClass{Encoding::binary};
        case high:
          any_high = true;
          any_c1 = any_c1 || b < 0xa0;
          break;
        case control:
          out.escapes = out.escapes || b == 0x1b;
          out.overstriking = out.overstriking || b == 0x08;
          break;
        default:
          break;
      }
      ends.add(b, out);
      // The byte-order mark is no character of the first line.
      if (i >= start) lines.add(b);
    }
  }
  ends.finish(out);
  lines.end();

  out.executable = n >= start + 2 && p[start] == '#' && p[start + 1] == '!';
  if (!any_high) {
    out.encoding = Encoding::ascii;
  } else if (valid_utf8(p, n)) {
    out.encoding = bom ? Encoding::utf8_bom : Encoding::utf8;
  } else {
    out.encoding = any_c1 ? Encoding::extended_ascii : Encoding::iso8859;
  }
  const bool utf8 = out.encoding == Encoding::utf8 || out.encoding == Encoding::utf8_bom;
  out.longest_line = utf8 ? lines.longest_characters : lines.longest_bytes;
  return out;
}

bool looks_like_text(std::span<const unsigned char> bytes) {
  const unsigned char *p = bytes.data();
  const std::size_t n = bytes.size();
  // UTF-16 has zero bytes of its own: the whole classifier decides.
  if (n < 2 || (p[0] == 0xff && p[1] == 0xfe) || (p[0] == 0xfe && p[1] == 0xff)) return classify_text(bytes).is_text();
  // Otherwise only a byte that is never text makes a sample binary: looked
  // for sixteen bytes at a time.
  std::size_t i = 0;
  for (; i + block_size <= n; i += block_size) {
    Bytes16 v;
    std::memcpy(&v, p + i, sizeof v);
    const Flags16 never = ((v < 0x07) | ((v > 0x0d) & (v < 0x20) & (v != 0x1b)) | (v == 0x7f));
    if (any(never)) return false;
  }
  for (; i < n; ++i)
    if (byte_classes[p[i]] == not_text) return false;
  return true;
}

std::string TextClass::description() const {
  std::string out;
  switch (encoding) {
    case Encoding::empty:
    case Encoding::binary:
      return out;
    case Encoding::ascii:
      out = "ASCII text";
      break;
    case Encoding::utf8:
      out = "Unicode text, UTF-8 text";
      break;
    case Encoding::utf8_bom:
      out = "Unicode text, UTF-8 (with BOM) text";
      break;
    case Encoding::utf16le:
      out = "Unicode text, UTF-16, little-endian text";
      break;
    case Encoding::utf16be:
      out = "Unicode text, UTF-16, big-endian text";
      break;
    case Encoding::iso8859:
      out = "ISO-8859 text";
      break;
    case Encoding::extended_ascii:
      out = "Non-ISO extended-ASCII text";
      break;
  }
  if (executable) out += " executable";
  if (longest_line > long_line) out += ", with very long lines (" + std::to_string(longest_line) + ")";
  // Plain LF text says nothing; anything else names every kind it holds.
  if (!crlf && !cr && !lf) {
    out += ", with no line terminators";
  } else if (crlf || cr) {
    out += ", with";
    const char *separator = " ";
    if (crlf) {
      out.append(separator).append("CRLF");
      separator = ", ";
    }
    if (cr) {
      out.append(separator).append("CR");
      separator = ", ";
    }
    if (lf) out.append(separator).append("LF");
    out += " line terminators";
  }
  if (escapes) out += ", with escape sequences";
  if (overstriking) out += ", with overstriking";
  return out;
}

std::string_view TextClass::charset() const {
  switch (encoding) {
    case Encoding::ascii:
      return "us-ascii";
    case Encoding::utf8:
    case Encoding::utf8_bom:
      return "utf-8";
    case Encoding::utf16le:
      return "utf-16le";
    case Encoding::utf16be:
      return "utf-16be";
    case Encoding::iso8859:
      return "iso-8859-1";
    case Encoding::extended_ascii:
      return "unknown-8bit";
    case Encoding::empty:
    case Encoding::binary:
      break;
  }
  return "binary";
}

std::string_view TextClass::content_name() const {
  if (encoding == Encoding::empty) return "empty";
  return is_text() ? "text" : "binary";
}

}  // namespace host
