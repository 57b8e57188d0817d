// Whether this build runs under ThreadSanitizer, which follows descriptors
// by their numbers and learns of them from the plain calls (open, close):
// the command's ways around those calls are left off there.
#pragma once

namespace cli {

#if defined(__SANITIZE_THREAD__)
inline constexpr bool under_thread_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool under_thread_sanitizer = true;
#else
inline constexpr bool under_thread_sanitizer = false;
#endif
#else
inline constexpr bool under_thread_sanitizer = false;
#endif

}  // namespace cli
