#!/usr/bin/env bash
# The Lasso functions' answers beside glmnet's (not their times): the
# coefficients of trelvic_path case by case (bench/glmnet_agreement.m) and
# trelvic_cv's curve and choices with glmnet's folds (bench/cv_against_glmnet.m),
# both running R's glmnet as an external program. Writes what they print
# to bench/results/glmnet_agreement.md.
#   bench/glmnet_checks.sh [build folder]  (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
out=bench/results/glmnet_agreement.md
octave=${OCTAVE:-octave}
run() {
    "$octave" --no-gui --no-window-system --norc --no-history -q \
        --eval "addpath('$build/toolbox', '$PWD/bench'); $1"
}
agreement=$(run glmnet_agreement)
cv=$(run cv_against_glmnet)
{
    echo "# The Lasso functions beside glmnet: the same answers"
    echo
    echo "Written by \`bench/glmnet_checks.sh\` (\`make bench-glmnet\`, also part of \`make bench\`) on"
    echo "$(date -u '+%Y-%m-%d %H:%M UTC'), glmnet $(Rscript -e 'cat(format(packageVersion("glmnet")))')."
    echo
    echo "## trelvic_path and glmnet, case by case (bench/glmnet_agreement.m)"
    echo
    echo '```'
    echo "$agreement"
    echo '```'
    echo
    echo "## trelvic_cv and cv.glmnet with glmnet's folds (bench/cv_against_glmnet.m)"
    echo
    echo '```'
    echo "$cv"
    echo '```'
} >"$out"
echo "written: $out"
