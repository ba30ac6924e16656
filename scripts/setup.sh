#!/usr/bin/env bash
# Installs what Rastelle needs to build, run and test on Debian 12 (only the packages that are
# missing; apt-get runs as root or through sudo).
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libgtest-dev googletest
  libgs10 ghostscript
  libchm-dev fp-utils
  clang libclang-rt-14-dev clang-format
  xdg-utils fonts-dejavu-core
  # installing and packaging: the validators of the desktop entry and the AppStream description,
  # groff for the manual page, dpkg-shlibdeps for the package's dependencies, file to check its output
  desktop-file-utils appstream groff-base dpkg-dev file
  # an X server with a window manager, and the tools that find, read and answer windows in tests
  xvfb openbox xdotool xclip x11-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null; then
  sudo=(sudo)
else
  echo "These packages are missing and this user cannot install them: ${missing[*]}" >&2
  exit 1
fi
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
