/*
 * Sums file counts and bytes under the text of each kind, then writes the sums as JSON, as
 * tab-separated lines or as a table with bars. One add() turns a finding into its key, in the form
 * options.output asks for, and hands it to the other, which updates the map. Tallies filled apart
 * are folded together by merge(), and summary_text() draws the sorted kinds and the total from the
 * result. Nothing here locks the map, so a Tally must not be changed by two threads at once.
 */
#include "cli/report/tally.h"

#include <algorithm>
#include <cinttypes>

#include "cli/report/json_text.h"
#include "cli/report/report_extras.h"

namespace cli {
namespace {

// The bar of the largest kind, in characters: the table stays narrow.
constexpr int bar_width = 24;

// A bar of eighths of a character, from the block elements U+2588..U+258F.
std::string bar(std::uint64_t bytes, std::uint64_t largest) {
  static constexpr const char *eighths[] = {"", "\u258f", "\u258e", "\u258d", "\u258c", "\u258b", "\u258a", "\u2589"};
  // The largest kind gets 24 * 8 = 192 units. With bytes 5 and largest 16 that is 60 units: 7 full
  // blocks, then the half block eighths[4]. The long double keeps the product from wrapping at 64
  // bits.
  const auto units = largest == 0 ? 0
                                  : static_cast<std::uint64_t>(static_cast<long double>(bytes) * bar_width * 8 /
                                                               static_cast<long double>(largest));
  std::string out;
  for (std::uint64_t i = 0; i < units / 8; ++i) out += "\u2588";
  out += eighths[units % 8];
  // A kind with bytes gets at least a sliver.
  if (out.empty() && bytes > 0) out = eighths[1];
  return out;
}

// The number of characters of a bar (each block element is one).
std::size_t bar_columns(std::uint64_t bytes, std::uint64_t largest) {
  const std::string b = bar(bytes, largest);
  // Each block element takes three bytes in UTF-8, so size() alone would overstate the width.
  return b.size() / 3;
}

}  // namespace

void Tally::add(std::string_view kind, std::uint64_t bytes) {
  auto found = kinds_.find(std::string(kind));
  if (found == kinds_.end()) found = kinds_.emplace(std::string(kind), KindTotal{}).first;
  found->second.count += 1;
  found->second.bytes += bytes;
}

void Tally::add(const Options &options, const host::Database &db, const Looked &looked, std::uint64_t bytes) {
  // Kinds are counted without their values, nor each file's own details (an
  // ELF file's build ID): a hundred PNG images of a hundred sizes are one kind.
  Described d = describe(db, looked.kind, true);
  // Only the name is replaced, so the MIME forms keep the same key.
  if (!looked.kind.described_kind.empty()) d.name = looked.kind.described_kind;
  std::string kind;
  if (options.output == Output::json) {
    // JSON keeps the name exactly; text lines show it escaped.
    kind = d.name;
  } else {
    append_kind_text(kind, options, d);
    const ReportExtras extras{looked.more, looked.container ? &*looked.container : nullptr, true};
    append_text_extras(kind, options, db, extras);
  }
  add(kind, bytes);
}

void Tally::merge(const Tally &other) {
  for (const auto &[kind, total] : other.kinds_) {
    KindTotal &mine = kinds_[kind];
    mine.count += total.count;
    mine.bytes += total.bytes;
  }
}

std::vector<std::pair<std::string, KindTotal>> Tally::largest_first() const {
  std::vector<std::pair<std::string, KindTotal>> out(kinds_.begin(), kinds_.end());
  // Names are unique as the map's keys, so the last test leaves no ties and the map's unspecified
  // order cannot show through.
  std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) {
    if (a.second.bytes != b.second.bytes) return a.second.bytes > b.second.bytes;
    if (a.second.count != b.second.count) return a.second.count > b.second.count;
    return a.first < b.first;
  });
  return out;
}

KindTotal Tally::total() const {
  KindTotal all;
  for (const auto &[kind, total] : kinds_) {
    all.count += total.count;
    all.bytes += total.bytes;
  }
  return all;
}

std::string human_size(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  static constexpr const char *units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  long double value = static_cast<long double>(bytes) / 1024;
  std::size_t unit = 0;
  // 5000000 bytes go from 4882.8 KiB to 4.77 MiB and print as "4.8 MiB"; from 10 on the decimal is
  // dropped. A 64-bit count stays below 16 EiB, so the units cannot run out.
  while (value >= 1024 && unit + 1 < std::size(units)) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, value < 10 ? "%.1Lf %s" : "%.0Lf %s", value, units[unit]);
  return text;
}

std::string summary_text(const Options &options, const Tally &tally, bool terminal) {
  const auto kinds = tally.largest_first();
  const KindTotal all = tally.total();
  std::string out;
  if (options.output == Output::json) {
    out = "{\"files\":" + std::to_string(all.count) + ",\"bytes\":" + std::to_string(all.bytes) + ",\"kinds\":[";
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      if (i > 0) out += ',';
      out += '{';
      append_json_field(out, "name", kinds[i].first);
      out += ",\"count\":" + std::to_string(kinds[i].second.count) + ",\"bytes\":" +
             std::to_string(kinds[i].second.bytes) + '}';
    }
    out += "]}\n";
    return out;
  }
  if (!terminal) {
    // The kind can stand last unquoted: the add() that takes a finding passed it through
    // append_printable, which leaves no tab or newline in it.
    for (const auto &[kind, total] : kinds)
      out += std::to_string(total.count) + '\t' + std::to_string(total.bytes) + '\t' + kind + '\n';
    return out;
  }
  const std::uint64_t largest = kinds.empty() ? 0 : kinds.front().second.bytes;
  // Five is the width of "files"; no kind's count has more digits than the total's.
  const std::size_t count_width = std::max<std::size_t>(5, std::to_string(all.count).size());
  const auto row = [&](const std::string &count, const std::string &size, const std::string &drawn,
                       std::size_t drawn_columns, const std::string &kind) {
    out.append(count_width > count.size() ? count_width - count.size() : 0, ' ').append(count);
    out.append(2 + (9 > size.size() ? 9 - size.size() : 0), ' ').append(size).append("  ");
    // Padded by columns, not bytes: a bar of 8 blocks is 24 bytes long and gets 26 - 8 = 18
    // spaces.
    out.append(drawn).append(bar_width + 2 - std::min<std::size_t>(drawn_columns, bar_width), ' ');
    out.append(kind).append("\n");
  };
  row("files", "size", "", 0, "kind");
  for (const auto &[kind, total] : kinds)
    row(std::to_string(total.count), human_size(total.bytes), bar(total.bytes, largest),
        bar_columns(total.bytes, largest), kind);
  row(std::to_string(all.count), human_size(all.bytes), "", 0, "in all");
  return out;
}

}  // namespace cli
