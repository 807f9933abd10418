#!/usr/bin/env bash
# trelvic_path at 1 and 8 workers against glmnet (R, r-cran-glmnet, run as an
# external program) on the two problems of the functions' comparison: A
# 200000x50000 with 10 per row to lambda_max/100, and A 20000x200000 with 2 M
# stored to lambda_max/20; free and x >= 0, 50 lambdas. glmnet scales the loss
# by 1/M: it is given lambda/M, with standardize and intercept off, at each
# thresh of THRESH; its columns are certified by the same gap as ours.
# Usage: bench/lasso_engine_vs_glmnet.sh [build] [scratch]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
scratch=${2:-$(mktemp -d)}
thresholds=${THRESH:-1e-7 1e-9 1e-11}
octave_run() {
    octave --no-gui --no-window-system --norc --no-history -q \
        --eval "addpath('$build/toolbox', '$here/lasso_engine'); $1"
}
run_problem() {
    local name=$1 m=$2 n=$3 perRow=$4 ratio=$5
    local dir=$scratch/$name
    mkdir -p "$dir"
    [ -f "$dir/problem.bin" ] || octave_run "make_problem('$dir', $m, $n, $perRow, 1)"
    echo "== $name: A ${m}x${n}, $perRow per row, to lambda_max*$ratio"
    octave_run "time_path('$dir', $ratio, [1 8])"
    for lower in -Inf 0; do
        for thresh in $thresholds; do
            Rscript "$here/lasso_engine/glmnet_path.R" "$dir" "$lower" "$thresh"
            octave_run "certify_peer('$dir', $lower)"
        done
    done
}
run_problem tall 200000 50000 10 0.01
run_problem wide 20000 200000 100 0.05
