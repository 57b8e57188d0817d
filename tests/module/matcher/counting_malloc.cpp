// malloc, calloc and realloc replaced for this program only, counting the
// calls made while counting is on. glibc keeps its allocator reachable under
// its own names, which the replacements forward to.
#include "tests/module/matcher/counting_malloc.h"

#include <cstddef>

extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *address, std::size_t size);
void __libc_free(void *address);

void *malloc(std::size_t size) {
  counting_malloc::note();
  return __libc_malloc(size);
}
void *calloc(std::size_t count, std::size_t size) {
  counting_malloc::note();
  return __libc_calloc(count, size);
}
void *realloc(void *address, std::size_t size) {
  counting_malloc::note();
  return __libc_realloc(address, size);
}
void free(void *address) { __libc_free(address); }
}

namespace counting_malloc {
namespace {
// One thread counts at a time; the tests run on one.
bool counting = false;
long calls = 0;
}  // namespace

void note() {
  if (counting) ++calls;
}
void start() {
  calls = 0;
  counting = true;
}
long stop() {
  counting = false;
  return calls;
}

}  // namespace counting_malloc
