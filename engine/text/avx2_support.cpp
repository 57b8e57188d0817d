/*
 * Combines the processor's feature bits with the kernel's enabled register state into one yes or
 * no, worked out once per process.
 */
#include "engine/text/avx2_support.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#endif

namespace host {
namespace {

#if defined(__x86_64__) && defined(__GNUC__)
bool ask_cpu() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
  const bool popcnt = (c & bit_POPCNT) != 0, osxsave = (c & bit_OSXSAVE) != 0, avx = (c & bit_AVX) != 0;
  // Without OSXSAVE the xgetbv below raises an invalid-opcode fault, so this return must stay
  // ahead of it.
  if (!popcnt || !osxsave || !avx) return false;
  // The kernel saves the SSE and AVX state (XCR0 bits 1 and 2).
  unsigned xcr0_low = 0, xcr0_high = 0;
  __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
  if ((xcr0_low & 0x6U) != 0x6U) return false;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
  return (b & bit_AVX2) != 0 && (b & bit_BMI) != 0;
}
#else
bool ask_cpu() { return false; }
#endif

}  // namespace

bool cpu_runs_avx2_path() {
  // Initialised once even when several threads make the first call together.
  static const bool runs = ask_cpu();
  return runs;
}

}  // namespace host
