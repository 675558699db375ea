#!/usr/bin/env python3
"""Writes cmake/KivoHotFunctions.txt, the functions a resting launcher has run.

Usage: scripts/hot-functions.py BUILD/Kivo.app > cmake/KivoHotFunctions.txt

BUILD is a Release build linked in the usual order (cmake -DCMAKE_BUILD_TYPE=Release
-DKIVO_ORDER_HOT_FUNCTIONS=OFF): valgrind names only the functions of the section called .text,
and the ordered link gives the hot functions a section of their own. The script starts the bundle under
valgrind's callgrind on an X server, window manager, session and accessibility bus of its own
(Xvfb, openbox, dbus-daemon, at-spi-bus-launcher), over a fresh home with 1,000 desktop entries, as the memory benchmark does: it waits
until the catalog is ready, shows the panel with Control+Space, hides it with Escape and ends
Kivo; then once more over the same home, whose stores the first start wrote. Every function of
the executable that ran in either is written, one symbol name a line, sorted.

The Release link puts these functions side by side at the front of the executable's code
(Kivo/CMakeLists.txt), so that what start-up and a first showing run lies in few pages and the
rest of the code is never paged in by a launcher at rest. A name that no longer exists is
ignored; run the script again when start-up or the panel's drawing changes much.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time


def wait(condition, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if condition():
            return True
        time.sleep(0.1)
    return False


def functions_of(profile, executable):
    """The functions of `executable` named in a callgrind profile (names left mangled)."""
    objects, names = {}, set()
    current_object = called_object = None
    compressed = re.compile(r"\((\d+)\)(?: (.*))?")
    for line in open(profile, errors="replace"):
        key, _, value = line.rstrip("\n").partition("=")
        if key not in ("ob", "cob", "fn", "cfn"):
            continue
        match = compressed.fullmatch(value)
        ident, name = (match.group(1), match.group(2)) if match else (None, value)
        if key in ("ob", "cob"):
            if name is not None:
                objects[ident] = name
            path = objects.get(ident, name)
            if key == "ob":
                current_object = called_object = path
            else:
                called_object = path
            continue
        owner = current_object if key == "fn" else called_object
        # A called function's object is named only where it differs from the caller's.
        called_object = current_object
        if name is not None and owner is not None and os.path.realpath(owner) == executable:
            # A function in a recursive cycle is named with the cycle's number ("…'2").
            name = re.sub(r"'\d+$", "", name)
            # Symbols only: code callgrind could not name ("0x…", "(below main)") is left out.
            if re.fullmatch(r"[A-Za-z_][\w.$]*", name) and not name.startswith("0x"):
                names.add(name)
    return names


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    bundle = sys.argv[1]
    executable = os.path.realpath(os.path.join(bundle, "Contents/MacOS/Kivo"))
    home = tempfile.mkdtemp(prefix="kivo-hot-")
    profiles = os.path.join(home, "profiles")
    for folder in (".config", ".local/share/applications", "runtime", "profiles"):
        os.makedirs(os.path.join(home, folder))
    os.chmod(os.path.join(home, "runtime"), 0o700)
    for i in range(1000):
        with open(os.path.join(home, ".local/share/applications", f"org.example.App{i}.desktop"), "w") as entry:
            entry.write(f"[Desktop Entry]\nType=Application\nName=Program {i} Writer\nExec=true\n")
    with open(os.path.join(home, ".config/dk.brenvald.kivo.plist"), "w") as settings:
        settings.write('<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><dict>'
                       "<key>setupDone</key><true/><key>introSeen</key><true/></dict></plist>\n")
    read, write = os.pipe()
    processes = []
    try:
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                                pass_fds=[write], stderr=subprocess.DEVNULL)
        processes.append(xvfb)
        os.close(write)
        display = ":" + os.read(read, 64).decode().strip()
        desktop = {"PATH": "/usr/bin:/bin", "DISPLAY": display, "HOME": home, "XDG_DATA_DIRS": "/usr/share"}
        processes.append(subprocess.Popen(["openbox"], env=desktop, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"], env=desktop,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        processes.append(bus)
        session = bus.stdout.readline().decode().strip()
        # The accessibility bus a desktop session starts, as the program tests and benchmarks have.
        os.makedirs(os.path.join(home, "a11y-runtime"), mode=0o700)
        processes.append(subprocess.Popen(
            ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
            env=dict(desktop, DBUS_SESSION_BUS_ADDRESS=session, XDG_RUNTIME_DIR=home + "/a11y-runtime",
                     GSETTINGS_BACKEND="memory"), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        environment = {
            "HOME": home, "XDG_CONFIG_HOME": home + "/.config", "XDG_DATA_HOME": home + "/.local/share",
            "XDG_CACHE_HOME": home + "/.cache", "XDG_STATE_HOME": home + "/.local/state",
            "XDG_DATA_DIRS": home + "/none", "XDG_CONFIG_DIRS": home + "/none",
            "KIVO_RUNTIME_DIR": home + "/runtime", "DISPLAY": display, "PATH": "/usr/bin:/bin",
            "DBUS_SESSION_BUS_ADDRESS": session}
        log_path = os.path.join(home, "kivo.log")

        def panel_shown():
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Kivo$"], env=desktop,
                                   capture_output=True)
            return found.stdout.strip() != b""

        # Two starts in the same home: the first one's stores are there for the second to read,
        # as they are for a person's launcher on every start but its first.
        for _ in range(2):
            # Each process (Kivo and the child modes it starts) writes a profile of its own.
            with open(log_path, "w") as log:
                kivo = subprocess.Popen(["valgrind", "--tool=callgrind", "--trace-children=yes", "--demangle=no",
                                         "--dump-instr=no", f"--callgrind-out-file={profiles}/%p", executable],
                                        env=environment, stderr=log)
            processes.append(kivo)
            if not wait(lambda: "Katalog klart" in open(log_path, errors="replace").read(), 600):
                sys.exit("Kivo did not get ready:\n" + open(log_path, errors="replace").read())
            subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+space"], env=desktop)
            if not wait(panel_shown, 300):
                sys.exit("the panel did not show")
            time.sleep(5)
            subprocess.run(["xdotool", "key", "--clearmodifiers", "Escape"], env=desktop)
            wait(lambda: not panel_shown(), 300)
            # The moment after hiding, when the launcher gives memory back.
            time.sleep(20)
            kivo.send_signal(2)
            kivo.wait(600)
        names = set()
        for profile in os.listdir(profiles):
            path = os.path.join(profiles, profile)
            # The launcher's own processes only, not its child modes (the currency rates' fetch).
            with open(path, errors="replace") as text:
                command = next((line for line in text if line.startswith("cmd:")), "")
            if command.split()[1:] == [executable]:
                names |= functions_of(path, executable)
        if not names:
            sys.exit("no profile of Kivo was written")
        # Callgrind names one of a function's aliases (a constructor's complete-object name where
        # its section bears the base-object one): every name at a named function's address.
        symbols = subprocess.run(["nm", "--defined-only", executable], capture_output=True, text=True).stdout
        at, address_of = {}, {}
        for line in symbols.splitlines():
            fields = line.split()
            if len(fields) == 3 and fields[1] in "tTwW":
                at.setdefault(fields[0], []).append(fields[2])
                address_of[fields[2]] = fields[0]
        names = {alias for name in names for alias in at.get(address_of.get(name), [name])}
        sys.stdout.write("".join(name + "\n" for name in sorted(names)))
    finally:
        for process in reversed(processes):
            if process.poll() is None:
                process.terminate()
                process.wait()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
