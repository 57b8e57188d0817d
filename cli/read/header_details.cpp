/*
 * Refines a finding that already names a database entry by going back to the file's bytes.
 * add_header_details takes one branch by the entry's describer and fills in the line, the MIME
 * type and the short kind; each branch returns before its first write when its describer gives
 * nothing, so the entry's own answer then stands. The binary formats are read through the reader
 * that file_reads_for builds, the text ones from the sample alone. The two bool checks change
 * nothing: callers ask them before adding details, and on true fall back to a parent entry.
 */
#include "cli/read/header_details.h"

#include <sys/stat.h>

#include <string_view>

#include "engine/describe/c_language.h"
#include "engine/describe/deb_describer.h"
#include "engine/describe/elf_describer.h"
#include "engine/describe/jpeg_describer.h"
#include "engine/describe/text_image_header.h"

namespace cli {
namespace {

// file(1) names the set-id and sticky bits of a program before its kind.
std::string mode_prefix(unsigned mode) {
  // Words are joined by commas and one space closes the list, so the result can be put straight
  // before a kind: mode 06755 gives "setuid, setgid ", mode 0755 an empty string.
  std::string out;
  const auto add = [&](const char *word) {
    if (!out.empty()) out += ", ";
    out += word;
  };
  if ((mode & S_ISUID) != 0) add("setuid");
  if ((mode & S_ISGID) != 0) add("setgid");
  if ((mode & S_ISVTX) != 0) add("sticky");
  if (!out.empty()) out += ' ';
  return out;
}

}  // namespace

host::FileReads file_reads_for(const Sample &sample, int fd, host::FileReads::Budget budget, bool past_sample) {
  // Without past_sample, data held in memory is passed over as well as the descriptor, since
  // readable_bytes would return the whole held buffer.
  const std::span<const unsigned char> bytes =
      past_sample ? readable_bytes(sample) : std::span<const unsigned char>(sample.bytes.data(), static_cast<std::size_t>(sample.length));
  // The file's full size is passed even when reads are confined to the sample.
  return host::FileReads(bytes, past_sample ? fd : -1, sample.size > 0 ? static_cast<std::uint64_t>(sample.size) : 0,
                         budget);
}

bool pixmap_without_array(const host::Engine &engine, const Finding &finding, const Sample &sample) {
  // Has to come before the lookup: entry is -1 when there is none, and the cast would make that a
  // huge index.
  if (finding.kind != Finding::Kind::entry || finding.entry < 0) return false;
  const auto &entry = engine.database().entries()[static_cast<std::size_t>(finding.entry)];
  if (entry.effective_describer != host::Describer::xpm) return false;
  const std::string_view text(reinterpret_cast<const char *>(sample.bytes.data()), static_cast<std::size_t>(sample.length));
  // The search for "[]" starts where the first comment closes, so brackets inside that comment do
  // not count. A sample that ends before the comment does is also without an array.
  const std::size_t comment = text.find("*/");
  return comment == std::string_view::npos || text.find("[]", comment) == std::string_view::npos;
}

bool json_cut_short(const host::Engine &engine, const Finding &finding, const Sample &sample) {
  if (finding.kind != Finding::Kind::entry || finding.entry < 0) return false;
  const auto &entry = engine.database().entries()[static_cast<std::size_t>(finding.entry)];
  if (entry.kind != "JSON text data") return false;
  // Past the sample the end is not seen: the document is taken as whole.
  if (sample.size <= 0 || sample.length < sample.size) return false;
  // Both sorts of bracket share one count, and those inside strings are skipped: {"a": [1 ends at
  // depth 2 and is cut short, {"a": "]"} ends at 0 and is whole.
  long depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (int i = 0; i < sample.length; ++i) {
    const unsigned char byte = sample.bytes[static_cast<std::size_t>(i)];
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (byte == '\\')
        escaped = true;
      else if (byte == '"')
        in_string = false;
    } else if (byte == '"') {
      in_string = true;
    } else if (byte == '[' || byte == '{') {
      ++depth;
    } else if (byte == ']' || byte == '}') {
      if (--depth < 0) return false;  // not JSON's to judge here: left as named
    }
  }
  return in_string || depth != 0;
}

void add_header_details(const host::Engine &engine, const Options &options, Finding &finding, const Sample &sample,
                        int fd) {
  if (finding.kind != Finding::Kind::entry || finding.entry < 0) return;
  const auto &entry = engine.database().entries()[static_cast<std::size_t>(finding.entry)];
  if (entry.effective_describer == host::Describer::c) {
    // C by its name or first line; C++ when its lines say so, as file(1) tells them.
    if (!finding.content_known || !finding.content.is_text() ||
        !host::holds_cplusplus({sample.bytes.data(), static_cast<std::size_t>(sample.length)}))
      return;
    finding.described_kind = "C++ source";
    finding.described = finding.described_kind + ", " + finding.content.description();
    finding.described_mime = "text/x-c++";
    return;
  }
  if (entry.effective_describer == host::Describer::netpbm || entry.effective_describer == host::Describer::xpm) {
    // The entry's kind, with the sizes its text header gives after its first part.
    const std::span<const unsigned char> bytes{sample.bytes.data(), static_cast<std::size_t>(sample.length)};
    const bool netpbm = entry.effective_describer == host::Describer::netpbm;
    // Only the sample is searched, so a header that runs beyond it is not followed by reading on.
    const auto values = netpbm ? host::netpbm_size(bytes) : host::xpm_values(bytes);
    if (!values) return;
    std::string kind = entry.kind;
    // Filled in before the split below, so that the placeholder never reaches the output; 6 is the
    // length of "{text}".
    if (const std::size_t text = kind.find("{text}"); text != std::string::npos)
      kind.replace(text, 6, finding.content_known ? finding.content.description() : std::string());
    const std::size_t first = kind.find(", ");
    const std::string head = kind.substr(0, first);
    const std::string rest = first == std::string::npos ? std::string() : kind.substr(first);
    // With kind "A, B" and values "V", netpbm gives "AV, B", so its values must bring their own
    // separator; xpm gives "A, V" and drops the rest.
    finding.described = netpbm ? head + *values + rest : head + ", " + *values;
    // described_mime keeps a bare pointer into the entry's string, so the engine's database must
    // outlive the finding.
    finding.described_mime = entry.mime.empty() ? "application/octet-stream" : entry.mime.c_str();
    finding.described_kind = head;
    return;
  }
  if (entry.effective_describer == host::Describer::deb) {
    host::FileReads file = file_reads_for(sample, fd, host::deb_budget);
    auto deb = host::describe_deb(file);
    if (!deb) return;
    finding.described = std::move(*deb);
    finding.described_mime = entry.mime.empty() ? "application/vnd.debian.binary-package" : entry.mime.c_str();
    finding.described_kind = "Debian binary package";
    return;
  }
  if (entry.effective_describer == host::Describer::jpeg) {
    host::FileReads file = file_reads_for(sample, fd, host::jpeg_budget);
    auto jpeg = host::describe_jpeg(file);
    if (!jpeg) return;
    finding.described = std::move(*jpeg);
    finding.described_mime = entry.mime.empty() ? "image/jpeg" : entry.mime.c_str();
    finding.described_kind = "JPEG image data";
    return;
  }
  if (entry.effective_describer != host::Describer::elf) return;
  // -e elf: the header alone, from the sample; the database's kind and type stand.
  host::FileReads file = file_reads_for(sample, fd, host::elf_budget, !options.exclude.elf);
  auto elf = host::describe_elf(file);
  if (!elf) return;
  if (options.exclude.elf) {
    finding.described = mode_prefix(sample.mode) + entry.kind + elf->header;
    finding.described_mime = entry.mime.empty() ? "application/octet-stream" : entry.mime.c_str();
    finding.described_kind = entry.kind;
    return;
  }
  // The mode words go into the full line only; described_kind stays without them, so a setuid
  // program has the same short kind as a plain one.
  finding.described = mode_prefix(sample.mode) + elf->text;
  // Only the pointer is copied, and elf ends with this function: the MIME text must live in
  // storage that outlasts it.
  finding.described_mime = elf->mime;
  finding.described_kind = std::move(elf->kind);
}

}  // namespace cli
