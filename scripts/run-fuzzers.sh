#!/usr/bin/env bash
# Runs every libFuzzer program of a fuzz build in turn: run-fuzzers.sh BUILD_DIR SECONDS [OPTION...]
# Each starts from its committed corpus and crash inputs and may add to a working corpus in the
# build tree (the committed one stays as it was made); an input that crashes is written to
# BUILD_DIR/crashes/<name>/. The options go on to libFuzzer (e.g. -workers=4 -jobs=4).
# Fails when any program found a crash.
set -uo pipefail
cd "$(dirname "$0")/.."
build=$1
seconds=$2
shift 2

failed=()
found=0
for program in "$build"/bin/fuzz_*; do
    [ -x "$program" ] || continue
    found=1
    name=${program##*/fuzz_}
    work="$build/corpus/$name"
    crashes="$build/crashes/$name"
    mkdir -p "$work" "$crashes"
    dict=()
    [ -f "fuzz/dict/$name.dict" ] && dict=("-dict=fuzz/dict/$name.dict")
    # Qt has no frame pointers: the JSON targets unwind allocations in full, so that the leak
    # inside Qt's JSON parser is told by its entry (fuzz/fuzzenvironment.cpp).
    unwinding=1
    [ "$name" = loadfrompath ] || unwinding=0
    echo "== fuzz_$name for ${seconds}s"
    if ! ASAN_OPTIONS="${ASAN_OPTIONS:-}:fast_unwind_on_malloc=$unwinding" "$program" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
            -artifact_prefix="$crashes/" "${dict[@]}" "$@" \
            "$work" "fuzz/corpus/$name" "fuzz/crashes/$name"; then
        failed+=("$name")
    fi
done

if [ "$found" -eq 0 ]; then
    echo "error: no fuzz programs in $build/bin" >&2
    exit 1
fi
if [ ${#failed[@]} -gt 0 ]; then
    echo "Crashes found by: ${failed[*]} (inputs in $build/crashes/); once fixed, keep each in" \
         "fuzz/crashes/<name>/ so that make test replays it." >&2
    exit 1
fi
