#pragma once

namespace kivo {

// The settings program's entry: starts the display and the system areas, runs the application
// under its delegate until it is told to end, and returns the process's exit status.
int settingsMain(int argc, char** argv);

}  // namespace kivo
