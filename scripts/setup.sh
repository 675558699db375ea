#!/usr/bin/env bash
# Installs the Debian packages that building, testing and benchmarking Kivo need.
# Only what is missing is installed, and the package lists are refreshed at most once.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config make
  libgtest-dev libgmock-dev libbenchmark-dev
  libicu-dev libsqlite3-dev libssl-dev libplist-dev nlohmann-json3-dev
  libxml2-dev libcurl4-openssl-dev libfmt-dev libpsl-dev publicsuffix
  libcairo2-dev libpango1.0-dev libfontconfig-dev libfreetype-dev libharfbuzz-dev
  libgdk-pixbuf-2.0-dev fonts-dejavu-core tzdata
  libsecret-1-dev libglib2.0-dev gnome-keyring libsecret-tools
  libxcb1-dev libxkbcommon-dev libxkbcommon-x11-dev libxcb-xkb-dev libxcb-keysyms1-dev
  libxcb-xtest0-dev libxcb-xinput-dev libxcb-xfixes0-dev libxcb-randr0-dev libxcb-composite0-dev
  libxcb-shape0-dev libxcb-ewmh-dev libxcb-icccm4-dev libxcb-image0-dev libxcb-util-dev
  libxcb-render0-dev libxcb-damage0-dev libxcb-screensaver0-dev
  libxcb-res0-dev
  libatspi2.0-dev librsvg2-dev libcanberra-dev
  libgstreamer1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  gstreamer1.0-alsa gstreamer1.0-pulseaudio
  python3-gi gir1.2-gtk-3.0
  fonts-inter fonts-noto-color-emoji fonts-comic-neue
  locales
  xvfb openbox tint2 xdotool xclip x11-apps x11-utils x11-xkb-utils x11-xserver-utils imagemagick dbus dbus-x11 at-spi2-core
  xsettingsd adwaita-icon-theme xterm shared-mime-info scrot dconf-gsettings-backend
  gsettings-desktop-schemas dconf-service uidmap
  trayer xscreensaver dunst metacity icewm
  i3-wm fluxbox picom
  xserver-xorg-core xserver-xorg-video-dummy xserver-xorg-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

# Without root and without sudo (Debian leaves sudo out when root has a password of its own),
# nothing can be installed from here: say what root has to run instead, and stop.
needsRoot() {
  if [ -n "$sudo" ] && ! command -v sudo > /dev/null; then
    echo "setup: $1, which needs root, and sudo is not installed." >&2
    echo "setup: run this as root (for instance after su -), then run make again:" >&2
    echo "  $2" >&2
    exit 1
  fi
}

if [ ${#missing[@]} -gt 0 ]; then
  needsRoot "these packages are missing: ${missing[*]}" \
    "apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The program tests run Kivo in a Danish locale, whose currency the calculator converts to.
if ! locale -a 2>/dev/null | grep -qix 'da_DK.utf8'; then
  needsRoot "the locale da_DK.UTF-8 is missing" "localedef -i da_DK -f UTF-8 da_DK.UTF-8"
  echo "setup: generating the locale da_DK.UTF-8"
  $sudo localedef -i da_DK -f UTF-8 da_DK.UTF-8
fi
