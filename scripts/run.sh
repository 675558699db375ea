#!/usr/bin/env bash
# Builds Kivo's bundle and runs it in the foreground on the display DISPLAY names, or, when none
# is set, on a private virtual display whose name it prints. Logs go to standard error; Control-C
# ends Kivo, and whatever this script started ends with it.
set -euo pipefail
cd "$(dirname "$0")/.."

JOBS="${JOBS:-$(nproc)}"
echo "Kivo: building the release build in build/release on $JOBS cores (JOBS=n sets them; a first build takes minutes)." >&2
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIVO_TESTS=OFF -DKIVO_BENCH=ON > /dev/null
# The whole bundle: Kivo and, inside it, the settings program it starts for its settings,
# first-run setup and the intro.
if ! cmake --build build/release -j "$JOBS" --target Kivo KivoSettings; then
  echo "Kivo: the build failed; the compiler's messages are above." >&2
  exit 1
fi
executable="build/release/Kivo.app/Contents/MacOS/Kivo"
echo "Kivo: built $PWD/$executable" >&2

started=()
cleanup() {
  local pid
  for pid in "${started[@]}"; do
    kill "$pid" 2> /dev/null || true
  done
  for pid in "${started[@]}"; do
    wait "$pid" 2> /dev/null || true
  done
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  echo "Kivo: DISPLAY is not set; starting a private virtual display (Xvfb)." >&2
  exec {displayfd}<> <(:)
  Xvfb -displayfd "$displayfd" -screen 0 1280x800x24 -nolisten tcp 2> /dev/null &
  started+=("$!")
  number=""
  read -r -t 10 number <&"$displayfd" || true
  exec {displayfd}<&-
  if [ -z "$number" ]; then
    echo "Kivo: the virtual display did not start." >&2
    exit 1
  fi
  export DISPLAY=":$number"
  # A window manager gives the panel the keyboard focus as a desktop would.
  if command -v openbox > /dev/null; then
    openbox --sm-disable > /dev/null 2>&1 &
    started+=("$!")
  fi
  echo "Kivo: running on the private display $DISPLAY" >&2
  echo "  look:  xwd -root -display $DISPLAY | convert xwd:- kivo.png   (or a VNC viewer)" >&2
  echo "  drive: DISPLAY=$DISPLAY xdotool key ctrl+space; DISPLAY=$DISPLAY xdotool type safari" >&2
fi

# Kivo says itself, once it runs, that it stays in the foreground until Control-C; a start while
# another Kivo runs says that instead and ends.
# Control-C reaches Kivo itself (it shares the terminal's process group); the script waits for
# it to finish its own ending and then ends what it started.
trap ':' INT
status=0
"$executable" || status=$?
if [ "$status" -ne 0 ]; then echo "Kivo: ended with status $status." >&2; fi
exit "$status"
