// get_entry_cookie: writes '(NAME,no-type,<VALUE>)' for each recorded
// attribute the entry has, with '>' and '\' in values escaped by a backslash.
#include <cstdint>
#include <cstring>

#include "module/cookie/cookie_table.h"
#include "module/memory/heap_buffer.h"
#include "module/manager/host_calls.h"
#include "module/manager/operations.h"

namespace fns {
namespace {

constexpr bool needs_escape(char c) { return c == '>' || c == '\\'; }

// '(', ',', ',', '<', '>' and ')'.
constexpr std::size_t triple_punctuation = 6;

std::size_t escaped_length(const char *value) {
  std::size_t length = 0;
  for (const char *p = value; *p != '\0'; ++p) length += needs_escape(*p) ? 2 : 1;
  return length;
}

char *append(char *out, const char *text) {
  const std::size_t length = std::strlen(text);
  // The cookie is written piece by piece; its terminator comes last.
  std::memcpy(out, text, length);  // NOLINT(bugprone-not-null-terminated-result)
  return out + length;
}

char *append_escaped(char *out, const char *value) {
  for (const char *p = value; *p != '\0'; ++p) {
    if (needs_escape(*p)) *out++ = '\\';
    *out++ = *p;
  }
  return out;
}

}  // namespace

int32_t get_entry_cookie(void *ns, void *entry, char **cookie) {
  cookie_row rows[cookie_rows];
  copy_cookie_table(rows);
  std::size_t length = 0;
  for (auto &row : rows) {
    const int32_t id = vor_get_attribute_id(ns, row.name);
    if (id == 0) continue;  // an attribute the namespace does not know is absent
    const char *value = vor_get_attribute(ns, entry, id);
    if (value == nullptr) continue;
    row.type = cookie_type;
    row.value = value;
    length += std::strlen(row.name) + std::strlen(row.type) + escaped_length(value) + triple_punctuation;
  }

  heap_buffer text{length + 1};
  if (!text) {
    *cookie = nullptr;
    return 0;
  }
  char *out = text.get();
  for (const auto &row : rows) {
    if (row.value == nullptr) continue;
    *out++ = '(';
    out = append(out, row.name);
    *out++ = ',';
    out = append(out, row.type);
    *out++ = ',';
    *out++ = '<';
    out = append_escaped(out, row.value);
    *out++ = '>';
    *out++ = ')';
  }
  *out = '\0';
  *cookie = text.release();
  return 1;
}

}  // namespace fns
