# Short commands over the CMake build.
BUILD ?= build
JOBS ?= $(shell nproc)
OCTAVE ?= octave
FUZZ_SECONDS ?= 60

.PHONY: all test sanitize fuzz windows demo examples package deps bench bench-modules bench-functions bench-cv \
        bench-small bench-glmnet bench-qp python python-sdist bench-python clean

all: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j$(JOBS)

test: all
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

# The C++ suite again under AddressSanitizer + UndefinedBehaviorSanitizer
# and under ThreadSanitizer, each in its own build folder.
sanitize: deps
	JOBS=$(JOBS) tools/sanitize.sh $(BUILD)-sanitize

# Coverage-guided fuzzing of every module's gateway, FUZZ_SECONDS per module,
# in $(BUILD)-fuzz; new coverage is merged into tests/fuzz/corpus/.
fuzz:
	FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) tools/fuzz.sh $(BUILD)-fuzz

# The modules and the C++ suite cross-built for Windows with MinGW-w64 and
# run under wine, in $(BUILD)-windows; the bit tables compared with $(BUILD).
windows:
	@tools/install-deps.sh --windows
	JOBS=$(JOBS) tools/windows.sh $(BUILD) $(BUILD)-windows

# The six functions, each on its problem, with what each certified, inside
# GNU Octave from the toolbox folder that the build makes.
demo: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j$(JOBS) --target octave_toolbox
	$(OCTAVE) --no-gui --no-window-system --norc --no-history -q \
	  --eval "addpath('$(abspath $(BUILD))/toolbox'); run('$(CURDIR)/examples/demo.m')"

# The examples of examples/ at their default sizes, without a display; their
# figures go to docs/img/.
EXAMPLES ?= tomography sparse_recovery box_qp
examples: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j$(JOBS) --target octave_toolbox
	$(OCTAVE) --no-gui --no-window-system --norc --no-history -q \
	  --eval "$(EXAMPLES_QUIET) addpath('$(abspath $(BUILD))/toolbox', '$(CURDIR)/examples'); \
	          $(foreach example,$(EXAMPLES),$(example)();)"

# Octave without a display draws with gnuplot, which it discourages; and the
# demo script in examples/ shadows Octave's own demo function.
EXAMPLES_QUIET := warning('off', 'Octave:gnuplot-graphics'); warning('off', 'print:nogs'); \
  warning('off', 'Octave:shadowed-function');

# The GNU Octave package, $(BUILD)/trelvic-<version>.tar.gz, for pkg install.
package: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) --target octave_package

deps:
	@tools/install-deps.sh

# The Python package (python/), built by pip with Debian's Python from the
# same sources as the modules (meson reads them through ../src), installed
# into $(BUILD)/python/site: use it with PYTHONPATH=$(BUILD)/python/site.
PYTHON := /usr/bin/python3
PIP_INSTALL := $(PYTHON) -m pip install --no-build-isolation --no-deps --upgrade
python: deps
	PIP_ROOT_USER_ACTION=ignore $(PIP_INSTALL) --target $(BUILD)/python/site \
	  --config-settings=compile-args=-j$(JOBS) ./python
	@echo "trelvic installed in $(BUILD)/python/site: PYTHONPATH=$(BUILD)/python/site $(PYTHON) ..."

# A source distribution of the Python package, $(BUILD)/python/dist/trelvic-<version>.tar.gz:
# python/ staged with a copy of src/core and src/engines in engine/ (meson
# takes that copy when it is there, ../src otherwise), committed to a
# scratch git repository, as meson's dist step reads the tracked files.
python-sdist: deps
	rm -rf $(BUILD)/python/stage && mkdir -p $(BUILD)/python/stage/engine $(BUILD)/python/dist
	git ls-files python | sed 's|^python/||' | (cd python && xargs cp --parents -t $(abspath $(BUILD))/python/stage)
	cp -r src/core src/engines $(BUILD)/python/stage/engine/
	cp LICENSE $(BUILD)/python/stage/
	cd $(BUILD)/python/stage && git init -q && git add -A && \
	  git -c user.name=build -c user.email=build@localhost commit -qm stage
	cd $(BUILD)/python/stage && $(PYTHON) -c "import mesonpy; print(mesonpy.build_sdist('$(abspath $(BUILD))/python/dist'))"

# The Python package against scikit-learn (paths, LassoCV, call overhead),
# interleaved, every fit certified by one judge: bench/python/ (its report
# in bench/python/results.md).
bench-python: python
	PYTHONPATH=$(BUILD)/python/site $(PYTHON) bench/python/bench_sklearn.py

# The benchmarks, part by part (bench/run.sh): the solvers against their
# peers and the machine, then the user-level functions against theirs, then
# trelvic_cv against cv.glmnet, then the small and medium problems, then the
# Lasso functions' answers beside glmnet's; each part writes its report under
# bench/results/ (BENCH_QUICK=1: small problems, the reports in
# bench/results/data/ alone).
bench:
	@tools/install-deps.sh --bench
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j$(JOBS) --target trelvic_bench octave_toolbox
	OCTAVE=$(OCTAVE) bench/run.sh all $(BUILD)

# The solvers against their peers and the machine alone: bench/results/modules.md.
bench-modules:
	@tools/install-deps.sh --bench
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j$(JOBS) --target trelvic_bench octave_toolbox
	OCTAVE=$(OCTAVE) bench/run.sh modules $(BUILD)

# The user-level functions against their peers alone: bench/results/functions.md
# (FUNCTIONS_QUICK=1 for small problems, the report in their data folder).
bench-functions:
	@tools/install-deps.sh --bench
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j$(JOBS) --target octave_toolbox
	OCTAVE=$(OCTAVE) bench/run.sh functions $(BUILD)

# trelvic_cv against R's cv.glmnet alone: bench/results/cv.md
# (CV_QUICK=1 for a small problem, its report in its data folder).
bench-cv:
	@tools/install-deps.sh --bench
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j$(JOBS) --target octave_toolbox
	OCTAVE=$(OCTAVE) bench/run.sh cv $(BUILD)

# trelvic_path and trelvic_cv on small and medium problems, on the default
# 'Threads', one worker and glmnet, then beside a busy process per core:
# bench/results/small.md (BENCH_QUICK=1: fewer rounds, x free alone, the
# report in its data folder).
bench-small:
	@tools/install-deps.sh --bench
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j$(JOBS) --target octave_toolbox
	OCTAVE=$(OCTAVE) bench/run.sh small $(BUILD)

# The Lasso functions' answers beside glmnet's, case by case and for
# cross-validation: bench/results/glmnet_agreement.md.
bench-glmnet:
	@tools/install-deps.sh --bench
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j$(JOBS) --target octave_toolbox
	OCTAVE=$(OCTAVE) bench/run.sh glmnet $(BUILD)

# trelvic_qp against FISTA and scikit-learn's Gram coordinate descent, in
# one interleaved run, every answer judged by one residual (bench/qp/qp_bench.py);
# the table goes to $(BUILD)/bench-qp.md. QP_SIZES the orders of Q,
# QP_ROUNDS the rounds, QP_FAMILIES the families of Q (W F R); QP_BASELINE
# another build's toolbox folder, timed beside ours in the same rounds.
QP_SIZES ?= 2000 8000
QP_ROUNDS ?= 2
QP_FAMILIES ?= W F R
bench-qp:
	@tools/install-deps.sh --bench
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j$(JOBS) --target octave_toolbox
	OCTAVE=$(OCTAVE) /usr/bin/python3 bench/qp/qp_bench.py --toolbox $(abspath $(BUILD))/toolbox \
	  --sizes "$(QP_SIZES)" --rounds $(QP_ROUNDS) --families "$(QP_FAMILIES)" \
	  $(if $(QP_BASELINE),--baseline $(QP_BASELINE)) --out $(BUILD)/bench-qp.md

clean:
	rm -rf $(BUILD)
