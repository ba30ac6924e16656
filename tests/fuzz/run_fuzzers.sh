#!/bin/sh
# Runs every fuzz target for a while on a copy of its seed corpus.
# Usage: run_fuzzers.sh BUILD_DIR [SECONDS]   (SECONDS defaults to 20)
# Prints one line per target and exits non-zero when any of them fails.
set -u

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 BUILD_DIR [SECONDS]" >&2
    exit 2
fi
build_dir=$1
seconds=${2:-20}
case $seconds in
'' | *[!0-9]*)
    echo "$0: SECONDS must be a whole number" >&2
    exit 2
    ;;
esac
source_dir=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/rastelle-fuzz.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

failed=0
for pair in fuzz_regfile:regfile fuzz_ini:ini fuzz_cmdline:cmdline; do
    target=${pair%%:*}
    corpus=${pair#*:}
    binary=$(find "$build_dir" -type f -name "$target" -perm -u+x | head -n 1)
    if [ -z "$binary" ]; then
        echo "$target: FAILED (not built in $build_dir)"
        failed=1
        continue
    fi
    mkdir -p "$work/$target/corpus" "$work/$target/artifacts"
    cp "$source_dir/corpus/$corpus"/* "$work/$target/corpus/"
    log=$work/$target/log
    "$binary" "$work/$target/corpus" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
        -artifact_prefix="$work/$target/artifacts/" -print_final_stats=1 >"$log" 2>&1
    status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    if [ $status -eq 0 ]; then
        echo "$target: ok (${runs:-?} runs in ${seconds}s)"
    else
        failed=1
        echo "$target: FAILED (exit $status after ${runs:-?} runs); last lines of its log:"
        tail -n 40 "$log" | sed 's/^/    /'
        for artifact in "$work/$target/artifacts"/*; do
            [ -e "$artifact" ] || continue
            kept=$build_dir/$(basename "$artifact")-$target
            cp "$artifact" "$kept"
            echo "    input kept as $kept"
        done
    fi
done
exit $failed
