// SPDX-License-Identifier: GPL-2.0-or-later
// What a sleep and a wake-up cost in CPU on this machine, at the VGA's frame
// rate: one thread that sleeps until each frame's time, as a single-threaded
// host does, and the same with a second thread woken once a frame, as the
// window's presenting thread is. The difference is the price of handing each
// frame to another thread; on a virtual machine, where a sleeping processor
// leaves the guest, it is far higher than on bare metal.
//
// Usage: wake_cost [SECONDS]   (10: half with one thread, half with two)

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>

namespace {

constexpr std::chrono::nanoseconds kFramePeriod{14'268'000};  // 70.086 Hz

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The process's CPU per frame, in microseconds, over `frames` frames with
// `eachFrame` run after each frame's sleep.
template <typename EachFrame>
double CpuPerFrameMicros(int frames, EachFrame eachFrame) {
  const double start = ProcessCpuSeconds();
  auto next = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) {
    next += kFramePeriod;
    std::this_thread::sleep_until(next);
    eachFrame();
  }
  return (ProcessCpuSeconds() - start) / frames * 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  if (!(seconds > 0)) {
    std::fprintf(stderr, "usage: wake_cost [SECONDS]\n");
    return 2;
  }
  const auto frames =
      static_cast<int>(seconds / 2 * 1e9 / static_cast<double>(kFramePeriod.count()));

  const double alone = CpuPerFrameMicros(frames, [] {});

  std::mutex mutex;
  std::condition_variable posted;
  long long framesPosted = 0;
  long long framesTaken = 0;
  bool finished = false;
  std::thread presenter([&] {
    std::unique_lock lock(mutex);
    while (true) {
      posted.wait(lock, [&] { return framesPosted > framesTaken || finished; });
      if (finished) return;
      framesTaken = framesPosted;
    }
  });
  const double handedOver = CpuPerFrameMicros(frames, [&] {
    {
      const std::lock_guard lock(mutex);
      ++framesPosted;
    }
    posted.notify_one();
  });
  {
    const std::lock_guard lock(mutex);
    finished = true;
  }
  posted.notify_one();
  presenter.join();

  const double framesPerSecond = 1e9 / static_cast<double>(kFramePeriod.count());
  std::printf(
      "CPU a frame, %d frames each: one thread %.1f us, with a second thread woken %.1f us\n",
      frames, alone, handedOver);
  std::printf("a hand-over a frame costs %.1f us, %.2f %% of one core at %.3f Hz\n",
              handedOver - alone, (handedOver - alone) * framesPerSecond * 1e-4, framesPerSecond);
}
