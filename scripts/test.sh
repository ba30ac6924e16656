#!/usr/bin/env bash
# Installs what is needed, builds and runs the whole test suite: the normal build, the same tests
# built with AddressSanitizer and UndefinedBehaviorSanitizer, a short run of every fuzzer, and
# the formatting check.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
"$root/scripts/setup.sh"

status=0
step() { echo; echo "=== $* ==="; }

step "Formatting"
if ! git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror; then
  echo "Some files are not formatted: run clang-format -i on them." >&2
  status=1
fi

step "Build and test"
"$root/scripts/build.sh" build -DRASTELLE_TESTS=ON
(cd build && ctest --output-on-failure -j2 --timeout 600) || status=1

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
