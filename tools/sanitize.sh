#!/usr/bin/env bash
# The sanitizer stage of CI, after `make test`:
#   1. AddressSanitizer + UndefinedBehaviorSanitizer (with LeakSanitizer) over
#      the whole C++ suite, both flavours: the modules that the tests load with
#      dlopen, the substitute host and the test programs are all built with
#      the sanitizers, and the test programs link the runtime, so it is loaded
#      before any module.
#   2. ThreadSanitizer over the same suite, but for the long barrier run,
#      which only repeats what the shorter barrier tests show.
# Any report fails the stage. Usage: tools/sanitize.sh [build-root]
# (default build-sanitize; each sanitizer gets its own build folder in it).
set -euo pipefail
cd "$(dirname "$0")/.."
root=${1:-build-sanitize}
jobs=${JOBS:-$(nproc)}

# The Octave suites run inside Octave, which is not built with a sanitizer;
# they are left to `make test`.
no_octave=(-DOCTAVE_EXECUTABLE=OFF -DMKOCTFILE_EXECUTABLE=OFF)
# The Python package is built by pip with its own flags, outside the
# sanitizers: its suite is left to `make test` as well.
no_octave+=(-DTRELVIC_PYTHON_TESTS=OFF)

stage() {
    local name=$1 flags=$2
    shift 2
    local dir=$root/$name start=$SECONDS
    echo "== $name: build"
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${no_octave[@]}" \
        -DCMAKE_CXX_FLAGS="$flags -fno-omit-frame-pointer" >/dev/null
    cmake --build "$dir" -j"$jobs" >/dev/null
    echo "== $name: test"
    ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@"
    echo "== $name: passed in $((SECONDS - start)) s"
}

export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
stage asan-ubsan "-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all"

export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
GTEST_FILTER=-*AMillionCycles* stage tsan "-fsanitize=thread"
