#!/usr/bin/env bash
# run-fuzzers.sh BUILD_DIR SECONDS: runs every libFuzzer program in BUILD_DIR/fuzz for SECONDS
# each, starting from its seed corpus in tests/fuzz/corpus/<name without "fuzz_">. New inputs go
# to a scratch corpus, never into the repository. Fails when a fuzzer finds a crash.
set -euo pipefail
build=${1:?usage: run-fuzzers.sh BUILD_DIR SECONDS}
seconds=${2:?usage: run-fuzzers.sh BUILD_DIR SECONDS}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/dolmets-fuzz.XXXXXX)
trap 'rm -rf "$work"' EXIT
# Scratch files of the targets go there too, so a crash leaves nothing behind.
export TMPDIR="$work"
# Leaks of system libraries are not the targets' (as in the sanitizer runs of the tests).
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp}

found=0
for fuzzer in "$build"/fuzz/fuzz_*; do
    [ -x "$fuzzer" ] || continue
    found=1
    name=$(basename "$fuzzer")
    seeds="$root/tests/fuzz/corpus/${name#fuzz_}"
    mkdir -p "$work/$name"
    corpora=("$work/$name")
    [ -d "$seeds" ] && corpora+=("$seeds")
    echo "== $name for ${seconds}s"
    "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$work/$name-" "${corpora[@]}" || {
        echo "$name failed; the input that did it:" >&2
        ls "$work/$name-"* >&2 2>/dev/null || true
        for crash in "$work/$name-"*; do
            [ -e "$crash" ] && cp "$crash" "$build/" && echo "kept as $build/$(basename "$crash")" >&2
        done
        exit 1
    }
done
[ "$found" -eq 1 ] || { echo "no fuzz targets in $build/fuzz" >&2; exit 1; }
