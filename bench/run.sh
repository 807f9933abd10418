#!/usr/bin/env bash
# One benchmark run: the modules (trelvic_bench), the peers on the same
# problem files, then the tables and plots under bench/results/.
#   bench/run.sh <path of trelvic_bench> [trelvic_bench options...]
set -euo pipefail
cd "$(dirname "$0")/.."
exe=$1
shift
out=bench/results
data=$out/data
mkdir -p "$data"

# Debian's interpreter carries the peers' packages; another python3 may come
# first on PATH.
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3

load() { cut -d' ' -f1 /proc/loadavg; }
started=$(date +%s)
{
    echo "date=$(date -u +%Y-%m-%d)"
    echo "model=$(lscpu | sed -n 's/^Model name:[[:space:]]*//p' | head -1)"
    echo "cores=$(nproc)"
    echo "memory=$(free -g | awk '/^Mem:/ {print $2 " GiB"}')"
    echo "load_before=$(load)"
} >"$data/machine.txt"

echo "== modules"
"$exe" --out "$data" "$@"
# The modules and the functions over them, in Octave, from the build's
# toolbox folder.
toolbox=$(cd "$(dirname "$exe")/../toolbox" && pwd)
octave=${OCTAVE:-octave-cli}

# The memory-resident cases with and without transparent huge pages for the
# large arrays (glibc's malloc then asks the kernel for them, which a kernel
# whose huge pages are 'madvise' grants), in the solve functions and inside
# Octave on the same problem files, each case's runs side by side.
pages=$data/pages
rm -rf "$pages"
huge_cases=(sparse_l1_large dense_qp_8000 kaczmarz_large)
tunables() { [ "$1" = huge ] && echo glibc.malloc.hugetlb=1 || true; }
echo "== huge pages"
for case in "${huge_cases[@]}"; do
    for mode in plain huge; do
        mkdir -p "$pages/$case.$mode"
        GLIBC_TUNABLES=$(tunables $mode) "$exe" --out "$pages/$case.$mode" --cases "$case" --scaling-only \
            --no-files --workers 1,8 --repeats 3
    done
done
cases=$(printf "'%s'," "${huge_cases[@]}")
echo "case,host,workers,epoch_ms,anon_huge_MB" >"$pages/octave.csv"
for mode in plain huge; do
    GLIBC_TUNABLES=$(tunables $mode) "$octave" --no-gui --norc --no-history -q --eval \
        "addpath('$toolbox', '$PWD/bench'); octave_epochs('$data', {${cases%,}}, [1 8], '$mode', '$pages/octave.csv')"
done

echo "== peers"
"$python" bench/peers.py --data "$data"
echo "== dorvel_solve"
"$octave" --no-gui --norc --no-history -q \
    --eval "addpath('$toolbox', '$PWD/bench'); dorvel_solve_overhead('$data', 3)"
{
    echo "load_after=$(load)"
    echo "minutes=$(( ($(date +%s) - started + 30) / 60 ))"
    echo "software=$("$python" bench/peers.py --versions), $(g++ --version | head -1)"
} >>"$data/machine.txt"
echo "== report"
"$python" bench/report.py --data "$data" --out "$out"
echo "written: $out/benchmarks.md, guidance.md, scaling.csv, accuracy.csv, speedup.png, convergence.png"
