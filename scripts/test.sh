#!/usr/bin/env bash
# Installs what is needed, builds and runs the whole test suite: the normal build, the same tests
# built with AddressSanitizer and UndefinedBehaviorSanitizer, a short run of every fuzzer, and
# the formatting check. The normal build's tests on a display use an X server started here.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
"$root/scripts/setup.sh"

status=0
step() { echo; echo "=== $* ==="; }

step "X server for the tests on a display"
# Xvfb on a display number it picks itself, with a window manager, for the tests that look at
# pixolve's windows as a user sees them (ctest label "display"); both are stopped when this ends.
xdir=$(mktemp -d)
stop_x() {
  for pid in ${wm_pid:-} ${xvfb_pid:-}; do
    { kill "$pid" && wait "$pid"; } 2>/dev/null || true
  done
  rm -rf "$xdir"
}
trap stop_x EXIT
mkfifo "$xdir/ready"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$xdir/ready" >"$xdir/xvfb.log" 2>&1 &
xvfb_pid=$!
number=""
read -r -t 30 number <"$xdir/ready" || true
wm_ready=0
if [ -n "$number" ]; then
  DISPLAY=":$number" openbox --sm-disable >"$xdir/openbox.log" 2>&1 &
  wm_pid=$!
  # The window manager is ready once it has announced itself on the root window.
  for _ in $(seq 100); do
    if DISPLAY=":$number" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
      wm_ready=1
      break
    fi
    sleep 0.1
  done
fi
test_display=""
if [ $wm_ready -eq 1 ]; then
  test_display=":$number"
  echo "Xvfb with openbox on :$number"
else
  echo "The X server or its window manager did not start; the tests on a display are skipped." >&2
  cat "$xdir"/*.log >&2 || true
  status=1
fi

step "Formatting"
if ! git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror; then
  echo "Some files are not formatted: run clang-format -i on them." >&2
  status=1
fi

step "Build and test"
"$root/scripts/build.sh" build -DRASTELLE_TESTS=ON
(cd build && RASTELLE_TEST_DISPLAY="$test_display" ctest --output-on-failure -j2 --timeout 600) || status=1

step "Package"
# The Debian package of the normal build: its dependencies are named and can be met, and the
# program unpacked from it converts the sample document without a display.
package_check() {
  local dir=$1 deb depends needed apt=() page pages=0
  if ! (cd build && cpack -G DEB -B "$dir/deb") >"$dir/cpack.log" 2>&1; then
    cat "$dir/cpack.log" >&2
    return 1
  fi
  deb=$(echo "$dir"/deb/rastelle_*.deb)
  depends=$(dpkg-deb --field "$deb" Depends)
  echo "$(basename "$deb"): Depends: $depends"
  for needed in libgs10 libqt6core6 libqt6gui6 libqt6widgets6 libchm1 libc6; do
    if ! grep -Eq "(^|, )$needed( |,|$)" <<<"$depends"; then
      echo "The package does not depend on $needed." >&2
      return 1
    fi
  done
  if [ "$(id -u)" -ne 0 ]; then
    if sudo -n true 2>/dev/null; then apt=(sudo -n); else apt=(skip); fi
  fi
  if [ "${apt[*]}" = skip ]; then
    echo "Not root and no sudo: whether apt can meet the dependencies is not checked."
  elif ! "${apt[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install --simulate -qq "$deb" >"$dir/apt.log" 2>&1; then
    cat "$dir/apt.log" >&2
    echo "apt cannot install the package." >&2
    return 1
  fi
  dpkg-deb -x "$deb" "$dir/root" || return 1
  mkdir -p "$dir/out" "$dir/home"
  if ! env -u DISPLAY -u WAYLAND_DISPLAY HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" \
      XDG_CACHE_HOME="$dir/home/.cache" XDG_RUNTIME_DIR="$dir/home" \
      "$dir/root/usr/bin/pixolve" -s -i samples/sample.pdf -o "$dir/out/sample.png"; then
    echo "The packaged pixolve did not convert samples/sample.pdf." >&2
    return 1
  fi
  for page in "$dir"/out/*; do
    if [ "$(file -b --mime-type "$page")" != image/png ]; then
      echo "$page is not a PNG file." >&2
      return 1
    fi
    pages=$((pages + 1))
  done
  if [ $pages -eq 0 ]; then
    echo "The packaged pixolve wrote no page." >&2
    return 1
  fi
  echo "The packaged pixolve wrote $pages PNG pages."
}
pkgdir=$(mktemp -d)
package_check "$pkgdir" || status=1
rm -rf "$pkgdir"

step "Build and test with sanitizers"
# use_tls=0: the leak checker cannot walk the thread-local data that libraries loaded and unloaded
# at run time leave behind (it stops with a fatal error); skipping that data can only add reports.
"$root/scripts/build.sh" build-asan -DRASTELLE_TESTS=ON -DRASTELLE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
(cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
   LSAN_OPTIONS=use_tls=0:suppressions="$root/tests/lsan.supp":print_suppressions=0 \
   UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
   ctest --output-on-failure -j2 --timeout 900) || status=1

step "Fuzzers"
"$root/scripts/build.sh" build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DRASTELLE_FUZZ=ON -DRASTELLE_TESTS=OFF
"$root/tests/fuzz/run_fuzzers.sh" "$root/build-fuzz" "${FUZZ_SECONDS:-20}" || status=1

echo
if [ $status -eq 0 ]; then echo "All checks passed."; else echo "Some checks failed." >&2; fi
exit $status
