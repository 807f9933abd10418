#!/usr/bin/env bash
# Installs what building, testing, the demo and the examples need, from
# Debian's packages, when run as root; otherwise names what is missing.
# Octave without a display draws its figures with gnuplot (gnuplot-nox, with
# its cairo PNG terminal), in the FreeFont that Octave's text renderer loads.
# The Python package is built with meson-python and pybind11 and tested with
# pytest and dask.distributed, all from Debian, for Debian's /usr/bin/python3.
# With --bench, also what `make bench` needs for its peers and plots (Debian's
# own Python, not whichever python3 comes first on PATH, OpenBLAS so that the
# dense peers are not held back by the reference BLAS, and R with glmnet, run
# as an external program by the benchmarks of the functions and of trelvic_cv).
# With --windows, also what `make windows` needs: the MinGW-w64 cross compiler
# (POSIX threads variant), wine, and GoogleTest's sources to build for it.
# With --fuzz, also what `make fuzz` needs: clang-16 with its libFuzzer and
# sanitizer runtimes, and llvm-16 for llvm-profdata and llvm-cov.
set -euo pipefail

bench=0
windows=0
fuzz=0
for option in "$@"; do
    case $option in
        --bench) bench=1 ;;
        --windows) windows=1 ;;
        --fuzz) fuzz=1 ;;
    esac
done

need=()
have() { command -v "$1" >/dev/null 2>&1; }
have cmake || need+=(cmake)
have g++ || need+=(g++)
have make || need+=(make)
have readelf || need+=(binutils)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
# The QP engine's Newton steps: the host's LAPACK and BLAS (Debian's
# reference ones for the substitute host, unless another is chosen).
[ -e /usr/lib/x86_64-linux-gnu/liblapack.so ] || need+=(liblapack-dev)
[ -e /usr/lib/x86_64-linux-gnu/libblas.so ] || need+=(libblas-dev)
have octave || need+=(octave)
have mkoctfile || need+=(liboctave-dev)
have valgrind || need+=(valgrind)
have tmux || need+=(tmux)
have gnuplot || need+=(gnuplot-nox)
[ -f /usr/share/fonts/opentype/freefont/FreeSans.otf ] || need+=(fonts-freefont-otf)
# The Python package (python/), built and tested with Debian's own Python.
py() { [ -x /usr/bin/python3 ] && /usr/bin/python3 -c "import $1" >/dev/null 2>&1; }
py numpy || need+=(python3-numpy)
py scipy || need+=(python3-scipy)
py sklearn || need+=(python3-sklearn)
py mesonpy || need+=(python3-mesonpy)
py pytest || need+=(python3-pytest)
py dask || need+=(python3-dask)
py distributed || need+=(python3-distributed)
py pip || need+=(python3-pip)
[ -f /usr/include/pybind11/pybind11.h ] || need+=(pybind11-dev)
have meson || need+=(meson)
have ninja || need+=(ninja-build)
have pkg-config || need+=(pkg-config)
if [ $bench -eq 1 ]; then
    py threadpoolctl || need+=(python3-threadpoolctl)
    py matplotlib || need+=(python3-matplotlib)
    ls /usr/lib/x86_64-linux-gnu/libopenblas*.so* >/dev/null 2>&1 || need+=(libopenblas0-pthread)
    have Rscript || need+=(r-base-core)
    have Rscript && Rscript -e 'library(glmnet)' >/dev/null 2>&1 || need+=(r-cran-glmnet)
fi
if [ $windows -eq 1 ]; then
    have x86_64-w64-mingw32-g++-posix || need+=(g++-mingw-w64-x86-64-posix)
    have wine || need+=(wine)
    [ -x /usr/lib/wine/wine64 ] || need+=(wine64)
    [ -f /usr/src/googletest/googletest/CMakeLists.txt ] || need+=(googletest)
fi
if [ $fuzz -eq 1 ]; then
    have clang++-16 || need+=(clang-16)
    [ -f /usr/lib/llvm-16/lib/clang/16/lib/linux/libclang_rt.fuzzer-x86_64.a ] || need+=(libclang-rt-16-dev)
    have llvm-profdata-16 && have llvm-cov-16 || need+=(llvm-16)
fi

[ ${#need[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${need[*]}" >&2
    echo "Install them with: sudo apt-get install ${need[*]}" >&2
    exit 1
fi
echo "Installing: ${need[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${need[@]}"
