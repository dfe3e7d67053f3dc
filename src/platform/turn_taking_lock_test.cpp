#include "platform/turn_taking_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/thread_label.h"
#include "platform/trace.h"

namespace tamsel {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// Several threads enter one section many times: never two inside at once,
// and every entry's changes are seen by the next (ThreadSanitizer checks
// the plain counters too).
TEST(TurnTakingLockUnderThreads, KeepsOneThreadInsideAtATime) {
  TurnTakingLock lock(nanoseconds(20000));
  std::atomic<int> inside{0};
  int overlaps = 0;
  uint64_t entries = 0;
  constexpr int kThreads = 4;
  constexpr int kEntriesEach = 20000;
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEntriesEach; ++i) {
        const std::lock_guard<TurnTakingLock> section(lock);
        if (inside.fetch_add(1) != 0) ++overlaps;
        ++entries;
        inside.fetch_sub(1);
      }
      lock.LeaveTurn();
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(overlaps, 0);
  EXPECT_EQ(entries, uint64_t{kThreads} * kEntriesEach);
}

// A thread that keeps entering hands the turn on once it has lasted, so a
// thread that waits gets in (without it this test never ends).
TEST(TurnTakingLockUnderThreads, TheHolderHandsOnWhenItsTurnHasLasted) {
  TurnTakingLock lock(nanoseconds(0));
  std::atomic<bool> holderStarted{false};
  std::atomic<bool> waiterGotIn{false};
  uint64_t holderEntries = 0;
  std::thread holder([&] {
    while (!waiterGotIn.load()) {
      const std::lock_guard<TurnTakingLock> section(lock);
      ++holderEntries;
      holderStarted.store(true);
    }
    lock.LeaveTurn();
  });
  while (!holderStarted.load()) std::this_thread::yield();
  {
    const std::lock_guard<TurnTakingLock> section(lock);
    waiterGotIn.store(true);
  }
  lock.LeaveTurn();
  holder.join();
  EXPECT_GT(holderEntries, 0u);
}

// The turn is measured on the clock the holder gives with each entry: here
// an hour passes with every entry, so the turn has lasted at the first check
// after another thread asks, though real time has hardly moved (measured on
// the steady clock, this test would not end for an hour).
TEST(TurnTakingLockUnderThreads, TheTurnLastsOnTheClockGivenWithEachEntry) {
  TurnTakingLock lock(hours(1));
  constexpr int64_t kHourNs = int64_t{3600} * 1'000'000'000;
  std::atomic<bool> holderStarted{false};
  std::atomic<bool> waiterGotIn{false};
  int64_t holderNowNs = 0;  // the holder's own clock
  std::thread holder([&] {
    while (!waiterGotIn.load()) {
      lock.lock([&holderNowNs] { return holderNowNs; });
      holderNowNs += kHourNs;
      holderStarted.store(true);
      lock.unlock();
    }
    lock.LeaveTurn();
  });
  while (!holderStarted.load()) std::this_thread::yield();
  {
    const std::lock_guard<TurnTakingLock> section(lock);
    waiterGotIn.store(true);
  }
  lock.LeaveTurn();
  holder.join();
  EXPECT_TRUE(waiterGotIn.load());
}

// A thread that leaves its turn lets a waiting thread in at once, though its
// turn would last for hours (without leaving, this test never ends).
TEST(TurnTakingLockUnderThreads, AThreadThatLeavesItsTurnLetsTheOthersIn) {
  TurnTakingLock lock(hours(1));
  std::atomic<bool> firstLeft{false};
  std::atomic<bool> secondGotIn{false};
  std::thread first([&] {
    { const std::lock_guard<TurnTakingLock> section(lock); }
    lock.LeaveTurn();
    firstLeft.store(true);
    while (!secondGotIn.load()) std::this_thread::yield();  // stays alive, never enters again
  });
  while (!firstLeft.load()) std::this_thread::yield();
  {
    const std::lock_guard<TurnTakingLock> section(lock);
    secondGotIn.store(true);
  }
  lock.LeaveTurn();
  first.join();
  EXPECT_TRUE(secondGotIn.load());
}

// A holder that stops entering without leaving its turn keeps a waiter out;
// the wait is traced once it lasts, naming the holder by its label (the
// holder leaves only once the trace is written: no time is waited on here
// beyond the lock's own threshold).
TEST(TurnTakingLockUnderThreads, AWaitThatLastsIsTracedNamingTheHolder) {
  TurnTakingLock lock(hours(1), milliseconds(1));
  const int savedLevel = g_nDebugLevel;
  g_nDebugLevel = 1;
  std::atomic<bool> traced{false};
  std::string line;  // written by the waiter, read after the join
  SetTraceSink([&](std::string_view text) {
    line = std::string(text);
    traced.store(true);
  });
  std::atomic<bool> holding{false};
  std::thread holder([&] {
    const ScopedThreadLabel label("Dev[3]", LabelUse::kTracePrefix);
    { const std::lock_guard<TurnTakingLock> section(lock); }
    holding.store(true);
    const auto giveUp =
        std::chrono::steady_clock::now() + std::chrono::seconds(10);  // a lock that never traces
    while (!traced.load() && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
    lock.LeaveTurn();
  });
  while (!holding.load()) std::this_thread::yield();
  {
    const ScopedThreadLabel label("the dialog thread", LabelUse::kDiagnostics);
    const std::lock_guard<TurnTakingLock> section(lock);
  }
  lock.LeaveTurn();
  holder.join();
  SetTraceSink(nullptr);
  g_nDebugLevel = savedLevel;
  EXPECT_NE(line.find("ERR::TurnTakingLock::lock:"), std::string::npos) << line;
  EXPECT_NE(
      line.find(": the dialog thread has waited 1 ms for the turn; Dev[3] holds it and has not handed it on"),
      std::string::npos)
      << line;
}

}  // namespace
}  // namespace tamsel
