// Writing entries as the TOML database reads them.
#include <algorithm>
#include <cstdio>

#include "engine/database/entry_definition.h"
#include "engine/text/utf8.h"

namespace host {
namespace {

// A literal string keeps backslashes as written, which is what the module's
// escapes and patterns want; a value that a literal string cannot hold (a
// quote, a control byte) is a basic string with its escapes.
void append_string(std::string &out, const std::string &text) {
  bool literal = true;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '\'' || b < 0x20 || b == 0x7f) literal = false;
  }
  if (literal) {
    out.append("'").append(text).append("'");
    return;
  }
  out += '"';
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || b == 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", b);
      out += escape;
    } else {
      out += c;
    }
  }
  out += '"';
}

// A comment holds UTF-8 without control characters but tabs: anything else
// (a file name or an alias in bytes of another encoding) is written as '?',
// so that the text always reads back.
void append_comment(std::string &out, const std::string &text, int &line) {
  std::size_t start = 0;
  while (start <= text.size() && !text.empty()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.append("# ");
    const std::string_view part = std::string_view(text).substr(start, end - start);
    for (std::size_t at = 0; at < part.size();) {
      const auto c = static_cast<unsigned char>(part[at]);
      const std::size_t length = utf8_sequence(part, at);
      if (length == 0 || (c < 0x20 && c != '\t') || c == 0x7f) {
        out += '?';
        at += 1;
      } else {
        out.append(part.substr(at, length));
        at += length;
      }
    }
    out += '\n';
    ++line;
    start = end + 1;
  }
}

void append_key(std::string &out, const char *key, const std::string &value, int &line) {
  out.append(key).append(" = ");
  append_string(out, value);
  out += '\n';
  ++line;
}

}  // namespace

std::string write_toml(const std::vector<EntryDefinition> &entries, const std::string &header, std::vector<int> *lines,
                       bool text) {
  std::string out;
  if (!text) {
    // The same count of lines as below, without the text: comments take a
    // line each, and every key of an entry one.
    int line = 1 + static_cast<int>(header.empty() ? 0 : std::count(header.begin(), header.end(), '\n') + 1) + 2;
    if (lines != nullptr) lines->clear();
    for (const EntryDefinition &entry : entries) {
      ++line;
      if (!entry.comment.empty()) line += static_cast<int>(std::count(entry.comment.begin(), entry.comment.end(), '\n')) + 1;
      if (lines != nullptr) lines->push_back(line);
      line += 2;  // [[entry]] and name
      if (!entry.kind.empty() && entry.kind != entry.name) ++line;
      if (!entry.mime.empty()) ++line;
      if (!entry.parent.empty()) ++line;
      if (entry.gate) ++line;
      if (entry.content != Content::any) ++line;
      if (entry.range > 0) ++line;
      line += static_cast<int>(entry.attributes.size());
    }
    return out;
  }
  int line = 1;
  append_comment(out, header, line);
  out += "\nattributes = [\"FNS_FILENAME\", \"FNS_MAGIC_OFFSET\", \"FNS_MAGIC_TYPE\", \"FNS_MAGIC_MASK\", "
         "\"FNS_MAGIC_MATCH\"]\n";
  line += 2;
  if (lines != nullptr) lines->clear();
  for (const EntryDefinition &entry : entries) {
    out += '\n';
    ++line;
    append_comment(out, entry.comment, line);
    if (lines != nullptr) lines->push_back(line);
    out += "[[entry]]\n";
    ++line;
    append_key(out, "name", entry.name, line);
    if (!entry.kind.empty() && entry.kind != entry.name) append_key(out, "kind", entry.kind, line);
    if (!entry.mime.empty()) append_key(out, "mime", entry.mime, line);
    if (!entry.parent.empty()) append_key(out, "parent", entry.parent, line);
    if (entry.gate) {
      out += "gate = true\n";
      ++line;
    }
    if (entry.content == Content::text) append_key(out, "content", "text", line);
    if (entry.content == Content::binary) append_key(out, "content", "binary", line);
    if (entry.range > 0) {
      out += "range = " + std::to_string(entry.range) + "\n";
      ++line;
    }
    for (const auto &[key, value] : entry.attributes) append_key(out, key.c_str(), value, line);
  }
  return out;
}

}  // namespace host
