#!/usr/bin/env bash
# The user-level functions against their peers: the problems written by
# Python (kept between runs of the same sizes), then bench/functions_bench.m
# in Octave, which times trelvic_path, trelvic_lasso and trelvic_qp, runs
# the peers as external programs (glmnet in R; scikit-learn and FISTA in
# Python) and certifies every system's results with the same code, then
# the section of bench/results/benchmarks.md and the figures of
# docs/performance.md that report them.
#   bench/functions.sh [--quick] [--side ours|peers|both] [build folder]  (default: build)
# --quick (or FUNCTIONS_QUICK=1): small problems, one run each (five
# minutes with the functions of 2026-12-26, most of it theirs); its report
# goes to its data folder only. --side peers times the
# peers alone (their report marks the functions' side as not run).
# FUNCTIONS_BUDGET (seconds, default 90, quick 5): a system's runs of one
# case stop repeating once they have taken that long; FUNCTIONS_LIMIT
# (default 300, quick 5): a FISTA run gives up after that long, and the
# search for a peer's setting stops after a run that long;
# FUNCTIONS_QP_MAXEPOCHS (default 20000, quick 2000) bounds trelvic_qp;
# FUNCTIONS_DENSE chooses the dense QPs (default W2000,W8000,W16000,F2000,F8000).
set -euo pipefail
cd "$(dirname "$0")/.."
quick=${FUNCTIONS_QUICK:-0}
side=both
while [ $# -gt 0 ]; do
    case $1 in
        --quick) quick=1 ;;
        --side) side=$2; shift ;;
        *) break ;;
    esac
    shift
done
case $side in ours | peers | both) ;; *) echo "functions.sh: --side is ours, peers or both" >&2; exit 2 ;; esac
build=$(cd "${1:-build}" && pwd)

data=bench/results/data/functions
md=bench/results/benchmarks.md
performance=docs/performance.md
sparse=tall:200000x50000:10,wide:20000x200000:100,large:2000000x400000:20
ratios="{'tall', 0.01; 'wide', 0.05; 'large', 0.01}"
dense=${FUNCTIONS_DENSE:-W2000,W8000,W16000,F2000,F8000}
lambdas=50
repeats=3
budget=90
limit=300
maxepochs=20000
if [ "$quick" = 1 ]; then
    data=bench/results/data/functions-quick
    md=$data/benchmarks.md
    performance=
    sparse=tall:20000x5000:10,wide:2000x20000:100,large:100000x20000:20
    dense=${FUNCTIONS_DENSE:-W500,F500}
    lambdas=10
    repeats=1
    budget=5
    limit=5
    maxepochs=2000
fi
budget=${FUNCTIONS_BUDGET:-$budget}
limit=${FUNCTIONS_LIMIT:-$limit}
maxepochs=${FUNCTIONS_QP_MAXEPOCHS:-$maxepochs}
mkdir -p "$data/work"

python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3
cores=$(nproc)
workers=$(printf '%s\n' 1 $((cores < 8 ? cores : 8)) "$cores" | sort -nu | paste -sd' ' -)
qp_workers=$(printf '%s\n' 1 $((cores < 8 ? cores : 8)) | sort -nu | paste -sd' ' -)
dense_cells=$(echo "$dense" | sed "s/\([^,]*\)/'\1'/g")
load() { cut -d' ' -f1 /proc/loadavg; }
started=$(date +%s)
{
    echo "date=$(date -u '+%Y-%m-%d %H:%M UTC')"
    echo "cores=$cores"
    echo "side=$side"
    echo "quick=$quick"
    echo "repeats=$repeats"
    echo "budget_s=$budget"
    echo "limit_s=$limit"
    echo "qp_max_epochs=$maxepochs"
    echo "num_lambda=$lambdas"
    echo "glmnet=$(Rscript -e 'cat(format(packageVersion("glmnet")))' 2>/dev/null || echo none)"
    echo "sklearn=$("$python" -c 'import sklearn; print(sklearn.__version__)')"
    echo "numpy=$("$python" -c 'import numpy; print(numpy.__version__)')"
} >"$data/machine.txt"

echo "== functions: problems (those of earlier runs kept)"
"$python" bench/functions_problems.py --out "$data" --sparse "$sparse" --dense "$dense"
echo "load_before=$(load)" >>"$data/machine.txt"
echo "== functions: trelvic_path, trelvic_lasso, trelvic_qp and their peers ($side)"
: >"$data/work/peers.log"
octave-cli --norc --no-history -q --eval "addpath('$build/toolbox'); addpath('$PWD/bench'); \
    functions_bench('$data', $ratios, {$dense_cells}, struct('side', '$side', 'workers', [$workers], \
    'qpWorkers', [$qp_workers], 'numLambda', $lambdas, 'repeats', $repeats, 'budget', $budget, \
    'limit', $limit, 'qpMaxEpochs', $maxepochs, 'tol', 1e-6, 'qpTol', 1e-8, 'python', '$python', \
    'rscript', 'Rscript', 'bench', '$PWD/bench'))"
echo "load_after=$(load)" >>"$data/machine.txt"
echo "elapsed_s=$(($(date +%s) - started))" >>"$data/machine.txt"
"$python" bench/functions_report.py --data "$data" --md "$md" ${performance:+--performance "$performance"}
echo "written: $md${performance:+ and $performance}"
