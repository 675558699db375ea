#pragma once

#include <functional>

namespace kivo {

// Runs `work(0)` ... `work(count - 1)` on a small pool of long-lived threads and returns when
// all are done; the caller works too. Each call's slices may run in any order. When the pool is
// already busy with another caller's loop, the slices run on the calling thread, so a loop
// never waits behind another.
namespace ParallelSlices {

// At most `threads` threads take part, the caller included: waking a thread costs more than a
// small loop gains from it, so the caller says how many its work is worth.
void run(int count, const std::function<void(int slice)>& work, int threads);

// The threads a scan of `entries` index entries is worth: one per 50,000 entries, at least one
// and at most what the pool has.
int threadsFor(long long entries);

}  // namespace ParallelSlices
}  // namespace kivo
