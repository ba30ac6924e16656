#!/usr/bin/env bash
# Installs what is needed, builds, and runs pixolve. Arguments are passed to pixolve. Without
# arguments it opens the window where a display exists, and otherwise converts the sample PDF
# on the command line and says where the result went.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
BUILD_TARGET=pixolve "$root/scripts/build.sh" "$root/build"
pixolve="$root/build/bin/pixolve"

if [ $# -gt 0 ]; then
  exec "$pixolve" "$@"
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$pixolve"
fi

out="$root/out"
mkdir -p "$out"
echo "No display here: converting the sample document on the command line."
set +e
"$pixolve" -i "$root/samples/sample.pdf" -o "$out/sample.png" -r -s
code=$?
set -e
if [ $code -eq 0 ]; then
  echo "Done. The pages of samples/sample.pdf were written to $out:"
  ls -1 "$out"/sample*.png
else
  echo "pixolve ended with exit code $code; nothing was written." >&2
fi
exit $code
