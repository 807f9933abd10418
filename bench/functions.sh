#!/usr/bin/env bash
# The user-level functions against their peers: the problems written by
# Python, trelvic_path, trelvic_lasso and trelvic_qp timed in Octave, the
# peers timed in Python on the same files, then the section of
# bench/results/benchmarks.md that reports them.
#   bench/functions.sh [build folder]          (default: build)
#   bench/functions.sh --quick [build folder]  small problems; the section
#                                              goes to the data folder only
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0
if [ "${1:-}" = --quick ]; then
    quick=1
    shift
fi
build=$(cd "${1:-build}" && pwd)
data=bench/results/data/functions
md=bench/results/benchmarks.md
sparse=2000000x400000
dense=2000,4000,8000
lambdas=30
repeats=3
if [ $quick -eq 1 ]; then
    data=bench/results/data/functions-quick
    md=$data/benchmarks.md
    sparse=100000x25000
    dense=500,1000
    lambdas=10
    repeats=2
fi
mkdir -p "$data"

python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3
cores=$(nproc)
workers=$(printf '%s\n' 1 $((cores < 8 ? cores : 8)) "$cores" | sort -nu | paste -sd, -)
load() { cut -d' ' -f1 /proc/loadavg; }
{
    echo "date=$(date -u '+%Y-%m-%d %H:%M UTC')"
    echo "cores=$cores"
    echo "problems=$sparse,$dense,$lambdas"
} >"$data/machine.txt"

echo "== functions: problems"
"$python" bench/functions_problems.py --out "$data" --sparse "$sparse" --dense "$dense"
echo "load_before=$(load)" >>"$data/machine.txt"
echo "== functions: trelvic_path, trelvic_lasso, trelvic_qp"
octave-cli --norc --no-history -q --eval \
    "addpath('$build/toolbox'); addpath('$PWD/bench'); functions_bench('$data', [$workers], $lambdas, $repeats)"
echo "== functions: peers"
"$python" bench/functions_peers.py --data "$data" --threads "$workers" --repeats "$repeats"
echo "load_after=$(load)" >>"$data/machine.txt"
"$python" bench/functions_report.py --data "$data" --md "$md"
echo "written: $md"
