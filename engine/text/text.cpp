#include "engine/text/text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "engine/text/avx2_support.h"
#include "engine/text/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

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

// Lines, escapes and overstriking over the code units of UTF-16 or UTF-32
// text, one unit at a time.
struct UnitLines {
  LineEnds ends;
  std::size_t line = 0;
  void add(std::uint32_t unit, TextClass &out) {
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
  void finish(TextClass &out) const {
    out.longest_line = std::max(out.longest_line, line);
    ends.finish(out);
  }
};

// UTF-16 after its byte-order mark: code units below 0x80 must be text and
// surrogates must pair. An odd last byte is left out.
bool read_utf16(const unsigned char *p, std::size_t n, bool little_endian, TextClass &out) {
  UnitLines lines;
  const std::size_t units = n / 2;
  bool pending_high = false;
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
    lines.add(unit, out);
  }
  lines.finish(out);
  return true;
}

// UTF-32 after its byte-order mark: every unit a code point (below
// 0x110000, no surrogate), those below 0x80 text. A partial last unit is
// left out.
bool read_utf32(const unsigned char *p, std::size_t n, bool little_endian, TextClass &out) {
  UnitLines lines;
  for (std::size_t i = 0; i + 4 <= n; i += 4) {
    const std::uint32_t unit =
        little_endian ? (p[i] | static_cast<std::uint32_t>(p[i + 1]) << 8U | static_cast<std::uint32_t>(p[i + 2]) << 16U |
                         static_cast<std::uint32_t>(p[i + 3]) << 24U)
                      : (p[i + 3] | static_cast<std::uint32_t>(p[i + 2]) << 8U |
                         static_cast<std::uint32_t>(p[i + 1]) << 16U | static_cast<std::uint32_t>(p[i]) << 24U);
    if (unit >= 0x110000 || (unit >= 0xd800 && unit <= 0xdfff)) return false;
    if (unit < 0x80 && byte_classes[unit] == not_text) return false;
    lines.add(unit, out);
  }
  lines.finish(out);
  return true;
}

TextClass classify_utf32(std::span<const unsigned char> sample, bool little_endian) {
  TextClass out;
  if (read_utf32(sample.data() + 4, sample.size() - 4, little_endian, out)) {
    out.encoding = little_endian ? Encoding::utf32le : Encoding::utf32be;
    return out;
  }
  return TextClass{Encoding::binary};
}

TextClass classify_utf16(std::span<const unsigned char> sample, bool little_endian) {
  TextClass out;
  if (read_utf16(sample.data() + 2, sample.size() - 2, little_endian, out)) {
    out.encoding = little_endian ? Encoding::utf16le : Encoding::utf16be;
    return out;
  }
  return TextClass{Encoding::binary};
}

// Sixty-four bytes seen at once, one bit a byte (bit k for byte k): where the
// LFs, the CRs and the bytes from 0x80 are, and the odd bytes, every other
// one that is not printable ASCII or a tab: the controls that text may hold
// (BEL, BS, VT, FF, ESC) and the bytes that make it binary, each then looked
// at alone. Nearly all of any text is in no mask but the first three.
struct Masks {
  std::uint64_t lf = 0, cr = 0, high = 0, odd = 0;
};
// Among the bytes from 0x80: the UTF-8 continuation bytes (0x80 to 0xbf),
// and those from 0x80 to 0x9f, which no ISO-8859 text holds.
// And for UTF-8: the bytes that lead a sequence of two, three and four bytes
// (0xc2 to 0xdf, 0xe0 to 0xef, 0xf0 to 0xf4), and the leads whose next byte
// has a narrower range than 0x80 to 0xbf (0xe0, 0xed, 0xf0, 0xf4).
struct HighMasks {
  std::uint64_t continuation = 0, c1 = 0;
  std::uint64_t lead2 = 0, lead3 = 0, lead4 = 0, narrow = 0;
};

constexpr std::size_t run = 64;

// The steps of a run's judgement are inlined into each scan that calls them,
// so that the AVX2 scan's copies are compiled for AVX2 and POPCNT too.
#if defined(__GNUC__)
#define FNS_STEP [[gnu::always_inline]] inline
#else
#define FNS_STEP inline
#endif

#if defined(__SSE2__)
// Sixteen bytes a step in SSE2, which every x86-64 has: byte comparisons and
// one instruction to gather a bit from each byte.
std::uint64_t bits(__m128i flags, unsigned step) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(flags))) << (16 * step);
}

Masks scan(const unsigned char *p) {
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), tab = _mm_set1_epi8('\t');
  const __m128i del = _mm_set1_epi8(0x7f), last_control = _mm_set1_epi8(0x1f);
  Masks m;
  for (unsigned step = 0; step < run / 16; ++step) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + std::size_t{16} * step));
    const __m128i is_lf = _mm_cmpeq_epi8(v, lf), is_cr = _mm_cmpeq_epi8(v, cr);
    // Below 0x20 where the smaller of the byte and 0x1f is the byte.
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, last_control), v);
    const __m128i usual = _mm_or_si128(_mm_or_si128(is_lf, is_cr), _mm_cmpeq_epi8(v, tab));
    const __m128i odd = _mm_or_si128(_mm_andnot_si128(usual, control), _mm_cmpeq_epi8(v, del));
    m.lf |= bits(is_lf, step);
    m.cr |= bits(is_cr, step);
    m.high |= bits(v, step);  // the top bit of each byte
    m.odd |= bits(odd, step);
  }
  return m;
}

HighMasks scan_high(const unsigned char *p) {
  // As signed bytes, 0x80 to 0xbf are those below -64, 0x80 to 0x9f those
  // below -96; the leads: 0xc2 to 0xdf from -62 to -33, 0xe0 to 0xef from
  // -32 to -17, 0xf0 to 0xf4 from -16 to -12.
  const auto below = [](__m128i v, int limit) { return _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(limit)), v); };
  const auto above = [](__m128i v, int limit) { return _mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(limit))); };
  const auto is = [](__m128i v, int b) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(b))); };
  HighMasks m;
  for (unsigned step = 0; step < run / 16; ++step) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + std::size_t{16} * step));
    m.continuation |= bits(below(v, -64), step);
    m.c1 |= bits(below(v, -96), step);
    m.lead2 |= bits(_mm_and_si128(above(v, -63), below(v, -32)), step);
    m.lead3 |= bits(_mm_and_si128(above(v, -33), below(v, -16)), step);
    m.lead4 |= bits(_mm_and_si128(above(v, -17), below(v, -11)), step);
    m.narrow |= bits(_mm_or_si128(_mm_or_si128(is(v, -32), is(v, -19)), _mm_or_si128(is(v, -16), is(v, -12))), step);
  }
  return m;
}

// Most of any text: 64 bytes of printable ASCII, tabs and LFs, which need
// no mask but the LFs'. False when the run holds anything else.
bool plain_ascii(const unsigned char *p, std::uint64_t &lf_mask) {
  const __m128i one = _mm_set1_epi8(1), space = _mm_set1_epi8(0x20), tab = _mm_set1_epi8('\t'),
                lf = _mm_set1_epi8('\n');
  __m128i all = _mm_set1_epi8(-1);
  std::uint64_t lfs = 0;
  for (unsigned step = 0; step < run / 16; ++step) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + std::size_t{16} * step));
    const __m128i is_lf = _mm_cmpeq_epi8(v, lf);
    // Printable: one more than the byte is above 0x20 as a signed byte
    // (DEL and the bytes from 0x80 come out negative or zero).
    const __m128i printable = _mm_cmpgt_epi8(_mm_add_epi8(v, one), space);
    all = _mm_and_si128(all, _mm_or_si128(_mm_or_si128(printable, _mm_cmpeq_epi8(v, tab)), is_lf));
    lfs |= bits(is_lf, step);
  }
  if (_mm_movemask_epi8(all) != 0xffff) return false;
  lf_mask = lfs;
  return true;
}
#else
// Elsewhere a byte at a time, to the same masks.
Masks scan(const unsigned char *p) {
  Masks m;
  for (unsigned k = 0; k < run; ++k) {
    const unsigned char b = p[k];
    const std::uint64_t bit = 1ULL << k;
    if (b == '\n') m.lf |= bit;
    else if (b == '\r') m.cr |= bit;
    else if (b >= 0x80) m.high |= bit;
    else if (b != '\t' && (b < 0x20 || b == 0x7f)) m.odd |= bit;
  }
  return m;
}

HighMasks scan_high(const unsigned char *p) {
  HighMasks m;
  for (unsigned k = 0; k < run; ++k) {
    const std::uint64_t bit = 1ULL << k;
    const unsigned char b = p[k];
    if (b >= 0x80 && b < 0xc0) m.continuation |= bit;
    if (b >= 0x80 && b < 0xa0) m.c1 |= bit;
    if (b >= 0xc2 && b <= 0xdf) m.lead2 |= bit;
    if (b >= 0xe0 && b <= 0xef) m.lead3 |= bit;
    if (b >= 0xf0 && b <= 0xf4) m.lead4 |= bit;
    if (b == 0xe0 || b == 0xed || b == 0xf0 || b == 0xf4) m.narrow |= bit;
  }
  return m;
}

bool plain_ascii(const unsigned char *p, std::uint64_t &lf_mask) {
  std::uint64_t lfs = 0;
  for (unsigned k = 0; k < run; ++k) {
    const unsigned char b = p[k];
    if (b == '\n') lfs |= 1ULL << k;
    else if (b != '\t' && (b < 0x20 || b >= 0x7f)) return false;
  }
  lf_mask = lfs;
  return true;
}
#endif

// Line lengths, from where each line starts and ends: in bytes, and in
// UTF-8 characters (continuation bytes left out), as the encoding is known
// only at the end. CR and LF each end a line (a CR LF pair ends one, with an
// empty one between). Exact for every line that reaches past a run of 64
// bytes (past a block of plain runs, in the AVX2 scan), and so for every
// line that counts as very long; a shorter line held within one run (or
// block) is not measured. Where a line starts depends on nothing before it,
// so that runs do not wait on one another.
struct LineLengths {
  std::size_t start = 0;               // where the line being read starts
  std::size_t continuations = 0;       // continuation bytes seen so far
  std::size_t continuations_at_start = 0;  // ... and before the line's start
  std::size_t longest_bytes = 0, longest_characters = 0;

  // The line ends before the byte at `at`, with `seen` continuation bytes before it.
  FNS_STEP void end(std::size_t at, std::size_t seen) {
    const std::size_t bytes = at - start;
    longest_bytes = std::max(longest_bytes, bytes);
    longest_characters = std::max(longest_characters, bytes - (seen - continuations_at_start));
  }
  // Bytes from `at` on, with line ends and UTF-8 continuation bytes where
  // the masks (one bit a byte, none past the bytes given) say.
  FNS_STEP void add(std::size_t at, std::uint64_t ends, std::uint64_t continuation) {
    // (Most text is ASCII: no continuation bytes to count, which spares a
    // call where there is no popcount instruction.)
    const std::size_t here = continuation == 0 ? 0 : static_cast<std::size_t>(std::popcount(continuation));
    if (ends == 0) {
      continuations += here;
      return;
    }
    const auto first = static_cast<std::size_t>(std::countr_zero(ends));
    const auto last = static_cast<std::size_t>(63 - std::countl_zero(ends));
    std::size_t before_first = 0, after_last = 0;
    if (continuation != 0) {
      before_first = first == 0 ? 0 : static_cast<std::size_t>(std::popcount(continuation & (~0ULL >> (64 - first))));
      after_last = last == 63 ? 0 : static_cast<std::size_t>(std::popcount(continuation >> (last + 1)));
    }
    end(at + first, continuations + before_first);
    continuations += here;
    start = at + last + 1;
    continuations_at_start = continuations - after_last;
  }
};

// Whether the bytes seen so far are UTF-8, checked run by run from the
// masks of its bytes from 0x80: every lead is one of the three kinds and
// the continuation bytes are exactly where the leads before them want
// them; an ASCII byte is right wherever none is due. A character cut off by
// the end of the sample counts, as the sample may end inside it.
struct Utf8Check {
  bool valid = true;
  std::uint64_t due = 0;  // continuation bytes due at the start of the next run, one bit each
  unsigned char low = 0x80, high = 0xbf;  // the range the first of them must fall in

  // A run at p of n bytes (64, or fewer at the sample's end) with the masks
  // of its bytes from 0x80 (highs) and of their kinds (h).
  FNS_STEP void add(const unsigned char *p, std::uint64_t highs, const HighMasks &h, std::size_t n) {
    if (!valid) return;
    const std::uint64_t keep = n == run ? ~0ULL : (1ULL << n) - 1;
    const std::uint64_t lead2 = h.lead2 & keep, lead3 = h.lead3 & keep, lead4 = h.lead4 & keep;
    const std::uint64_t continuation = h.continuation & keep;
    // Bytes from 0x80 that neither lead nor continue: 0xc0, 0xc1, 0xf5 to 0xff.
    if ((highs & keep & ~(continuation | lead2 | lead3 | lead4)) != 0) {
      valid = false;
      return;
    }
    const std::uint64_t wanted =
        due | lead2 << 1U | lead3 << 1U | lead3 << 2U | lead4 << 1U | lead4 << 2U | lead4 << 3U;
    if (((wanted ^ continuation) & keep) != 0) {
      valid = false;
      return;
    }
    // The first byte of the run, when a narrow lead ended the last one.
    if (due != 0 && (low != 0x80 || high != 0xbf) && (p[0] < low || p[0] > high)) {
      valid = false;
      return;
    }
    low = 0x80;
    high = 0xbf;
    // The narrow leads' next bytes: in this run, or the next one's first.
    for (std::uint64_t narrow = h.narrow & keep; narrow != 0; narrow &= narrow - 1) {
      const auto at = static_cast<std::size_t>(std::countr_zero(narrow));
      const Utf8Lead shape = utf8_lead(p[at]);
      if (at + 1 == run) {
        low = shape.low;
        high = shape.high;
      } else if (at + 1 < n && (p[at + 1] < shape.low || p[at + 1] > shape.high)) {
        valid = false;
        return;
      }
    }
    // What the last leads want of the next run (nothing past the sample's end).
    due = n < run ? 0 : lead2 >> 63U | lead3 >> 63U | lead3 >> 62U | lead4 >> 63U | lead4 >> 62U | lead4 >> 61U;
  }
};

// The single-byte views of a sample, built up run by run.
struct Scan {
  TextClass out;
  LineEnds ends;
  LineLengths lines;
  bool any_high = false, any_c1 = false;
  Utf8Check utf8;

  // n bytes (from 1 to 64), none of them odd, with the masks of a run
  // shifted to their first byte.
  FNS_STEP void take(const Masks &m, const HighMasks &h, std::size_t n, std::size_t at) {
    const std::uint64_t keep = n == run ? ~0ULL : (1ULL << n) - 1;
    const std::uint64_t lf = m.lf & keep, cr = m.cr & keep;
    std::uint64_t continuation = 0;
    if ((m.high & keep) != 0) {
      any_high = true;
      continuation = h.continuation & keep;
      any_c1 = any_c1 || (h.c1 & keep) != 0;
    }
    if ((lf | cr) == 0) {
      // A CR just before stands alone.
      if (ends.after_cr) out.cr = true;
      ends.after_cr = false;
      lines.add(at, 0, continuation);
      return;
    }
    const std::uint64_t cr_before = cr << 1U | (ends.after_cr ? 1U : 0U);
    const std::uint64_t paired = lf & cr_before;
    if (paired != 0) out.crlf = true;
    if (lf != paired) out.lf = true;
    // A CR followed by anything but LF stands alone; the last byte's CR
    // waits for the next byte.
    if ((cr_before & ~lf & keep & ~1ULL) != 0 || (ends.after_cr && (lf & 1U) == 0)) out.cr = true;
    ends.after_cr = (cr >> (n - 1) & 1U) != 0;
    lines.add(at, lf | cr, continuation);
  }

  // A whole run with neither a CR nor an odd byte, and no CR just before
  // it: as take() gives for it.
  FNS_STEP void take_unmixed(const Masks &m, const HighMasks &h, std::size_t at) {
    std::uint64_t continuation = 0;
    if (m.high != 0) {
      any_high = true;
      continuation = h.continuation;
      any_c1 = any_c1 || h.c1 != 0;
    }
    if (m.lf != 0) out.lf = true;
    lines.add(at, m.lf, continuation);
  }

  // A run that plain_ascii took, with no CR just before it.
  FNS_STEP void take_plain(std::uint64_t lf, std::size_t at) {
    if (utf8.due != 0) utf8.valid = false;
    if (lf != 0) out.lf = true;
    lines.add(at, lf, 0);
  }

  // An odd byte: false when it makes the sample binary.
  FNS_STEP bool take_odd(unsigned char b) {
    if (byte_classes[b] == not_text) return false;
    out.escapes = out.escapes || b == 0x1b;
    out.overstriking = out.overstriking || b == 0x08;
    if (ends.after_cr) out.cr = true;
    ends.after_cr = false;
    return true;
  }

  // Bytes p[0..n) of a run (all 64 but at the sample's end), whose 64
  // bytes can all be read: false when they make the sample binary.
  bool take_run(const unsigned char *p, std::size_t n, std::size_t base) {
    const Masks m = scan(p);
    return take_scanned(p, n, base, m, m.high != 0 ? scan_high(p) : HighMasks{});
  }

  // take_run once the run's masks are known.
  FNS_STEP bool take_scanned(const unsigned char *p, std::size_t n, std::size_t base, const Masks &m,
                             const HighMasks &h) {
    if (m.high != 0 || utf8.due != 0) utf8.add(p, m.high, h, n);
    std::size_t at = 0;
    while (at < n) {
      const std::uint64_t odd = (m.odd >> at) & (n - at == run ? ~0ULL : (1ULL << (n - at)) - 1);
      const std::size_t plain = odd == 0 ? n - at : static_cast<std::size_t>(std::countr_zero(odd));
      if (plain > 0) {
        take({m.lf >> at, m.cr >> at, m.high >> at, 0}, {h.continuation >> at, h.c1 >> at}, plain, base + at);
        at += plain;
      }
      if (at < n) {
        if (!take_odd(p[at])) return false;
        ++at;
      }
    }
    return true;
  }
};


// The whole runs of a sample from i on: false when they make it binary;
// i is left at the first byte of no whole run.
bool take_whole_runs(Scan &scan_of, const unsigned char *p, std::size_t n, std::size_t &i) {
  for (; i + run <= n; i += run) {
    std::uint64_t lf = 0;
    if (!scan_of.ends.after_cr && plain_ascii(p + i, lf)) {
      scan_of.take_plain(lf, i);
      continue;
    }
    if (!scan_of.take_run(p + i, run, i)) return false;
  }
  return true;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same with AVX2 where the processor has it (with POPCNT and BMI, which
// every processor with AVX2 has): 32 bytes a step.
#define FNS_WIDE __attribute__((target("avx2,popcnt,bmi")))

FNS_WIDE inline std::uint64_t bits_avx2(__m256i low, __m256i high) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
         static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high))) << 32U;
}

FNS_WIDE inline Masks scan_avx2(const unsigned char *p) {
  const __m256i lf = _mm256_set1_epi8('\n'), cr = _mm256_set1_epi8('\r'), tab = _mm256_set1_epi8('\t');
  const __m256i del = _mm256_set1_epi8(0x7f), last_control = _mm256_set1_epi8(0x1f);
  __m256i v[2], is_lf[2], is_cr[2], odd[2];
  for (unsigned half = 0; half < 2; ++half) {
    v[half] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + std::size_t{32} * half));
    is_lf[half] = _mm256_cmpeq_epi8(v[half], lf);
    is_cr[half] = _mm256_cmpeq_epi8(v[half], cr);
    const __m256i control = _mm256_cmpeq_epi8(_mm256_min_epu8(v[half], last_control), v[half]);
    const __m256i usual = _mm256_or_si256(_mm256_or_si256(is_lf[half], is_cr[half]), _mm256_cmpeq_epi8(v[half], tab));
    odd[half] = _mm256_or_si256(_mm256_andnot_si256(usual, control), _mm256_cmpeq_epi8(v[half], del));
  }
  Masks m;
  m.lf = bits_avx2(is_lf[0], is_lf[1]);
  m.cr = bits_avx2(is_cr[0], is_cr[1]);
  m.high = bits_avx2(v[0], v[1]);
  m.odd = bits_avx2(odd[0], odd[1]);
  return m;
}

// As scan_high, with the same signed comparisons.
FNS_WIDE inline __m256i below_avx2(__m256i v, int limit) {
  return _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(limit)), v);
}
FNS_WIDE inline __m256i above_avx2(__m256i v, int limit) {
  return _mm256_cmpgt_epi8(v, _mm256_set1_epi8(static_cast<char>(limit)));
}
FNS_WIDE inline __m256i is_avx2(__m256i v, int b) { return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(b))); }

FNS_WIDE inline HighMasks scan_high_avx2(const unsigned char *p) {
  __m256i continuation[2], c1[2], lead2[2], lead3[2], lead4[2], narrow[2];
  for (unsigned half = 0; half < 2; ++half) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + std::size_t{32} * half));
    continuation[half] = below_avx2(v, -64);
    c1[half] = below_avx2(v, -96);
    lead2[half] = _mm256_and_si256(above_avx2(v, -63), below_avx2(v, -32));
    lead3[half] = _mm256_and_si256(above_avx2(v, -33), below_avx2(v, -16));
    lead4[half] = _mm256_and_si256(above_avx2(v, -17), below_avx2(v, -11));
    narrow[half] = _mm256_or_si256(_mm256_or_si256(is_avx2(v, -32), is_avx2(v, -19)),
                                   _mm256_or_si256(is_avx2(v, -16), is_avx2(v, -12)));
  }
  HighMasks m;
  m.continuation = bits_avx2(continuation[0], continuation[1]);
  m.c1 = bits_avx2(c1[0], c1[1]);
  m.lead2 = bits_avx2(lead2[0], lead2[1]);
  m.lead3 = bits_avx2(lead3[0], lead3[1]);
  m.lead4 = bits_avx2(lead4[0], lead4[1]);
  m.narrow = bits_avx2(narrow[0], narrow[1]);
  return m;
}

FNS_WIDE bool take_run_avx2(Scan &scan_of, const unsigned char *p, std::size_t n, std::size_t base) {
  const Masks m = scan_avx2(p);
  return scan_of.take_scanned(p, n, base, m, m.high != 0 ? scan_high_avx2(p) : HighMasks{});
}

// A whole run that is not plain. In text most such runs hold bytes from
// 0x80 (UTF-8 on most lines) and neither a CR, nor an odd byte, nor a CR
// just before them: those need only the UTF-8 check and the line counts.
FNS_WIDE bool take_whole_run_avx2(Scan &scan_of, const unsigned char *p, std::size_t base) {
  const Masks m = scan_avx2(p);
  // A byte that is never text makes the sample binary, whatever comes
  // before it: most binary files show one in their first run.
  for (std::uint64_t odd = m.odd; odd != 0; odd &= odd - 1)
    if (byte_classes[p[std::countr_zero(odd)]] == not_text) return false;
  const HighMasks h = m.high != 0 ? scan_high_avx2(p) : HighMasks{};
  if ((m.odd | m.cr) != 0 || scan_of.ends.after_cr) return scan_of.take_scanned(p, run, base, m, h);
  if (m.high != 0 || scan_of.utf8.due != 0) scan_of.utf8.add(p, m.high, h, run);
  scan_of.take_unmixed(m, h, base);
  return true;
}

// Most of a text file is plain runs one after another: those are taken in
// a loop of their own that keeps the line counts in registers (no CR can
// come before any but the first, and no continuation byte is in any), four
// runs at a time where it can. A line held within such a block is shorter
// than a very long one, so only the block's first and last LF are looked at.
constexpr std::size_t plain_block = 4 * run;
static_assert(plain_block <= long_line, "a line held within a block is never very long");

// The 64 bytes at p: whether all are printable ASCII, tabs and LFs (ANDed
// into plain, one byte a bit), and where the LFs are.
FNS_WIDE inline std::uint64_t plain_run_avx2(const unsigned char *p, __m256i &plain) {
  const __m256i one = _mm256_set1_epi8(1), space = _mm256_set1_epi8(0x20), tab = _mm256_set1_epi8('\t'),
                lf = _mm256_set1_epi8('\n');
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32));
  const __m256i lf_a = _mm256_cmpeq_epi8(a, lf), lf_b = _mm256_cmpeq_epi8(b, lf);
  // Printable: one more than the byte is above 0x20 as a signed byte.
  const __m256i usual_a = _mm256_or_si256(
      _mm256_or_si256(_mm256_cmpgt_epi8(_mm256_add_epi8(a, one), space), _mm256_cmpeq_epi8(a, tab)), lf_a);
  const __m256i usual_b = _mm256_or_si256(
      _mm256_or_si256(_mm256_cmpgt_epi8(_mm256_add_epi8(b, one), space), _mm256_cmpeq_epi8(b, tab)), lf_b);
  plain = _mm256_and_si256(plain, _mm256_and_si256(usual_a, usual_b));
  return bits_avx2(lf_a, lf_b);
}

FNS_WIDE bool take_whole_runs_avx2(Scan &scan_of, const unsigned char *p, std::size_t n, std::size_t &i) {
  for (; i + run <= n; i += run) {
    if (!scan_of.ends.after_cr) {
      LineLengths &lines = scan_of.lines;
      std::size_t at = i, start = lines.start;
      std::size_t longest_bytes = lines.longest_bytes, longest_characters = lines.longest_characters;
      // The continuation bytes of the line being read, which its length in characters leaves out.
      std::size_t in_line = lines.continuations - lines.continuations_at_start;
      bool any_lf = false;
      // A line ends before first (counted from p); the next one starts at next.
      const auto line_end = [&](std::size_t first, std::size_t next) FNS_WIDE {
        any_lf = true;
        const std::size_t bytes = first - start;
        longest_bytes = std::max(longest_bytes, bytes);
        longest_characters = std::max(longest_characters, bytes - in_line);
        in_line = 0;
        start = next;
      };
      // One plain run at a time; false at the first that is not plain.
      const auto plain_run = [&]() FNS_WIDE {
        __m256i plain = _mm256_set1_epi8(-1);
        const std::uint64_t lfs = plain_run_avx2(p + at, plain);
        if (_mm256_movemask_epi8(plain) != -1) return false;
        if (lfs != 0)
          line_end(at + static_cast<std::size_t>(std::countr_zero(lfs)),
                   at + run - static_cast<std::size_t>(std::countl_zero(lfs)));
        at += run;
        return true;
      };
      // The first run alone: after a run that was not plain (text with bytes
      // from 0x80 on most of its lines) the next one is often not plain
      // either, and a block would be read for nothing.
      if (plain_run()) {
        for (; at + plain_block <= n; at += plain_block) {
          __m256i plain = _mm256_set1_epi8(-1);
          const std::uint64_t lf0 = plain_run_avx2(p + at, plain), lf1 = plain_run_avx2(p + at + run, plain);
          const std::uint64_t lf2 = plain_run_avx2(p + at + 2 * run, plain),
                              lf3 = plain_run_avx2(p + at + 3 * run, plain);
          if (_mm256_movemask_epi8(plain) != -1) break;
          if ((lf0 | lf1 | lf2 | lf3) == 0) continue;
          std::size_t first = 0, last = 0;
          if (lf0 != 0) first = static_cast<std::size_t>(std::countr_zero(lf0));
          else if (lf1 != 0) first = run + static_cast<std::size_t>(std::countr_zero(lf1));
          else if (lf2 != 0) first = 2 * run + static_cast<std::size_t>(std::countr_zero(lf2));
          else first = 3 * run + static_cast<std::size_t>(std::countr_zero(lf3));
          if (lf3 != 0) last = 4 * run - static_cast<std::size_t>(std::countl_zero(lf3));
          else if (lf2 != 0) last = 3 * run - static_cast<std::size_t>(std::countl_zero(lf2));
          else if (lf1 != 0) last = 2 * run - static_cast<std::size_t>(std::countl_zero(lf1));
          else last = run - static_cast<std::size_t>(std::countl_zero(lf0));
          line_end(at + first, at + last);
        }
        while (at + run <= n && plain_run()) {
        }
      }
      if (at != i) {
        // As take_plain for each of these runs.
        if (scan_of.utf8.due != 0) scan_of.utf8.valid = false;
        if (any_lf) {
          scan_of.out.lf = true;
          lines.continuations_at_start = lines.continuations;
        }
        lines.start = start;
        lines.longest_bytes = longest_bytes;
        lines.longest_characters = longest_characters;
        i = at;
        if (i + run > n) break;
      }
    }
    if (!take_whole_run_avx2(scan_of, p + i, i)) return false;
  }
  return true;
}

// AVX2 with the POPCNT and BMI instructions its path is compiled for.
bool has_avx2() { return cpu_runs_avx2_path(); }

bool take_whole_runs_wide(Scan &scan_of, const unsigned char *p, std::size_t n, std::size_t &i) {
  return take_whole_runs_avx2(scan_of, p, n, i);
}

// The sample's last bytes, in a run of their own padded with spaces: most
// are plain, as the runs before them.
FNS_WIDE bool take_last_run_avx2(Scan &scan_of, const unsigned char *p, std::size_t n, std::size_t base) {
  if (!scan_of.ends.after_cr) {
    __m256i plain = _mm256_set1_epi8(-1);
    const std::uint64_t lfs = plain_run_avx2(p, plain);
    if (_mm256_movemask_epi8(plain) == -1) {
      scan_of.take_plain(lfs, base);
      return true;
    }
  }
  return take_run_avx2(scan_of, p, n, base);
}

bool take_last_run_wide(Scan &scan_of, const unsigned char *p, std::size_t n, std::size_t base) {
  return take_last_run_avx2(scan_of, p, n, base);
}

// For looks_like_text: whether the whole runs from i on hold no byte that
// is never text (below 0x20 but neither BEL to CR nor ESC, or DEL); i is
// left at the first byte of no whole run, or of the run that holds one.
__attribute__((target("avx2"))) bool never_text_absent_avx2(const unsigned char *p, std::size_t n, std::size_t &i) {
  // By table, from the byte's two halves: a bit for each row of bytes
  // that holds some never text (0x00 to 0x0f, 0x10 to 0x1f, 0x70 to 0x7f),
  // set in the low half's entry where the byte of that row is never text
  // and in the high half's for that row; bytes from 0x80 look up nothing.
  const __m256i by_low = _mm256_setr_epi8(3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 2, 0, 2, 2, 3, 7,  //
                                          3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 2, 0, 2, 2, 3, 7);
  const __m256i by_high = _mm256_setr_epi8(1, 2, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                           1, 2, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i low_half = _mm256_set1_epi8(0x0f);
  for (; i + run <= n; i += run) {
    __m256i never = _mm256_setzero_si256();
    for (unsigned step = 0; step < run / 32; ++step) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i + std::size_t{32} * step));
      const __m256i high = _mm256_shuffle_epi8(by_high, _mm256_and_si256(_mm256_srli_epi16(v, 4), low_half));
      never = _mm256_or_si256(never, _mm256_and_si256(_mm256_shuffle_epi8(by_low, v), high));
    }
    if (!_mm256_testz_si256(never, never)) return false;
  }
  return true;
}
#else
bool take_whole_runs_wide(Scan &scan_of, const unsigned char *p, std::size_t n, std::size_t &i) {
  return take_whole_runs(scan_of, p, n, i);
}

#endif

// The last bytes of a sample, padded with spaces to a whole run.
bool take_last_run(Scan &scan_of, const unsigned char *p, std::size_t n, std::size_t base) {
  std::uint64_t lf = 0;
  if (!scan_of.ends.after_cr && plain_ascii(p, lf)) {
    scan_of.take_plain(lf, base);
    return true;
  }
  return scan_of.take_run(p, n, base);
}

#if !(defined(__x86_64__) && defined(__GNUC__))
bool take_last_run_wide(Scan &scan_of, const unsigned char *p, std::size_t n, std::size_t base) {
  return take_last_run(scan_of, p, n, base);
}
#endif

}  // namespace

TextClass classify_text(std::span<const unsigned char> sample) { return classify_text(sample, TextVectors::widest); }

TextClass classify_text(std::span<const unsigned char> sample, TextVectors vectors) {
  const unsigned char *p = sample.data();
  const std::size_t n = sample.size();
  if (n == 0) return TextClass{Encoding::empty};
  // UTF-32's little-endian mark starts as UTF-16's does, with two NULs after.
  if (n >= 4 && p[0] == 0xff && p[1] == 0xfe && p[2] == 0 && p[3] == 0) return classify_utf32(sample, true);
  if (n >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0xfe && p[3] == 0xff) return classify_utf32(sample, false);
  if (n >= 2 && p[0] == 0xff && p[1] == 0xfe) return classify_utf16(sample, true);
  if (n >= 2 && p[0] == 0xfe && p[1] == 0xff) return classify_utf16(sample, false);

  // One pass for every single-byte view: UTF-8's multibyte characters hold
  // no byte below 0x80, so the line terminators counted here hold for all.
  // The byte-order mark is no character of the first line.
  const bool bom = n >= 3 && p[0] == 0xef && p[1] == 0xbb && p[2] == 0xbf;
  const std::size_t start = bom ? 3 : 0;
  Scan scan_of;
  scan_of.any_high = bom;
  scan_of.lines.start = start;
  std::size_t i = start;
#if defined(__x86_64__) && defined(__GNUC__)
  const bool wide = vectors == TextVectors::widest && has_avx2();
#else
  const bool wide = false;
  static_cast<void>(vectors);
#endif
  const bool text = wide ? take_whole_runs_wide(scan_of, p, n, i) : take_whole_runs(scan_of, p, n, i);
  if (!text) return TextClass{Encoding::binary};
  if (i < n) {
    // The last bytes in a run of their own, padded with spaces, which are
    // never looked at.
    unsigned char last[run];
    std::memset(last, ' ', sizeof last);
    std::memcpy(last, p + i, n - i);
    if (!(wide ? take_last_run_wide(scan_of, last, n - i, i) : take_last_run(scan_of, last, n - i, i)))
      return TextClass{Encoding::binary};
  }
  TextClass &out = scan_of.out;
  scan_of.ends.finish(out);
  scan_of.lines.end(n, scan_of.lines.continuations);

  out.executable = n >= start + 2 && p[start] == '#' && p[start + 1] == '!';
  if (!scan_of.any_high) {
    out.encoding = Encoding::ascii;
  } else if (scan_of.utf8.valid) {
    out.encoding = bom ? Encoding::utf8_bom : Encoding::utf8;
  } else {
    out.encoding = scan_of.any_c1 ? Encoding::extended_ascii : Encoding::iso8859;
  }
  const bool utf8 = out.encoding == Encoding::utf8 || out.encoding == Encoding::utf8_bom;
  out.longest_line = utf8 ? scan_of.lines.longest_characters : scan_of.lines.longest_bytes;
  return out;
}

bool looks_like_text(std::span<const unsigned char> bytes) { return looks_like_text(bytes, TextVectors::widest); }

bool looks_like_text(std::span<const unsigned char> bytes, TextVectors vectors) {
  const unsigned char *p = bytes.data();
  const std::size_t n = bytes.size();
  // UTF-16 and UTF-32 have zero bytes of their own: the whole classifier decides.
  if (n < 4 || (p[0] == 0xff && p[1] == 0xfe) || (p[0] == 0xfe && p[1] == 0xff) ||
      (p[0] == 0 && p[1] == 0 && p[2] == 0xfe && p[3] == 0xff))
    return classify_text(bytes, vectors).is_text();
  // Otherwise only a byte that is never text makes a sample binary.
  std::size_t i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  if (vectors == TextVectors::widest && has_avx2() && !never_text_absent_avx2(p, n, i)) return false;
#else
  static_cast<void>(vectors);
#endif
#if defined(__SSE2__)
  // Sixty-four bytes a test: below 0x20 but neither BEL to CR nor ESC, or DEL.
  const __m128i last_control = _mm_set1_epi8(0x1f), bel = _mm_set1_epi8(0x07), bel_to_cr = _mm_set1_epi8(0x0d - 0x07);
  const __m128i esc = _mm_set1_epi8(0x1b), del = _mm_set1_epi8(0x7f);
  for (; i + run <= n; i += run) {
    __m128i never = _mm_setzero_si128();
    for (unsigned step = 0; step < run / 16; ++step) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + std::size_t{16} * step));
      const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, last_control), v);
      const __m128i from_bel = _mm_sub_epi8(v, bel);
      const __m128i usual = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(from_bel, bel_to_cr), from_bel), _mm_cmpeq_epi8(v, esc));
      never = _mm_or_si128(never, _mm_or_si128(_mm_andnot_si128(usual, control), _mm_cmpeq_epi8(v, del)));
    }
    if (_mm_movemask_epi8(never) != 0) return false;
  }
#endif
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
    // file(1) writes no "text" after UTF-32's byte order, and nothing of
    // its lines.
    case Encoding::utf32le:
      return "Unicode text, UTF-32, little-endian";
    case Encoding::utf32be:
      return "Unicode text, UTF-32, big-endian";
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
    case Encoding::utf32le:
      return "utf-32le";
    case Encoding::utf32be:
      return "utf-32be";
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
