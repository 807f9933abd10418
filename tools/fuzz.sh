#!/usr/bin/env bash
# Coverage-guided fuzzing of every module's gateway (tests/fuzz/), with
# Debian's clang-16 and libFuzzer:
#   1. builds the fuzz targets with -fsanitize=fuzzer,address,undefined (the
#      module, the solvers and the substitute host with ASan and UBSan too),
#      and the replay targets with clang's source coverage;
#   2. writes the seeds into tests/fuzz/corpus/<module>/ (the same bytes each
#      time), runs each target for FUZZ_SECONDS (default 60) from the corpus,
#      and merges the inputs that reach new coverage into it;
#   3. prints, per target, the executions and executions per second, then the
#      lines of src/mex/gateway.cpp and of each src/mex/m_*.cpp the corpus covers.
# Any finding (a sanitizer report, a crash, a broken rule of the harness, a
# timeout, a leak) stops the script with status 1; the input is kept in
# <build>/findings/<module>/. Usage: tools/fuzz.sh [build-root] (default build-fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."
root=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
jobs=${JOBS:-8}
# Every module's gateway, src/mex/m_<name>.cpp; each needs its entry in
# tests/fuzz/fuzz_modules.cpp.
mapfile -t modules < <(basename -s .cpp src/mex/m_*.cpp)

tools/install-deps.sh --fuzz
export CC=clang-16 CXX=clang++-16

# The targets alone: the modules' own files link no sanitizer runtime.
build() {
    local dir=$1 engine=$2 flags=$3 prefix=$4
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZ_ENGINE="$engine" \
        -DCMAKE_CXX_FLAGS="$flags" >/dev/null
    cmake --build "$dir" -j"$jobs" --target "${modules[@]/#/$prefix}" >/dev/null
}
echo "== fuzz: build"
build "$root/libfuzzer" libfuzzer \
    "-fsanitize=fuzzer-no-link,address,undefined,float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer" fuzz_
build "$root/coverage" replay "-fprofile-instr-generate -fcoverage-mapping" fuzz_replay_

# Without detect_stack_use_after_return, whose fake stacks, set up for every
# worker a call starts, halve the executions: `make sanitize` replays the
# whole corpus with it, so every input kept here is checked for it there.
export ASAN_OPTIONS=detect_leaks=1:strict_init_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
summary=()
for m in "${modules[@]}"; do
    corpus=tests/fuzz/corpus/$m
    scratch=$root/new/$m
    findings=$root/findings/$m/
    rm -rf "$scratch" "$findings"
    mkdir -p "$scratch" "$findings"
    LLVM_PROFILE_FILE="$root/seeds.profraw" "$root/coverage/tests/fuzz/fuzz_replay_$m" --seeds "$corpus" >/dev/null
    echo "== fuzz: $m for $seconds s"
    log=$root/$m.log
    # New inputs go to the scratch folder (the first); the kept corpus is read.
    if ! "$root/libfuzzer/tests/fuzz/fuzz_$m" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="$findings" "$scratch" "$corpus" >"$log" 2>&1; then
        tail -40 "$log"
        echo "== fuzz: $m: FINDING, input in $findings" >&2
        exit 1
    fi
    "$root/libfuzzer/tests/fuzz/fuzz_$m" -merge=1 "$corpus" "$scratch" >>"$log" 2>&1
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    summary+=("$(printf '%-13s %10s executions in %s s, %6s per second, %s per minute, corpus %s inputs' \
        "$m" "$runs" "$seconds" "$rate" "$((rate * 60))" "$(ls "$corpus" | wc -l)")")
done

echo "== fuzz: coverage of the kept corpus"
profiles=$root/profiles
rm -rf "$profiles"
mkdir -p "$profiles"
objects=()
for m in "${modules[@]}"; do
    LLVM_PROFILE_FILE="$profiles/$m.profraw" "$root/coverage/tests/fuzz/fuzz_replay_$m" "tests/fuzz/corpus/$m"
    objects+=(-object "$root/coverage/tests/fuzz/fuzz_replay_$m")
done
llvm-profdata-16 merge -sparse "$profiles"/*.profraw -o "$profiles/corpus.profdata"
printf '%s\n' "${summary[@]}"
# (Functions of the harness that differ between the targets are reported as
# mismatched; none of the files measured has any.)
llvm-cov-16 report "${objects[@]:1}" -instr-profile="$profiles/corpus.profdata" \
    src/mex/gateway.cpp src/mex/m_*.cpp 2>/dev/null | awk 'NR == 1 || /^-/ || /\.cpp|TOTAL/' |
    awk '{ if ($1 ~ /^-/ || $1 == "Filename") print; else printf "%-70s lines %5s of %5s covered (%s)\n", $1, $8 - $9, $8, $10 }'
