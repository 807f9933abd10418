#!/usr/bin/env bash
# Builds both variants of interrupt_cost and runs them in turn, several times
# for each worker count, so that a drift of the machine touches both alike.
# Usage: bench/interrupt_cost.sh [build-dir]
set -euo pipefail
build=${1:-build}
cmake --build "$build" -j"${JOBS:-6}" --target interrupt_cost_checked interrupt_cost_unchecked >/dev/null
for workers in 1 4 8; do
    for round in 1 2 3; do
        "$build/bench/interrupt_cost_unchecked" "$workers"
        "$build/bench/interrupt_cost_checked" "$workers"
    done
done
