# The two commands of the README: `make run` and `make test`. Both set up what a
# fresh Debian machine lacks, then configure and build.
BUILD ?= build
RELEASE_BUILD ?= build-release
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
WINDOWS_BUILD ?= build-windows
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
CMAKE_FLAGS ?=
# The end-to-end tests time a real program on a pseudo-terminal; on a loaded
# machine one can miss its deadline. A test that fails is run once more, and
# its first failure stays in the log. CTEST_RETRY= turns this off.
CTEST_RETRY ?= --repeat until-pass:2
PREFIX ?= /usr/local

.PHONY: all setup build run test check package-check windows windows-zip windows-check sanitize fuzz bench release install uninstall deb clean

all: build

setup:
	@sh scripts/setup-deps

$(BUILD)/build.ninja: | setup
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# Starts KINETOR on the examples, whose screen files the build generates.
# Only the program and the examples are built: the tests wait for make test.
run: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target kinetor examples
	cd $(BUILD)/examples && ../kinetor

# Every test: the suite, the package checks, the Windows build's suites under
# Wine, the suite again under AddressSanitizer and UndefinedBehaviorSanitizer,
# then each fuzz target for a bounded time.
test: check package-check windows-check sanitize fuzz

check: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) $(CTEST_RETRY)

# The Windows console program, cross-built with mingw-w64: one executable,
# $(WINDOWS_BUILD)/kinetor.exe, with its kinetor.cfg beside it.
$(WINDOWS_BUILD)/build.ninja: | setup
	cmake -S . -B $(WINDOWS_BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	  -DCMAKE_BUILD_TYPE=Release

windows: setup $(WINDOWS_BUILD)/build.ninja
	cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target kinetor

# $(WINDOWS_BUILD)/kinetor-VERSION-windows-x64.zip: the program, its
# kinetor.cfg, the examples (their screen files drawn by the Linux build),
# README and LICENSE.
windows-zip: build windows
	cmake -S . -B $(WINDOWS_BUILD) -DKINETOR_EXAMPLES_DIR=$(abspath $(BUILD))/examples >/dev/null
	cmake --build $(WINDOWS_BUILD) --target windows-zip

# Its tests run under Wine; then the end-to-end one drives kinetor.exe from
# the Linux build's pseudo-terminal harness, in the Wine prefix those made.
windows-check: setup build $(WINDOWS_BUILD)/build.ninja
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	cd $(WINDOWS_BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(BUILD) && KINETOR_WINDOWS_EXE=$(abspath $(WINDOWS_BUILD))/kinetor.exe \
	  ctest --output-on-failure --no-tests=error -R '^Windows(EndToEnd|Commands)\.' $(CTEST_RETRY)

sanitize: setup
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_COMPILER=clang++ -DKINETOR_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) $(CTEST_RETRY)

fuzz: setup
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ -DKINETOR_FUZZ=ON -DKINETOR_SANITIZE=ON \
	  -DKINETOR_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	sh scripts/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The release build: optimised, no debug info, stripped when installed; the
# package and `make install` come from it. PREFIX is where `make install`
# puts KINETOR (DESTDIR, when set, is put in front of it).
$(RELEASE_BUILD)/build.ninja: | setup
	cmake -S . -B $(RELEASE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DKINETOR_TESTS=OFF $(CMAKE_FLAGS)

release: setup $(RELEASE_BUILD)/build.ninja
	cmake --build $(RELEASE_BUILD) -j $(JOBS)

# The list of what was installed is kept apart from CMake's own manifest,
# which making the package rewrites, and names the files with DESTDIR.
install: release
	cmake -S . -B $(RELEASE_BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	cmake --install $(RELEASE_BUILD) --strip
	sed 's|^|$(DESTDIR)|' $(RELEASE_BUILD)/install_manifest.txt > $(RELEASE_BUILD)/installed-files.txt

# Removes what the last `make install` put in place.
uninstall:
	cmake --build $(RELEASE_BUILD) --target uninstall

# $(BUILD)/kinetor_VERSION_amd64.deb, made by CPack from the install rules.
deb: release
	rm -f $(RELEASE_BUILD)/kinetor_*.deb $(BUILD)/kinetor_*.deb
	cmake -S . -B $(RELEASE_BUILD) -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
	cd $(RELEASE_BUILD) && cpack -G DEB
	mkdir -p $(BUILD)
	cp $(RELEASE_BUILD)/kinetor_*.deb $(BUILD)/

# The package unpacked into a temporary root: its kinetor runs, compiles
# the examples it installs, and lintian finds no error. Then an install into
# a temporary DESTDIR and its uninstall.
package-check: deb
	sh scripts/check-package $(BUILD)/kinetor_*.deb
	sh scripts/check-install "$(MAKE) JOBS=$(JOBS)"

bench: build
	sh bench/setup
	sh bench/run $(BUILD)

clean:
	rm -rf $(BUILD) $(RELEASE_BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(WINDOWS_BUILD)
