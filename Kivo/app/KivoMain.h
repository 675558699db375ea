#pragma once

namespace kivo {

// The program's entry: picks the role from the first argument (a child job, or the launcher),
// refuses to start the launcher inside a process marked as a child, sets "MallocLargeCache" for
// the children it starts, then runs the application until it is told to end.
int kivoMain(int argc, char** argv);

// The exit status of a process marked as a child but started without a job.
inline constexpr int childWithoutJobStatus = 64;

}  // namespace kivo
