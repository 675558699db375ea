#pragma once

#include <functional>

namespace kivo {

// Runs `work(0)` ... `work(count - 1)` on a small pool of long-lived threads and returns when
// all are done; the caller works too. Each call's slices may run in any order. When the pool is
// already busy with another caller's loop, the slices run on the calling thread, so a loop
// never waits behind another.
namespace ParallelSlices {

void run(int count, const std::function<void(int slice)>& work);

}  // namespace ParallelSlices
}  // namespace kivo
