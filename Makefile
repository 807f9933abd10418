# Short commands over the CMake build.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all test demo deps clean

all: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j$(JOBS)

test: all
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

deps:
	@tools/install-deps.sh

clean:
	rm -rf $(BUILD)
