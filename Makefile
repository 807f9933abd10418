# Short commands over the CMake build.
BUILD ?= build
JOBS ?= $(shell nproc)
OCTAVE ?= octave
FUZZ_SECONDS ?= 60

.PHONY: all test sanitize fuzz windows demo examples package deps bench bench-functions bench-cv bench-glmnet clean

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

# The solvers against their peers and the machine, then the user-level
# functions against theirs, then trelvic_cv against cv.glmnet, then the
# Lasso functions' answers beside glmnet's; writes bench/results/.
bench:
	@tools/install-deps.sh --bench
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j$(JOBS) --target trelvic_bench octave_toolbox
	OCTAVE=$(OCTAVE) bench/run.sh $(BUILD)/bench/trelvic_bench
	bench/functions.sh $(BUILD)
	bench/cv.sh $(BUILD)
	OCTAVE=$(OCTAVE) bench/glmnet_checks.sh $(BUILD)

# The user-level functions against their peers alone: their section of
# bench/results/benchmarks.md.
bench-functions:
	@tools/install-deps.sh --bench
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j$(JOBS) --target octave_toolbox
	bench/functions.sh $(BUILD)

# trelvic_cv against R's cv.glmnet alone: bench/results/cv.md
# (CV_QUICK=1 for a small problem, its report in its data folder).
bench-cv:
	@tools/install-deps.sh --bench
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j$(JOBS) --target octave_toolbox
	bench/cv.sh $(BUILD)

# The Lasso functions' answers beside glmnet's, case by case and for
# cross-validation: bench/results/glmnet_agreement.md.
bench-glmnet:
	@tools/install-deps.sh --bench
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j$(JOBS) --target octave_toolbox
	OCTAVE=$(OCTAVE) bench/glmnet_checks.sh $(BUILD)

clean:
	rm -rf $(BUILD)
