#include "engine/describe/jpeg_describer.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace host {
namespace {

// The segments walked before giving up on a frame header: an encoder
// writes a handful of tables and application segments before it.
constexpr int max_segments = 64;

std::uint32_t be16(std::span<const unsigned char> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) << 8 | b[at + 1];
}

// file(1)'s word for each kind of frame it names.
const char *frame_kind(unsigned marker) {
  switch (marker) {
    case 0xc0: return "baseline";
    case 0xc1: return "extended sequential";
    case 0xc2: return "progressive";
    case 0xc3: return "lossless";
    default: return nullptr;
  }
}

bool is_frame(unsigned marker) {
  // SOF0 to SOF15, less DHT (C4), JPG (C8) and DAC (CC).
  return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

// The most of a comment shown: a description stays a line.
constexpr std::size_t max_comment = 256;

// A comment's bytes as file(1) shows strings: outside printable ASCII in octal.
void append_comment(std::string &out, std::span<const unsigned char> text) {
  out += ", comment: \"";
  for (const unsigned char byte : text) {
    if (byte >= 0x20 && byte < 0x7f) {
      out += static_cast<char>(byte);
      continue;
    }
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\%03o", byte);
    out += escaped;
  }
  out += '"';
}

// ", JFIF standard 1.01, aspect ratio, density 1x1, segment length 16".
void append_jfif(std::string &out, std::span<const unsigned char> app0) {
  // app0: from the marker: FF E0, length, "JFIF\0", version, units, density.
  if (app0.size() < 18) return;
  const unsigned units = app0[11];
  const char *unit_words = units == 0 ? "aspect ratio" : units == 1 ? "resolution (DPI)" : units == 2 ? "resolution (DPCM)" : nullptr;
  char version[16];
  std::snprintf(version, sizeof version, "%u.%02u", app0[9], app0[10]);
  out += ", JFIF standard ";
  out += version;
  if (unit_words != nullptr) {
    out += ", ";
    out += unit_words;
  }
  out += ", density " + std::to_string(be16(app0, 12)) + "x" + std::to_string(be16(app0, 14));
  out += ", segment length " + std::to_string(be16(app0, 2));
}

}  // namespace

std::optional<std::string> describe_jpeg(FileReads &file) {
  const auto start = file.at(0, 3);
  if (start.size() < 3 || start[0] != 0xff || start[1] != 0xd8 || start[2] != 0xff) return std::nullopt;
  std::string out = "JPEG image data";
  std::uint64_t at = 2;
  for (int segment = 0; segment < max_segments; ++segment) {
    const auto head = file.at(at, 4);
    if (head.size() < 4 || head[0] != 0xff) break;
    const unsigned marker = head[1];
    const std::uint32_t length = be16(head, 2);
    if (length < 2) break;
    if (segment == 0 && marker == 0xe0) {
      const auto app0 = file.at(at, 20);
      const bool jfif = app0.size() >= 8 && std::string_view(reinterpret_cast<const char *>(app0.data()) + 4, 4) ==
                                                std::string_view("JFIF", 4);
      if (jfif && app0.size() >= 18 && app0[8] == 0)
        append_jfif(out, app0);
      else if (jfif && app0.size() < 18)
        // A file cut inside the segment: the name and length are there, the
        // version and density are not, so only what is there is shown.
        out += ", JFIF standard, segment length " + std::to_string(be16(app0, 2));
    }
    if (is_frame(marker)) {
      const char *kind = frame_kind(marker);
      const auto frame = file.at(at + 4, 6);
      if (kind == nullptr || frame.size() < 6) break;
      out += ", ";
      out += kind;
      out += ", precision " + std::to_string(frame[0]);
      out += ", " + std::to_string(be16(frame, 3)) + "x" + std::to_string(be16(frame, 1));
      out += ", components " + std::to_string(frame[5]);
      break;
    }
    if (marker == 0xfe) {
      const std::size_t wanted = length - 2 < max_comment ? length - 2 : max_comment;
      const auto text = file.at(at + 4, wanted);
      if (text.size() < wanted) break;
      append_comment(out, text);
    }
    // Start of scan or end of image before any frame: nothing more to say.
    if (marker == 0xda || marker == 0xd9) break;
    at += 2 + static_cast<std::uint64_t>(length);
  }
  return out;
}

}  // namespace host
