// Letting the interpreter's lock go around a call into the library, with
// the threads of this extension taking turns to get it back.
//
// Threads that classify one file a call take the lock back once a call.
// When it is held, the interpreter puts the caller to sleep on a condition
// variable and wakes it once the lock is let go: a wake-up costs several
// microseconds, about what classifying a small file does, the lock sits
// unused meanwhile, and with a few threads nearly every return sleeps, so
// that they end up running one at a time. So a thread back from the library
// first waits, spinning, until no other thread of ours is between taking
// the lock back and letting it go at its next call: the lock is then nearly
// always free when it is asked for, and a turn passes from thread to thread
// in a cache line instead of a wake-up. Only the interpreter's own calls
// touch its lock; the turn is a hint beside it, never needed for safety.
//
// A turn lasts a microsecond or less between two calls. One that lasts
// longer than longest_turn (its thread went on to other work, blocked, or
// ended) is taken over by a waiting thread, which then asks for the lock as
// before: a thread that keeps its turn delays the others by that much once.
#pragma once

#include <Python.h>

#include <atomic>
#include <chrono>

namespace lock_turns {

// A turn longer than this has been left (see above).
inline constexpr long long longest_turn_ns = 10'000;

// Letting the lock go takes tens of nanoseconds, unless a thread sleeps in
// the interpreter waiting for it (one that is not ours: the main thread
// woken by a finished future, a thread busy in Python), which has to be
// woken, at a few microseconds each time. Turns passing from one of our
// threads to the next would leave it no chance, until the interpreter makes
// the holder switch after its interval (5 ms): meanwhile every letting go
// wakes it for nothing. So when letting go was slow, our threads stand back
// for long enough that a woken thread finds the lock free.
inline constexpr long long slow_letting_go_ns = 2'000;
inline constexpr long long stand_back_ns = 50'000;
inline std::atomic<long long> stand_back_until_ns{0};

// Whose turn it is, by the address of the thread's token (nullptr: no
// one's), and when it began on the steady clock.
inline std::atomic<const void *> holder{nullptr};
inline std::atomic<long long> since_ns{0};
inline thread_local const char token = 0;

inline long long now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// The turn passes from `from` (nullptr: free) to `self`.
inline bool pass(const void *from, const void *self) {
  return holder.load(std::memory_order_relaxed) == from &&
         holder.compare_exchange_weak(from, self, std::memory_order_acquire, std::memory_order_relaxed);
}

inline void take() {
  const void *self = &token;
  const long long until = stand_back_until_ns.load(std::memory_order_relaxed);
  while (now_ns() < until) relax();
  for (unsigned spin = 0;; ++spin) {
    if (pass(nullptr, self)) break;
    // The clock costs more than a look at the turn: read now and then.
    if (spin % 16 == 15) {
      const void *current = holder.load(std::memory_order_relaxed);
      if (current != nullptr && now_ns() - since_ns.load(std::memory_order_relaxed) > longest_turn_ns &&
          pass(current, self))
        break;
    }
    relax();
  }
  since_ns.store(now_ns(), std::memory_order_relaxed);
}

inline void give() {
  const void *self = &token;
  holder.compare_exchange_strong(self, nullptr, std::memory_order_release, std::memory_order_relaxed);
}

// The lock let go for the object's life (a call into the library), taken
// back in turn.
class Unlocked {
 public:
#ifdef Py_GIL_DISABLED
  // An interpreter without the global lock: nothing to take turns for.
  Unlocked() : state_(PyEval_SaveThread()) {}
  ~Unlocked() { PyEval_RestoreThread(state_); }
#else
  Unlocked() {
    const long long before = now_ns();
    state_ = PyEval_SaveThread();
    const long long after = now_ns();
    if (after - before > slow_letting_go_ns)
      stand_back_until_ns.store(after + stand_back_ns, std::memory_order_relaxed);
    give();
  }
  ~Unlocked() {
    take();
    PyEval_RestoreThread(state_);
  }
#endif
  Unlocked(const Unlocked &) = delete;
  Unlocked &operator=(const Unlocked &) = delete;

 private:
  PyThreadState *state_;
};

}  // namespace lock_turns
