// Whether this processor and the kernel let the text classifier run its
// AVX2 path (AVX2, POPCNT and BMI1, with the YMM registers saved by the
// kernel). Asked with cpuid on first use only: libgcc's own detection
// (__builtin_cpu_supports) runs as a constructor at every start, and cpuid
// is slow under a hypervisor, so a run that never reads text never pays it.
#pragma once

namespace host {

bool cpu_runs_avx2_path();

}  // namespace host
