#include "engine/describe/text_content.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/describe/text_lines.h"

#include "engine/text/avx2_support.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace host {
namespace {

constexpr int max_depth = 256;

bool blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A hand-written pull parser: a stack of bits (object or array) and the
// state of what is expected next. Bytes past the last are "the end".
class JsonScan {
 public:
  explicit JsonScan(std::span<const unsigned char> bytes) : b_(bytes) {}

  JsonVerdict run(bool whole) {
    skip();
    if (at_end()) return whole ? JsonVerdict::not_json : JsonVerdict::undecided;
    const Step s = document();
    if (s == Step::bad) return JsonVerdict::not_json;
    if (s == Step::cut || s == Step::deep) return whole && s == Step::cut ? JsonVerdict::not_json : JsonVerdict::undecided;
    skip();
    if (!at_end()) return JsonVerdict::not_json;  // something after the document
    return JsonVerdict::json;
  }

 private:
  enum class Step { ok, bad, cut, deep };

  bool at_end() const { return i_ >= b_.size(); }
  void skip() {
    while (!at_end() && blank(b_[i_])) ++i_;
  }

  // One value, iteratively for arrays and objects.
  Step document() {
    bool stack[max_depth];
    int depth = 0;
    for (;;) {
      skip();
      if (at_end()) return Step::cut;
      const unsigned char c = b_[i_];
      if (c == '{' || c == '[') {
        if (depth == max_depth) return Step::deep;
        stack[depth++] = c == '{';
        ++i_;
        skip();
        if (at_end()) return Step::cut;
        const unsigned char close = c == '{' ? '}' : ']';
        if (b_[i_] == close) {
          ++i_;  // empty: a whole value
          --depth;
        } else {
          if (c == '{') {
            const Step k = key();
            if (k != Step::ok) return k;
          }
          continue;  // the first value
        }
      } else {
        const Step v = scalar();
        if (v != Step::ok) return v;
      }
      // After a value: a comma, or the end of the container.
      for (;;) {
        if (depth == 0) return Step::ok;
        skip();
        if (at_end()) return Step::cut;
        const unsigned char d = b_[i_++];
        if (d == ',') {
          if (stack[depth - 1]) {
            const Step k = key();
            if (k != Step::ok) return k;
          }
          break;  // the next value
        }
        const unsigned char close = stack[depth - 1] ? '}' : ']';
        if (d != close) return Step::bad;
        --depth;
      }
    }
  }

  Step key() {
    skip();
    if (at_end()) return Step::cut;
    if (b_[i_] != '"') return Step::bad;
    const Step s = string();
    if (s != Step::ok) return s;
    skip();
    if (at_end()) return Step::cut;
    return b_[i_++] == ':' ? Step::ok : Step::bad;
  }

  // Past the bytes of a string that need no look of their own (all but a
  // quote, a backslash and the controls), sixteen at a time while as many
  // are left: strings are most of most JSON.
  void skip_plain_string_bytes() {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), last_control = _mm_set1_epi8(0x1f);
    while (i_ + 16 <= b_.size()) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b_.data() + i_));
      const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                           _mm_cmpeq_epi8(_mm_min_epu8(v, last_control), v));
      const auto mask = static_cast<unsigned>(_mm_movemask_epi8(special));
      if (mask != 0) {
        i_ += static_cast<std::size_t>(std::countr_zero(mask));
        return;
      }
      i_ += 16;
    }
#endif
  }

  Step string() {
    ++i_;  // the opening quote
    for (;;) {
      skip_plain_string_bytes();
      if (at_end()) break;
      const unsigned char c = b_[i_++];
      if (c == '"') return Step::ok;
      if (c < 0x20) return Step::bad;
      if (c == '\\') {
        if (at_end()) return Step::cut;
        const unsigned char e = b_[i_++];
        if (e == 'u') {
          for (int k = 0; k < 4; ++k, ++i_) {
            if (at_end()) return Step::cut;
            if (std::isxdigit(b_[i_]) == 0) return Step::bad;
          }
        } else if (std::string_view("\"\\/bfnrt").find(static_cast<char>(e)) == std::string_view::npos) {
          return Step::bad;
        }
      }
    }
    return Step::cut;
  }

  Step word(std::string_view w) {
    for (const char c : w) {
      if (at_end()) return Step::cut;
      if (b_[i_++] != static_cast<unsigned char>(c)) return Step::bad;
    }
    return Step::ok;
  }

  Step number() {
    const auto digits = [&] {
      std::size_t n = 0;
      while (!at_end() && std::isdigit(b_[i_]) != 0) ++i_, ++n;
      return n;
    };
    if (b_[i_] == '-') ++i_;
    if (at_end()) return Step::cut;
    if (b_[i_] == '0') ++i_;
    else if (digits() == 0) return Step::bad;
    if (!at_end() && b_[i_] == '.') {
      ++i_;
      if (digits() == 0) return at_end() ? Step::cut : Step::bad;
    }
    if (!at_end() && (b_[i_] == 'e' || b_[i_] == 'E')) {
      ++i_;
      if (!at_end() && (b_[i_] == '+' || b_[i_] == '-')) ++i_;
      if (digits() == 0) return at_end() ? Step::cut : Step::bad;
    }
    // A number that the bytes' end cuts may go on: only a later byte settles it.
    return Step::ok;
  }

  Step scalar() {
    const unsigned char c = b_[i_];
    if (c == '"') return string();
    if (c == 't') return word("true");
    if (c == 'f') return word("false");
    if (c == 'n') return word("null");
    if (c == '-' || std::isdigit(c) != 0) return number();
    return Step::bad;
  }

  std::span<const unsigned char> b_;
  std::size_t i_ = 0;
};

bool identifier_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// "def name(...):" or "class Name...:" at the start of a line.
bool python_opener(std::string_view line) {
  std::string_view rest;
  if (line.starts_with("def ")) rest = line.substr(4);
  else if (line.starts_with("class ")) rest = line.substr(6);
  else return false;
  if (rest.empty() || !identifier_start(rest[0])) return false;
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  if (line.empty() || line.back() != ':') return false;
  return line.starts_with("class ") || rest.find('(') != std::string_view::npos;
}

// "from NAME import NAME".
bool python_import(std::string_view line) {
  if (!line.starts_with("from ")) return false;
  const std::size_t name_end = line.find(' ', 5);
  if (name_end == std::string_view::npos || name_end == 5 || (!identifier_start(line[5]) && line[5] != '.')) return false;
  for (std::size_t k = 5; k < name_end; ++k)
    if (std::isalnum(static_cast<unsigned char>(line[k])) == 0 && line[k] != '_' && line[k] != '.') return false;
  return line.substr(name_end).starts_with(" import ");
}

// Commas outside double quotes; -1 for a line with commas whose quotes do
// not close.
// spaced: a field holds a space after a comma or before one, as prose does.
int commas(std::string_view line, bool &spaced) {
  // Most lines of most text hold no comma: one scan says so (0 and -1 both
  // rule CSV out).
  if (line.find(',') == std::string_view::npos) return 0;
  int n = 0;
  bool quoted = false;
  for (std::size_t k = 0; k < line.size(); ++k) {
    const char c = line[k];
    if (c == '"') quoted = !quoted;
    else if (c == ',' && !quoted) {
      ++n;
      if ((k + 1 < line.size() && line[k + 1] == ' ') || (k > 0 && line[k - 1] == ' ')) spaced = true;
    }
  }
  return quoted ? -1 : n;
}

// Sixty-four bytes at p, one bit a byte: the LFs, and the letters the
// words of the kinds by their lines start with (c, d, f, i, m, p).
struct LineMarks {
  std::uint64_t lf = 0, marked = 0;
};

LineMarks line_marks(const char *p) {
  LineMarks marks;
#if defined(__SSE2__)
  const auto is = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
  for (unsigned step = 0; step < 4; ++step) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + std::size_t{16} * step));
    const __m128i letter = _mm_or_si128(_mm_or_si128(_mm_or_si128(is(v, 'c'), is(v, 'd')), _mm_or_si128(is(v, 'f'), is(v, 'i'))),
                                        _mm_or_si128(is(v, 'm'), is(v, 'p')));
    const unsigned shift = 16 * step;
    marks.lf |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(is(v, '\n')))) << shift;
    marks.marked |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(letter))) << shift;
  }
#else
  for (unsigned k = 0; k < 64; ++k) {
    const char c = p[k];
    if (c == '\n') marks.lf |= std::uint64_t{1} << k;
    if (c == 'c' || c == 'd' || c == 'f' || c == 'i' || c == 'm' || c == 'p') marks.marked |= std::uint64_t{1} << k;
  }
#endif
  return marks;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same, thirty-two bytes a step where the processor has AVX2.
__attribute__((target("avx2"), always_inline)) inline __m256i is(__m256i v, char c) {
  return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c));
}

__attribute__((target("avx2"))) LineMarks line_marks_avx2(const char *p) {
  LineMarks marks;
  for (unsigned step = 0; step < 2; ++step) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + std::size_t{32} * step));
    const __m256i letter = _mm256_or_si256(
        _mm256_or_si256(_mm256_or_si256(is(v, 'c'), is(v, 'd')), _mm256_or_si256(is(v, 'f'), is(v, 'i'))),
        _mm256_or_si256(is(v, 'm'), is(v, 'p')));
    const unsigned shift = 32 * step;
    marks.lf |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(is(v, '\n')))) << shift;
    marks.marked |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(letter))) << shift;
  }
  return marks;
}
#endif

LineMarks line_marks(const char *p, bool wide) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (wide) return line_marks_avx2(p);
#else
  static_cast<void>(wide);
#endif
  return line_marks(p);
}

}  // namespace

JsonVerdict check_json(std::span<const unsigned char> bytes, bool whole) { return JsonScan(bytes).run(whole); }

// The lines looked at: a program or a table shows itself early.
constexpr std::size_t lines_window = 4096;

std::string_view text_kind_by_content(std::span<const unsigned char> bytes) {
  const std::string_view text(reinterpret_cast<const char *>(bytes.data()), std::min(bytes.size(), lines_window));
  // CSV: every complete line (at most 64 of them) with the same commas, two
  // lines at least; one comma a line only between fields without spaces
  // around it (prose has a comma in many a line).
  int rows = 0;
  int width = -1;
  bool csv = true;
  bool spaced = false;
  each_line(text, [&](std::string_view line) {
    const int n = commas(line, spaced);
    if (n < 1 || (width >= 0 && n != width)) {
      csv = false;
      return false;
    }
    width = n;
    return ++rows < 64;
  });
  if (csv && rows >= 2 && (width >= 2 || !spaced)) return "CSV text";
  // The lines that open with a letter a kind's word starts with, found
  // sixty-four bytes at a time: most lines open with none, and are never
  // looked at one by one.
  const std::size_t n = text.size();
  const bool wide = cpu_runs_avx2_path();
  std::uint64_t carried = 1;  // a line starts at the first byte
  for (std::size_t base = 0; base < n; base += 64) {
    LineMarks marks;
    if (base + 64 <= n) {
      marks = line_marks(text.data() + base, wide);
    } else {
      char last[64] = {};  // nothing past the text is read
      std::memcpy(last, text.data() + base, n - base);
      marks = line_marks(last, wide);
    }
    const std::uint64_t starts = marks.lf << 1U | carried;
    carried = marks.lf >> 63U;
    for (std::uint64_t open = starts & marks.marked; open != 0; open &= open - 1) {
      const auto k = static_cast<unsigned>(std::countr_zero(open));
      const std::size_t at = base + k;
      // Only a line that an LF ends counts: most end within these 64 bytes.
      std::size_t end = 0;
      if (const std::uint64_t later = marks.lf >> k; later != 0) {
        end = at + static_cast<std::size_t>(std::countr_zero(later));
      } else {
        const std::size_t from = base + 64 < n ? base + 64 : n;
        const auto *lf = static_cast<const char *>(std::memchr(text.data() + from, '\n', n - from));
        if (lf == nullptr) return {};
        end = static_cast<std::size_t>(lf - text.data());
      }
      std::string_view line = text.substr(at, end - at);
      if (line.back() == '\r') line.remove_suffix(1);
      switch (line[0]) {
        case 'd':
        case 'c':
          if (python_opener(line)) return "Python source";
          break;
        case 'f':
          if (python_import(line)) return "Python source";
          break;
        case 'i':
        case 'p':
          if (line.starts_with("import java.") || (line.starts_with("public class ") && line.ends_with("{")))
            return "Java source";
          break;
        default:  // 'm': a msgid line, and a whole msgstr line right after it
          if (line.starts_with("msgid \"")) {
            const std::string_view next = text.substr(end + 1);
            if (next.starts_with("msgstr \"") && next.find('\n') != std::string_view::npos)
              return "GNU gettext message catalogue";
          }
          break;
      }
    }
  }
  return {};
}

bool could_be_c(std::span<const unsigned char> bytes) {
  const std::string_view text(reinterpret_cast<const char *>(bytes.data()), std::min(bytes.size(), lines_window));
  if (text.find(';') != std::string_view::npos || text.find('{') != std::string_view::npos) return true;
  if (text.find("/*") != std::string_view::npos) return true;
  bool preprocessor = false;
  each_line(text, [&](std::string_view line) {
    preprocessor = line.starts_with("#include") || line.starts_with("#define") || line.starts_with("#if") ||
                   line.starts_with("//");
    return !preprocessor;
  }, true);  // a file cut inside its first line still shows it
  return preprocessor;
}

}  // namespace host
