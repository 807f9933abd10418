#!/usr/bin/env bash
# The benchmarks, a part at a time:
#   bench/run.sh PART [--quick] [--side ours|peers|both] [build folder]   (default: build)
# PART, each from the problems of bench/problems.py (written once into
# bench/results/data/problems/, kept for later runs of the same sizes):
#   modules    the solve functions (trelvic_bench) case by case, each case's
#              Python peer right after it; the memory-resident cases with
#              and without huge pages, directly and inside Octave;
#              dorvel_solve over the bare modules
#   functions  trelvic_path, trelvic_lasso and trelvic_qp against glmnet,
#              scikit-learn and FISTA (the Octave runner, --side one of them)
#   cv         trelvic_cv against cv.glmnet, the two in turn
#   small      trelvic_path and trelvic_cv on small and medium problems (the
#              diabetes data, KNex, two generated ones): the default
#              'Threads', one worker and glmnet in rounds; then the default
#              and one worker again beside one busy process per core
#   glmnet     the Lasso functions' answers beside glmnet's (not their times)
#   all        those five in that order, as `make bench` runs them
# and, by hand: interrupt (the driver's signal check), best_iterate (what
# keeping dorvel_solve's best x costs), profile (where trelvic_path's time
# goes).
# Each part records its own conditions (date, machine, load before and
# after, versions) in its data folder, bench/results/data/<part>/, and its
# report (bench/report.py) writes bench/results/<part's report> and, for
# functions and cv, the figures block of docs/performance.md.
# --quick (or BENCH_QUICK=1; FUNCTIONS_QUICK=1 and CV_QUICK=1 for those
# parts): small problems and one run each, a check of the harness; data and
# report in bench/results/data/<part>-quick/ alone.
# The functions: FUNCTIONS_BUDGET (seconds, default 90, quick 5): a system's
# runs of one case stop repeating once they have taken that long;
# FUNCTIONS_LIMIT (default 300, quick 5): a FISTA run gives up after that
# long, and the search for a peer's setting stops after a run that long;
# FUNCTIONS_QP_MAXEPOCHS (default 20000, quick 2000) bounds trelvic_qp;
# FUNCTIONS_DENSE chooses the dense QPs (default W2000,W8000,W16000,F2000,F8000).
# Cross-validation: CV_REPEATS (default 5, quick 1): the rounds;
# CV_VARIANTS (default free,nonneg); CV_LIMIT (default 300 s): the search for
# glmnet's thresh stops after a failed run that long; CV_START (default 20,
# 10^-16.5): where that search begins on the ladder 1e-7, 10^-7.5, ..., 1e-20.
# Small and medium problems: SMALL_ROUNDS (default 9, quick 2): the rounds
# of each case, quiet and busy; SMALL_VARIANTS (default free,nonneg, quick
# free); SMALL_LIMIT (default 60 s): the search for glmnet's thresh stops
# after a failed run that long; SMALL_START (default 11, 1e-12): where that
# search begins on the ladder; SMALL_BUSY_LIMIT (default 1800 s): the busy
# processes stop by themselves after that long if nothing stopped them
# before.
set -euo pipefail
cd "$(dirname "$0")/.."
part=${1:?usage: bench/run.sh PART [--quick] [--side ours|peers|both] [build folder]}
shift
quick=${BENCH_QUICK:-0}
side=both
while [ $# -gt 0 ]; do
    case $1 in
        --quick) quick=1 ;;
        --side) side=$2; shift ;;
        *) break ;;
    esac
    shift
done
case $side in ours | peers | both) ;; *) echo "run.sh: --side is ours, peers or both" >&2; exit 2 ;; esac
build=$(cd "${1:-build}" && pwd)

# Debian's interpreter carries the peers' packages; another python3 may come
# first on PATH.
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3
octave=${OCTAVE:-octave}
cores=$(nproc)
eight=$((cores < 8 ? cores : 8))
results=bench/results

# The one-minute, five-minute and fifteen-minute load averages.
load() { cut -d' ' -f1-3 /proc/loadavg; }

# The threads runnable at this instant, of all the machine's threads.
runnable() { cut -d' ' -f4 /proc/loadavg | sed 's|/| of |'; }

# The quick runs keep their files apart.
suffix() { [ "$quick" = 1 ] && echo -quick || true; }

# Starts a part's run: its data folder, emptied, and the conditions it runs
# under; the key=value arguments join them (the part's settings).
begin_run() {
    local name=$1
    shift
    data=$results/data/$name$(suffix)
    out=$results
    [ "$quick" = 1 ] && out=$data
    rm -rf "$data"
    mkdir -p "$data/work"
    started=$(date +%s)
    {
        echo "part=$name"
        echo "quick=$quick"
        echo "date=$(date -u '+%Y-%m-%d %H:%M UTC')"
        echo "model=$(lscpu | sed -n 's/^Model name:[[:space:]]*//p' | head -1)"
        echo "cores=$cores"
        echo "memory=$(free -g | awk '/^Mem:/ {print $2 " GiB"}')"
        echo "commit=$(git describe --always --dirty 2>/dev/null || echo unknown)"
        printf '%s\n' "$@"
        echo "load_before=$(load)"
    } >"$data/run.txt"
}

# Ends it: the load after, how long it took, the software it ran.
end_run() {
    {
        echo "load_after=$(load)"
        echo "elapsed_s=$(($(date +%s) - started))"
        echo "octave=$("$octave" --no-gui --norc --no-history -q --eval 'disp(OCTAVE_VERSION)')"
        echo "R=$(Rscript -e 'cat(format(getRversion()))' 2>/dev/null || echo none)"
        echo "glmnet=$(Rscript -e 'cat(format(packageVersion("glmnet")))' 2>/dev/null || echo none)"
        echo "peers=$("$python" bench/peers.py versions)"
        echo "compiler=$(g++ --version | head -1)"
    } >>"$data/run.txt"
}

make_problems() {
    echo "== problems (those of earlier runs kept)"
    problems=$results/data/problems$(suffix)
    "$python" bench/problems.py --out "$problems" $([ "$quick" = 1 ] && echo --quick) "$@"
}

# A part of the Octave runner (bench/octave/run_part.m), with the build's
# toolbox on the path; $1 is the argument list of run_part.
in_octave() {
    "$octave" --no-gui --no-window-system --norc --no-history -q \
        --eval "addpath('$build/toolbox', '$PWD/bench/octave'); run_part($1)"
}

# bench/report.py on the part's data; the performance page's block with it
# for a full run of a part that has one.
report() {
    local performance=()
    [ "$quick" = 0 ] && [ "${1:-}" = --performance ] && performance=(--performance docs/performance.md)
    "$python" bench/report.py "$part_name" --data "$data" --out "$out" "${performance[@]}"
}

modules() {
    part_name=modules
    local exe=$build/bench/trelvic_bench
    local cases=(sparse_l1 sparse_l1_nonneg sparse_l1_large dense_qp_2000 dense_qp_4000 dense_qp_8000 kaczmarz
                 kaczmarz_large)
    local huge=(sparse_l1_large dense_qp_8000 kaczmarz_large)
    local flags=() peer_flags=() dorvel_repeats=3
    if [ "$quick" = 1 ]; then
        cases=(sparse_l1 sparse_l1_nonneg sparse_l1_large dense_qp_2000 kaczmarz kaczmarz_large)
        huge=(sparse_l1_large dense_qp_2000 kaczmarz_large)
        flags=(--quick --repeats 1)
        peer_flags=(--repeats 1)
        dorvel_repeats=1
    fi
    make_problems $(printf '%s\n' "${cases[@]}" | sed 's/_nonneg$//' | sort -u) long_rows
    begin_run modules
    echo "== machine"
    "$exe" --machine --out "$data" "${flags[@]}"
    # Each case's module, then its peer, so that both meet the same state of
    # a shared machine.
    for case in "${cases[@]}"; do
        echo "== $case: module, then peer"
        mkdir -p "$data/cases/$case"
        "$exe" --problems "$problems" --out "$data/cases/$case" --cases "$case" "${flags[@]}"
        "$python" bench/peers.py modules --problems "$problems" --data "$data/cases/$case" --case "$case" \
            "${peer_flags[@]}"
    done
    echo "== long rows"
    "$exe" --long-rows --problems "$problems" --out "$data"
    # The memory-resident cases with and without transparent huge pages for
    # the large arrays (glibc's malloc then asks the kernel for them, which a
    # kernel whose huge pages are 'madvise' grants), in the solve functions
    # and inside Octave on the same problem files, each case's runs side by
    # side.
    echo "== huge pages"
    local pages=$data/pages
    tunables() { [ "$1" = huge ] && echo glibc.malloc.hugetlb=1 || true; }
    for case in "${huge[@]}"; do
        for mode in plain huge; do
            mkdir -p "$pages/$case.$mode"
            GLIBC_TUNABLES=$(tunables $mode) "$exe" --problems "$problems" --out "$pages/$case.$mode" \
                --cases "$case" --scaling-only --workers 1,$eight --repeats 3
        done
    done
    local cells
    cells=$(printf "'%s'," "${huge[@]}")
    for mode in plain huge; do
        GLIBC_TUNABLES=$(tunables $mode) in_octave "'epochs', struct('problems', '$problems', 'cases', \
            {{${cells%,}}}, 'workers', [1 $eight], 'label', '$mode', 'out', '$pages/octave.csv')"
    done
    echo "== dorvel_solve"
    in_octave "'dorvel_solve', struct('problems', '$problems', 'system', 'kaczmarz_large', 'out', '$data', \
        'threads', $eight, 'repeats', $dorvel_repeats)"
    end_run
    echo "== report"
    report
}

functions() {
    part_name=functions
    local quick=${FUNCTIONS_QUICK:-$quick}
    local ratios="{'tall', 0.01; 'wide', 0.05; 'large', 0.01}"
    local dense=${FUNCTIONS_DENSE:-W2000,W8000,W16000,F2000,F8000}
    local lambdas=50 repeats=3 budget=90 limit=300 maxepochs=20000
    if [ "$quick" = 1 ]; then
        dense=${FUNCTIONS_DENSE:-W500,F500}
        lambdas=10 repeats=1 budget=5 limit=5 maxepochs=2000
    fi
    budget=${FUNCTIONS_BUDGET:-$budget}
    limit=${FUNCTIONS_LIMIT:-$limit}
    maxepochs=${FUNCTIONS_QP_MAXEPOCHS:-$maxepochs}
    local workers qp_workers
    workers=$(printf '%s\n' 1 $eight "$cores" | sort -nu | paste -sd' ' -)
    qp_workers=$(printf '%s\n' 1 $eight | sort -nu | paste -sd' ' -)
    make_problems tall wide large ${dense//,/ }
    begin_run functions side=$side repeats=$repeats budget_s=$budget limit_s=$limit qp_max_epochs=$maxepochs \
        num_lambda=$lambdas
    echo "== functions: trelvic_path, trelvic_lasso, trelvic_qp and their peers ($side)"
    in_octave "'functions', struct('problems', '$problems', 'data', '$data', 'sparse', {$ratios}, \
        'dense', {{$(echo "$dense" | sed "s/\([^,]*\)/'\1'/g")}}, 'side', '$side', 'workers', [$workers], \
        'qpWorkers', [$qp_workers], 'numLambda', $lambdas, 'repeats', $repeats, 'budget', $budget, \
        'limit', $limit, 'qpMaxEpochs', $maxepochs, 'tol', 1e-6, 'qpTol', 1e-8, 'python', '$python', \
        'rscript', 'Rscript', 'bench', '$PWD/bench')"
    end_run
    report --performance
}

cv() {
    part_name=cv
    local quick=${CV_QUICK:-$quick}
    # The functions' tall problem, on a grid down to lambda_max/250, where the
    # least cross-validated error lies inside the grid and a path takes about
    # a second on one worker.
    local ratio=0.004 lambdas=50 repeats=5
    if [ "$quick" = 1 ]; then
        ratio=0.01 lambdas=20 repeats=1
    fi
    repeats=${CV_REPEATS:-$repeats}
    local variants workers
    variants=$(echo "${CV_VARIANTS:-free,nonneg}" | sed "s/\([^,]*\)/'\1'/g")
    workers=$(printf '%s\n' 1 $eight | sort -nu | paste -sd' ' -)
    make_problems tall
    begin_run cv repeats=$repeats num_lambda=$lambdas
    echo "== cross-validation: trelvic_cv and cv.glmnet"
    in_octave "'cv', struct('problems', '$problems', 'data', '$data', 'sparse', {{'tall', $ratio}}, \
        'variants', {{$variants}}, 'workers', [$workers], 'kFold', 10, 'numLambda', $lambdas, \
        'repeats', $repeats, 'tol', 1e-6, 'limit', ${CV_LIMIT:-300}, 'start', ${CV_START:-20}, \
        'rscript', 'Rscript', 'bench', '$PWD/bench')"
    end_run
    report --performance
}

# One busy process per core: shell loops that spin, each ended by timeout
# after $1 seconds whatever happens, and by busy_stop (by their ids) as soon
# as the busy runs are done or the script ends.
busy_pids=()
busy_start() {
    local i
    for ((i = 0; i < cores; i++)); do
        timeout "$1" sh -c 'while :; do :; done' &
        busy_pids+=($!)
    done
}
busy_running() {
    local pid running=0
    for pid in "${busy_pids[@]}"; do
        if kill -0 "$pid" 2>/dev/null; then running=$((running + 1)); fi
    done
    echo "$running"
}
busy_stop() {
    [ ${#busy_pids[@]} -gt 0 ] || return 0
    kill "${busy_pids[@]}" 2>/dev/null || true
    wait "${busy_pids[@]}" 2>/dev/null || true
    busy_pids=()
}

small() {
    part_name=small
    local rounds=9 variants=${SMALL_VARIANTS:-free,nonneg}
    if [ "$quick" = 1 ]; then
        rounds=2 variants=${SMALL_VARIANTS:-free}
    fi
    rounds=${SMALL_ROUNDS:-$rounds}
    variants=$(echo "$variants" | sed "s/\([^,]*\)/'\1'/g")
    # The real data sets down to lambda_max/1000 (scikit-learn's lasso_path
    # default), the generated ones to lambda_max/100.
    local paths="{'diabetes', 1e-3; 'knex', 1e-3; 'gen_8000x1200', 1e-2; 'gen_60000x6000', 1e-2}"
    local cv="{'gen_8000x1200', 1e-2}"
    make_problems diabetes knex gen_8000x1200 gen_60000x6000
    begin_run small rounds=$rounds num_lambda=50 k_fold=10 busy_processes=$cores "runnable_before=$(runnable)"
    local given="'problems', '$problems', 'data', '$data', 'paths', {$paths}, 'cv', {$cv}, \
        'variants', {{$variants}}, 'kFold', 10, 'numLambda', 50, 'rounds', $rounds, 'tol', 1e-6, \
        'limit', ${SMALL_LIMIT:-60}, 'start', ${SMALL_START:-11}, 'judgeThreads', 1, 'rscript', 'Rscript', \
        'bench', '$PWD/bench'"
    echo "== small and medium problems: the default, one worker and glmnet in rounds"
    in_octave "'small', struct($given, 'condition', 'quiet', 'peers', true, 'out', '$data/quiet.csv')"
    echo "== the same beside $cores busy processes: the default and one worker"
    trap busy_stop EXIT
    trap 'exit 130' INT TERM
    busy_start "${SMALL_BUSY_LIMIT:-1800}"
    sleep 5
    {
        echo "load_busy_start=$(load)"
        echo "runnable_busy_start=$(runnable)"
    } >>"$data/run.txt"
    in_octave "'small', struct($given, 'condition', 'busy', 'peers', false, 'out', '$data/busy.csv')"
    {
        echo "load_busy_end=$(load)"
        echo "runnable_busy_end=$(runnable)"
        echo "busy_running_at_end=$(busy_running)"
    } >>"$data/run.txt"
    busy_stop
    trap - EXIT INT TERM
    end_run
    report --performance
}

glmnet() {
    part_name=glmnet
    make_problems agreement cv_agreement
    begin_run glmnet
    echo "== trelvic_path and glmnet, case by case"
    in_octave "'agreement', struct('problems', '$problems', 'work', '$data/work', 'bench', '$PWD/bench')" \
        | tee "$data/agreement.txt"
    echo "== trelvic_cv and cv.glmnet with glmnet's folds"
    in_octave "'cv_agreement', struct('problems', '$problems', 'work', '$data/work', 'bench', '$PWD/bench')" \
        | tee "$data/cv_agreement.txt"
    end_run
    report
}

# Both builds of the empty-work solve in turn, several times for each worker
# count, so that a drift of the machine touches both alike.
interrupt() {
    part_name=interrupt
    cmake --build "$build" -j"${JOBS:-6}" --target interrupt_cost_checked interrupt_cost_unchecked >/dev/null
    begin_run interrupt
    for workers in 1 4 8; do
        for round in 1 2 3; do
            "$build/bench/interrupt_cost_unchecked" "$workers"
            "$build/bench/interrupt_cost_checked" "$workers"
        done
    done | tee "$data/interrupt.txt"
    end_run
    report
}

best_iterate() {
    part_name=best_iterate
    cmake --build "$build" -j"${JOBS:-6}" --target best_iterate_cost >/dev/null
    make_problems kaczmarz_large kaczmarz_wide
    begin_run best_iterate
    for system in kaczmarz_large kaczmarz_wide; do
        "$build/bench/best_iterate_cost" "$problems/$system" "$eight"
    done | tee "$data/best_iterate.txt"
    end_run
    report
}

profile() {
    part_name=profile
    make_problems sparse_l1_large
    begin_run profile
    in_octave "'profile', struct('problems', '$problems', 'problem', 'sparse_l1_large', 'threads', $eight)" \
        | tee "$data/profile.txt"
    end_run
    report
}

case $part in
    modules | functions | cv | small | glmnet | interrupt | best_iterate | profile) "$part" ;;
    all)
        modules
        functions
        cv
        small
        glmnet
        ;;
    *) echo "run.sh: no part $part (modules, functions, cv, small, glmnet, all, interrupt, best_iterate, profile)" >&2
       exit 2 ;;
esac
