#!/usr/bin/env bash
# Writes Kivo/code-order.txt: the launcher's functions in the order a start, a few shows of the
# panel and some typing first call them. The Release link lays the launcher's code out in that
# order (Kivo/CMakeLists.txt), so that what a person uses sits together at the front of the
# program, and the pages the kernel maps around each one touched hold little else.
#
# Run it after larger changes to the code the launcher runs at start and while the panel is open;
# an outdated list only lays that code out less well. Needs what `make setup` installs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
work="$root/build/code-order"
JOBS="${JOBS:-$(nproc)}"
mkdir -p "$work"

# An instrumented launcher, which notes every function the first time it runs...
cc -O2 -fPIC -c scripts/code-order/first-calls.c -o "$work/first-calls.o"
cmake -S . -B "$work/instrumented" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIVO_TESTS=OFF -DKIVO_CODE_ORDER=OFF \
      -DCMAKE_CXX_FLAGS=-finstrument-functions -DCMAKE_C_FLAGS=-finstrument-functions \
      -DCMAKE_EXE_LINKER_FLAGS="$work/first-calls.o -pthread" > /dev/null
cmake --build "$work/instrumented" -j "$JOBS" --target Kivo
# ...and a plain one, whose function names (the compiler's clones of them included) the list is
# written in.
cmake -S . -B "$work/plain" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIVO_TESTS=OFF -DKIVO_CODE_ORDER=OFF > /dev/null
cmake --build "$work/plain" -j "$JOBS" --target Kivo

started=()
cleanup() {
  local pid
  for pid in "${started[@]}"; do kill "$pid" 2> /dev/null || true; done
  for pid in "${started[@]}"; do wait "$pid" 2> /dev/null || true; done
}
trap cleanup EXIT

# A private display with a window manager and a session bus, and a home with 1,000 programs.
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1600x1000x24 -nolisten tcp 2> /dev/null &
started+=("$!")
number=""
read -r -t 10 number <&"$displayfd" || true
exec {displayfd}<&-
[ -n "$number" ] || { echo "code-order: the virtual display did not start" >&2; exit 1; }
export DISPLAY=":$number"
openbox --sm-disable > /dev/null 2>&1 &
started+=("$!")
eval "$(dbus-launch --sh-syntax)"
started+=("$DBUS_SESSION_BUS_PID")

home="$work/home"
rm -rf "$home" "$work/calls".*
mkdir -p "$home/.config" "$home/.local/share/applications" "$home/runtime" "$home/no-data"
chmod 700 "$home/runtime"
for i in $(seq 0 999); do
  printf '[Desktop Entry]\nType=Application\nName=Program %d Writer\nExec=true\n' "$i" \
    > "$home/.local/share/applications/org.example.App$i.desktop"
done
cat > "$home/.config/dk.brenvald.kivo.plist" << 'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>setupDone</key><true/><key>introSeen</key><true/></dict></plist>
PLIST

env -i HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_DATA_DIRS="$home/no-data" KIVO_RUNTIME_DIR="$home/runtime" DISPLAY="$DISPLAY" PATH=/usr/bin:/bin \
    DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" KIVO_CODE_ORDER_OUT="$work/calls" \
    "$work/instrumented/Kivo.app/Contents/MacOS/Kivo" 2> "$work/kivo.log" &
kivo=$!
started+=("$kivo")
sleep 4
xdotool key ctrl+space; sleep 1
xdotool type --delay 150 prog; sleep 0.5
xdotool key Down Down Up BackSpace BackSpace BackSpace BackSpace; sleep 0.5
xdotool key Escape; sleep 3
xdotool key ctrl+space; sleep 1
xdotool type --delay 150 writer; sleep 0.5
xdotool key Escape; sleep 3
kill -INT "$kivo"; wait "$kivo" 2> /dev/null || true

calls="$work/calls.$kivo"
[ -s "$calls" ] || { echo "code-order: the launcher noted no calls ($calls)" >&2; exit 1; }
nm --defined-only "$work/instrumented/Kivo.app/Contents/MacOS/Kivo" > "$work/instrumented.nm"
nm --defined-only "$work/plain/Kivo.app/Contents/MacOS/Kivo" > "$work/plain.nm"
python3 - "$calls" "$work/instrumented.nm" "$work/plain.nm" Kivo/code-order.txt << 'PY'
import sys
calls, instrumented, plain, out = sys.argv[1:]
def functions(path):
    for line in open(path):
        fields = line.split()
        if len(fields) == 3 and fields[1] in "tTwW":
            yield int(fields[0], 16), fields[2]
named = dict(functions(instrumented))
# A function's clones (name.isra.0, name.constprop.0, name.part.0) run where it runs; its cold
# part (name.cold) stays with the cold code.
clones = {}
for _, name in functions(plain):
    if not name.endswith(".cold"):
        clones.setdefault(name.split(".")[0], set()).add(name)
order, written = [], set()
for line in open(calls):
    name = named.get(int(line, 16))
    if name is None:
        continue
    for symbol in sorted(clones.get(name.split(".")[0], ())):
        if symbol not in written:
            written.add(symbol)
            order.append(symbol)
open(out, "w").write("".join(symbol + "\n" for symbol in order))
print(f"code-order: {len(order)} functions in Kivo/code-order.txt")
PY
