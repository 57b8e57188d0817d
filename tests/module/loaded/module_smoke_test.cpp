/*
 * Takes one entry from attributes to verdict through its own module instance: build turns the
 * entry into a block, then match tests a name and sample against it and must store the marker's
 * address in the slot.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/host/module.h"
#include "engine/host/namespace.h"

TEST(ModuleSmoke, LoadsBuildsAndMatches) {
  host::Module module{FNS_MODULE_PATH};
  ASSERT_TRUE(module.loaded()) << module.error();
  host::Namespace ns{host::files_attributes()};
  host::Entry &entry = ns.add_entry("ELF object");
  ns.set(entry, "FNS_FILENAME", "*.o");
  ns.set(entry, "FNS_MAGIC_OFFSET", "0");
  ns.set(entry, "FNS_MAGIC_TYPE", "string");
  // The attribute text holds an octal escape, 177, for the sample's first byte, 0x7f.
  ns.set(entry, "FNS_MAGIC_MATCH", "\\177ELF");
  void *block = nullptr;
  int32_t length = 0;
  ASSERT_EQ(module.build()(&ns, &entry, &block, &length), 0);
  const unsigned char sample[] = {0x7f, 'E', 'L', 'F', 1, 2};
  void *argv[3] = {const_cast<char *>("/tmp/a.o"), const_cast<unsigned char *>(sample),
                   reinterpret_cast<void *>(intptr_t{sizeof sample})};
  int marker = 0;
  void *slot = nullptr;
  EXPECT_EQ(module.match()(3, argv, nullptr, block, &marker, &slot), 0);
  EXPECT_EQ(slot, &marker);
  std::free(block);
}
