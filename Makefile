# The two commands of the README: `make run` and `make test`. Both set up what a
# fresh Debian machine lacks, then configure and build.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all setup configure build run test bench sanitize fuzz clean

all: build

setup:
	@sh scripts/setup-deps

$(BUILD)/build.ninja: | setup
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

configure: $(BUILD)/build.ninja

build: setup configure
	cmake --build $(BUILD) -j $(JOBS)

# Starts KINETOR on the examples, whose screen files the build generates.
run: build
	cd $(BUILD)/examples && ../kinetor

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	sh bench/run

clean:
	rm -rf $(BUILD) build-*
