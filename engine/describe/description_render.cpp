// Writing a description for one file: each value read through the byte
// source and shown in its format; a part whose value cannot be read is left
// out. Numbers are put together byte by byte, so the machine's own byte
// order never matters.
#include <cstdio>
#include <ctime>

#include "engine/describe/description.h"

namespace host {
namespace {

struct Value {
  bool present = false;
  std::uint64_t number = 0;
  std::string string;
  std::string why;  // when not present
};

std::string range_text(std::uint64_t offset, std::size_t n) {
  if (n == 1) return "byte " + std::to_string(offset);
  return "bytes " + std::to_string(offset) + " to " + std::to_string(offset + n - 1);
}

// Reads values; with explain, says why one cannot be read (only --explain
// shows that, and the words cost more than the read).
class Reader {
 public:
  Reader(const std::vector<ValueRead> &reads, const ByteSource &source, bool explain)
      : reads_(reads), source_(source), explain_(explain) {}

  Value read(int index) const {
    const ValueRead &read = reads_[static_cast<std::size_t>(index)];
    Value value;
    std::uint64_t offset = 0;
    if (!where(read, offset, value.why)) return value;
    if (read.kind == ValueRead::Kind::number) return number(read, offset);
    return string(read, offset);
  }

 private:
  bool where(const ValueRead &read, std::uint64_t &offset, std::string &why) const {
    if (read.indirect >= 0) {
      const Value base = this->read(read.indirect);
      if (!base.present) {
        if (explain_) why = "its offset cannot be read: " + base.why;
        return false;
      }
      const std::int64_t sum = static_cast<std::int64_t>(base.number & ((std::uint64_t{1} << 62) - 1)) + read.offset;
      if (base.number >= (std::uint64_t{1} << 62) || sum < 0) {
        if (explain_) why = "its offset, " + std::to_string(base.number) + (read.offset < 0 ? " - " : " + ") +
              std::to_string(read.offset < 0 ? -read.offset : read.offset) + ", lies outside the file";
        return false;
      }
      offset = static_cast<std::uint64_t>(sum);
      return true;
    }
    if (!read.from_end) {
      offset = static_cast<std::uint64_t>(read.offset);
      return true;
    }
    const auto size = source_.size();
    if (!size) {
      if (explain_) why = "the file's size, from which its offset counts, is not known";
      return false;
    }
    if (*size < static_cast<std::uint64_t>(read.offset)) {
      if (explain_) why = "the file is shorter than " + std::to_string(read.offset) + " bytes";
      return false;
    }
    offset = *size - static_cast<std::uint64_t>(read.offset);
    return true;
  }

  Value number(const ValueRead &read, std::uint64_t offset) const {
    Value value;
    unsigned char bytes[8];
    const auto width = static_cast<std::size_t>(read.width);
    if (source_.read(offset, bytes, width) < width) {
      if (explain_) value.why = range_text(offset, width) + " cannot be read";
      return value;
    }
    for (std::size_t i = 0; i < width; ++i) value.number = value.number << 8 | bytes[read.little ? width - 1 - i : i];
    value.number &= read.mask;
    value.present = true;
    return value;
  }

  Value string(const ValueRead &read, std::uint64_t offset) const {
    Value value;
    std::size_t wanted = read.max;
    int stop = read.stop_byte;
    if (read.length_read >= 0) {
      const Value length = this->read(read.length_read);
      if (!length.present) {
        if (explain_) value.why = "its length cannot be read: " + length.why;
        return value;
      }
      if (length.number == 0) {
        value.present = true;  // an empty string is there
        return value;
      }
      wanted = length.number < max_string ? static_cast<std::size_t>(length.number) : max_string;
      stop = 0;
    }
    unsigned char bytes[max_string];
    // string(N,'c') passes over the c bytes it starts with before counting N:
    // read as far as max_string allows, and count from the first other byte.
    const std::size_t got = source_.read(offset, bytes, read.stop_at_zero ? max_string : wanted);
    if (got == 0) {
      if (explain_) value.why = range_text(offset, 1) + " cannot be read";
      return value;
    }
    // A string cut off where what can be read ends shows what is there.
    // string(N,'c') shows the first line that holds something: c bytes
    // before it are passed over.
    std::size_t begin = 0;
    if (read.stop_at_zero)
      while (begin < got && bytes[begin] == stop) ++begin;
    const std::size_t limit = begin + wanted < got ? begin + wanted : got;
    std::size_t end = begin;
    while (end < limit && (stop < 0 || bytes[end] != stop) && !(read.stop_at_zero && bytes[end] == 0)) ++end;
    value.string.assign(reinterpret_cast<const char *>(bytes) + begin, end - begin);
    // A first line that holds nothing is no value: its part is left out.
    value.present = !(read.stop_at_zero && value.string.empty());
    if (!value.present && explain_) value.why = range_text(offset, 1) + " holds no line";
    return value;
  }

  const std::vector<ValueRead> &reads_;
  const ByteSource &source_;
  bool explain_;
};

std::int64_t sign_extended(std::uint64_t value, int width) {
  if (width >= 8) return static_cast<std::int64_t>(value);
  const std::uint64_t sign = std::uint64_t{1} << (8 * width - 1);
  return static_cast<std::int64_t>((value ^ sign) - sign);
}

// As file(1) shows a time: "Thu Dec 24 21:11:17 2026", in the local time
// zone (TZ=UTC for UTC). The number is signed, as time_t is.
bool date_text(std::int64_t seconds, std::string &out) {
  const auto t = static_cast<std::time_t>(seconds);
  if (static_cast<std::int64_t>(t) != seconds) return false;
  std::tm parts{};
  if (localtime_r(&t, &parts) == nullptr) return false;
  char buffer[64];
  const std::size_t n = std::strftime(buffer, sizeof buffer, "%a %b %e %H:%M:%S %Y", &parts);
  if (n == 0) return false;
  out.assign(buffer, n);
  return true;
}

// A string as "%-8.3s" shows it, zero bytes and all: width and precision
// count bytes, as snprintf counts them.
std::string padded(const std::string &string, const std::string &directive) {
  std::size_t i = 1;
  bool left = false;
  while (i < directive.size() && std::string_view("-+ #0").find(directive[i]) != std::string_view::npos) left |= directive[i++] == '-';
  const auto digits = [&] {
    std::size_t value = 0;
    while (i < directive.size() && directive[i] >= '0' && directive[i] <= '9') value = value * 10 + static_cast<std::size_t>(directive[i++] - '0');
    return value;
  };
  const std::size_t width = digits();
  std::size_t precision = std::string::npos;
  if (i < directive.size() && directive[i] == '.') {
    ++i;
    precision = digits();
  }
  std::string text = string.substr(0, precision);
  if (text.size() < width) text.insert(left ? text.size() : 0, width - text.size(), ' ');
  return text;
}

// A string read from the file as file(1) shows it: bytes outside printable
// ASCII as a backslash and three octal digits ("Gr\303\274\303\237e.txt"),
// whatever the locale.
std::string printable_string(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f) {
      out += c;
      continue;
    }
    out += '\\';
    out += static_cast<char>('0' + ((byte >> 6U) & 7U));
    out += static_cast<char>('0' + ((byte >> 3U) & 7U));
    out += static_cast<char>('0' + (byte & 7U));
  }
  return out;
}

// The text a value shows; false (with why) when it shows none.
bool show(const Value &value, const ValueRead &read, const ValueFormat &format, std::string &out, std::string &why) {
  const bool string = read.kind == ValueRead::Kind::string;
  switch (format.show) {
    case ValueFormat::Show::plain:
      out = string ? printable_string(value.string) : std::to_string(value.number);
      return true;
    case ValueFormat::Show::printf: {
      if (string) {
        out = padded(printable_string(value.string), format.printf_directive);
        return true;
      }
      char buffer[2 * max_format_width + 32];
      int n = 0;
      if (format.conversion == 'd')
        n = std::snprintf(buffer, sizeof buffer, format.printf_directive.c_str(),
                          static_cast<long long>(sign_extended(value.number, read.width)));
      else
        n = std::snprintf(buffer, sizeof buffer, format.printf_directive.c_str(), static_cast<unsigned long long>(value.number));
      if (n < 0) {
        why = "it cannot be formatted";
        return false;
      }
      out.assign(buffer, static_cast<std::size_t>(n) < sizeof buffer ? static_cast<std::size_t>(n) : sizeof buffer - 1);
      return true;
    }
    case ValueFormat::Show::words: {
      const std::string *words = format.table->find(value.number);
      if (words == nullptr) {
        why = "table '" + format.table->name + "' has no words for " + std::to_string(value.number);
        return false;
      }
      out = *words;
      return true;
    }
    case ValueFormat::Show::date:
      if (!date_text(sign_extended(value.number, read.width), out)) {
        why = std::to_string(value.number) + " is no date this system can show";
        return false;
      }
      return true;
  }
  return false;
}

// The text description, with " executable" after its encoding or without
// it when asked ("ASCII text executable, with CRLF line terminators"), as
// file(1) writes it for kinds it knows by their content.
void append_text(std::string &out, std::string_view text, DescriptionPiece::Executable executable) {
  constexpr std::string_view word = " executable";
  const std::size_t has = text.find(word);
  if (executable == DescriptionPiece::Executable::as_is || text.empty() ||
      (executable == DescriptionPiece::Executable::added) == (has != std::string_view::npos)) {
    out += text;
    return;
  }
  if (has != std::string_view::npos) {
    out.append(text.substr(0, has)).append(text.substr(has + word.size()));
    return;
  }
  const std::size_t with = text.find(", with ");
  out += text.substr(0, with);
  out += word;
  if (with != std::string_view::npos) out += text.substr(with);
}

}  // namespace

bool Description::render(const ByteSource &source, std::string_view text, std::string &out,
                         std::vector<ShownValue> *shown) const {
  const Reader reader(reads_, source, shown != nullptr);
  // Each part is written straight into out, and taken back when one of its
  // values cannot be read.
  bool first = true;
  bool first_kept = false;
  std::string text_shown, why;
  for (const DescriptionClause &clause : clauses_) {
    const std::size_t start = out.size();
    if (!first) out += ", ";
    bool kept = true;
    for (const DescriptionPiece &piece : clause.pieces) {
      switch (piece.what) {
        case DescriptionPiece::What::literal:
          out += piece.literal;
          break;
        case DescriptionPiece::What::text:
          append_text(out, text, piece.executable);
          break;
        case DescriptionPiece::What::value: {
          const ValueRead &read = reads_[static_cast<std::size_t>(piece.read)];
          const Value value = reader.read(piece.read);
          text_shown.clear();
          why.clear();
          const bool present = value.present && show(value, read, piece.format, text_shown, why);
          if (present) out += text_shown;
          else kept = false;
          if (shown != nullptr) {
            ShownValue about;
            about.written = piece.written;
            about.present = present;
            if (value.present)
              about.raw = read.kind == ValueRead::Kind::string ? value.string : std::to_string(value.number);
            about.shown = text_shown;
            about.why = value.present ? why : value.why;
            shown->push_back(std::move(about));
          }
          break;
        }
      }
      // Without --explain, the rest of a part left out need not be read.
      if (!kept && shown == nullptr) break;
    }
    if (&clause == &clauses_.front()) first_kept = kept;
    if (!kept) {
      out.resize(start);
      continue;
    }
    first = false;
  }
  return first_kept;
}

bool Description::render_plain(std::string_view text, std::string &out) const {
  bool first = true;
  for (const DescriptionClause &clause : clauses_) {
    if (clause.has_value) continue;
    if (!first) out += ", ";
    for (const DescriptionPiece &piece : clause.pieces)
      if (piece.what == DescriptionPiece::What::text) append_text(out, text, piece.executable);
      else out += piece.literal;
    first = false;
  }
  return !clauses_.front().has_value;
}

}  // namespace host
