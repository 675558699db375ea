// A stand-in for KivoSettings in the settings helper's tests: it records its arguments, one
// start per line, in the file KIVO_FAKE_SETTINGS_RECORD names, and then waits until it is told
// to end (or ends at once when KIVO_FAKE_SETTINGS_EXIT is set).
#include <unistd.h>

#include <cstdlib>
#include <fstream>

int main(int argc, char** argv) {
  if (const char* record = std::getenv("KIVO_FAKE_SETTINGS_RECORD")) {
    std::ofstream out(record, std::ios::app);
    out << "start";
    for (int i = 1; i < argc; ++i) out << ' ' << argv[i];
    out << '\n';
  }
  if (std::getenv("KIVO_FAKE_SETTINGS_EXIT") != nullptr) return 0;
  for (;;) ::pause();
}
