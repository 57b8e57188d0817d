// The lines of a text, for the checks that look at how lines start: the
// LFs are found sixty-four bytes at a time, one bit a byte, rather than with
// a call for each line (most lines are short, and most are ruled out by
// their first byte).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace host {

// Where the LFs are among 64 bytes at p, bit k for byte k.
inline std::uint64_t line_feeds_of(const char *p) {
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  std::uint64_t mask = 0;
  for (unsigned step = 0; step < 4; ++step) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + std::size_t{16} * step));
    mask |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf))))
            << (16 * step);
  }
  return mask;
#else
  std::uint64_t mask = 0;
  for (unsigned k = 0; k < 64; ++k)
    if (p[k] == '\n') mask |= std::uint64_t{1} << k;
  return mask;
#endif
}

// Calls at_lf(k) for each LF of text, at k, in order, while it returns true;
// false when one returned false.
template <typename F>
bool each_line_feed(std::string_view text, F &&at_lf) {
  const std::size_t n = text.size();
  std::size_t base = 0;
  for (; base + 64 <= n; base += 64)
    for (std::uint64_t mask = line_feeds_of(text.data() + base); mask != 0; mask &= mask - 1)
      if (!at_lf(base + static_cast<std::size_t>(std::countr_zero(mask)))) return false;
  if (base < n) {
    // The last bytes, copied out: nothing past the text is read.
    char last[64] = {};
    std::memcpy(last, text.data() + base, n - base);
    for (std::uint64_t mask = line_feeds_of(last); mask != 0; mask &= mask - 1)
      if (!at_lf(base + static_cast<std::size_t>(std::countr_zero(mask)))) return false;
  }
  return true;
}

// Calls f(line) for each line that an LF ends, the LF and a CR before it
// left out, while f returns true; with partial, also for what the text ends
// with after its last LF (when anything).
template <typename F>
void each_line(std::string_view text, F &&f, bool partial = false) {
  std::size_t start = 0;
  const auto line = [&](std::size_t end) {
    std::string_view l = text.substr(start, end - start);
    start = end + 1;
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    return f(l);
  };
  if (!each_line_feed(text, line)) return;
  if (partial && start < text.size()) line(text.size());
}

}  // namespace host
