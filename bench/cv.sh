#!/usr/bin/env bash
# trelvic_cv against R's cv.glmnet: the problems written by Python (those of
# the functions benchmark, kept between runs of the same sizes), then
# bench/cv_bench.m in Octave, which times both sides in one run,
# interleaved and repeated, on the same folds and lambda grid, with every
# fit of both certified by the same code; then bench/results/cv.md and the
# figures block of docs/performance.md.
#   bench/cv.sh [--quick] [build folder]  (default: build)
# --quick (or CV_QUICK=1): a small problem, one round, its report in its
# data folder only. CV_REPEATS (default 5, quick 1): the rounds;
# CV_VARIANTS (default free,nonneg): x free and x >= 0, or one of them;
# CV_LIMIT (default 300 s): the search for glmnet's thresh stops after a
# failed run that long; CV_START (default 20, 10^-16.5): where that search
# begins on the ladder 1e-7, 10^-7.5, ..., 1e-20.
set -euo pipefail
cd "$(dirname "$0")/.."
quick=${CV_QUICK:-0}
if [ "${1:-}" = --quick ]; then
    quick=1
    shift
fi
build=$(cd "${1:-build}" && pwd)

data=bench/results/data/cv
md=bench/results/cv.md
performance=docs/performance.md
# The functions benchmark's tall problem (the first of its list, so the same
# seed), on a grid down to lambda_max/250, where the least cross-validated
# error lies inside the grid and a path takes about a second on one worker.
sparse=tall:200000x50000:10
problems="{'tall', 0.004}"
lambdas=50
repeats=5
if [ "$quick" = 1 ]; then
    data=bench/results/data/cv-quick
    md=$data/cv.md
    performance=
    sparse=tall:20000x5000:10
    problems="{'tall', 0.01}"
    lambdas=20
    repeats=1
fi
repeats=${CV_REPEATS:-$repeats}
variants=$(echo "${CV_VARIANTS:-free,nonneg}" | sed "s/\([^,]*\)/'\1'/g")
limit=${CV_LIMIT:-300}
start=${CV_START:-20}
mkdir -p "$data/work"

python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3
cores=$(nproc)
workers=$(printf '%s\n' 1 $((cores < 8 ? cores : 8)) | sort -nu | paste -sd' ' -)
started=$(date +%s)
{
    echo "date=$(date -u '+%Y-%m-%d %H:%M UTC')"
    echo "model=$(lscpu | sed -n 's/^Model name:[[:space:]]*//p' | head -1)"
    echo "cores=$cores"
    echo "quick=$quick"
    echo "repeats=$repeats"
    echo "num_lambda=$lambdas"
    echo "glmnet=$(Rscript -e 'cat(format(packageVersion("glmnet")))' 2>/dev/null || echo none)"
    echo "R=$(Rscript -e 'cat(format(getRversion()))' 2>/dev/null || echo none)"
    echo "octave=$(octave-cli --norc --no-history -q --eval 'disp(OCTAVE_VERSION)')"
} >"$data/machine.txt"

echo "== cross-validation: problems (those of earlier runs kept)"
"$python" bench/functions_problems.py --out "$data" --sparse "$sparse"
echo "uptime_before=$(uptime)" >>"$data/machine.txt"
echo "== cross-validation: trelvic_cv and cv.glmnet"
: >"$data/work/peers.log"
octave-cli --norc --no-history -q --eval "addpath('$build/toolbox'); addpath('$PWD/bench'); \
    cv_bench('$data', $problems, struct('variants', {{$variants}}, 'workers', [$workers], 'kFold', 10, \
    'numLambda', $lambdas, 'repeats', $repeats, 'tol', 1e-6, 'limit', $limit, 'start', $start, \
    'rscript', 'Rscript', 'bench', '$PWD/bench'))"
echo "uptime_after=$(uptime)" >>"$data/machine.txt"
echo "elapsed_s=$(($(date +%s) - started))" >>"$data/machine.txt"
"$python" bench/cv_report.py --data "$data" --md "$md" ${performance:+--performance "$performance"}
echo "written: $md${performance:+ and $performance}"
