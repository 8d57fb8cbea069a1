#!/bin/sh
# Builds the fuzz targets with clang's libFuzzer (and ASan, UBSan) in
# build-fuzz/ and runs each for SECONDS (default 60) on its corpus: the seeds
# in tests/fuzz/corpus/NAME and what earlier runs found, kept in
# build-fuzz/corpus/NAME. An input that breaks a target is written to
# build-fuzz/artifacts/ and the run goes on with the next target; the exit
# status is 1 when any target failed. Works from any directory.
#   sh scripts/fuzz.sh [SECONDS]
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=${FUZZ_BUILD:-$root/build-fuzz}
jobs=${JOBS:-$(nproc)}

case $seconds in
    '' | *[!0-9]*) echo "fuzz: SECONDS must be a whole number, not '$seconds'" >&2; exit 2 ;;
esac

# The targets by name, and where each is built below the build directory.
TARGETS="srec-fuzz:tests/fuzz config-fuzz:tests/fuzz files-fuzz:tests/fuzz \
link-fuzz:tests/fuzz help-fuzz:tests/help"

sh "$root/scripts/install-deps.sh" fuzz
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DHX_FUZZ=ON -DHX_WERROR=OFF
names=""
for t in $TARGETS; do names="$names ${t%%:*}"; done
# shellcheck disable=SC2086
cmake --build "$build" -j "$jobs" --target $names

mkdir -p "$build/artifacts"
failed=""
for t in $TARGETS; do
    name=${t%%:*}
    corpus="$build/corpus/$name"
    seeds="$root/tests/fuzz/corpus/$name"
    mkdir -p "$corpus"
    echo "== $name: $seconds s"
    if ! "$build/${t#*:}/$name" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$name-" "$corpus" "$seeds"; then
        failed="$failed $name"
    fi
done

if [ -n "$failed" ]; then
    echo "fuzz: failed:$failed (inputs in $build/artifacts)" >&2
    exit 1
fi
echo "fuzz: every target ran $seconds s without a fault"
