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
{
    echo "date=$(date -u +%Y-%m-%d)"
    echo "model=$(lscpu | sed -n 's/^Model name:[[:space:]]*//p' | head -1)"
    echo "cores=$(nproc)"
    echo "memory=$(free -g | awk '/^Mem:/ {print $2 " GiB"}')"
    echo "load_before=$(load)"
} >"$data/machine.txt"

echo "== modules"
"$exe" --out "$data" "$@"
echo "== peers"
"$python" bench/peers.py --data "$data"
# The functions over the modules, in Octave, from the build's toolbox folder.
toolbox=$(cd "$(dirname "$exe")/../toolbox" && pwd)
octave=${OCTAVE:-octave-cli}
echo "== dorvel_solve"
"$octave" --no-gui --norc --no-history -q \
    --eval "addpath('$toolbox', '$PWD/bench'); dorvel_solve_overhead('$data', 3)"
{
    echo "load_after=$(load)"
    echo "software=$("$python" bench/peers.py --versions), $(g++ --version | head -1)"
} >>"$data/machine.txt"
echo "== report"
"$python" bench/report.py --data "$data" --out "$out"
echo "written: $out/benchmarks.md, scaling.csv, accuracy.csv, speedup.png, convergence.png"
