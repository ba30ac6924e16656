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
