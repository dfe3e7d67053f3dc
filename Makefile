# The two commands of the README: `make test` and `make demo`.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
RELEASE_BUILD ?= build-release
FUZZ_BUILD ?= build-fuzz
WINDOWS_BUILD ?= build-windows
FUZZ_SECONDS ?= 60
DEMO_DIR ?= demo
DIST ?= dist
# Warnings are errors in every build made here, and every build carries the
# real QorIO driver builds; a plain CMake configure only warns about either.
CMAKE_FLAGS = -G Ninja -DTAMSEL_WERROR=ON -DTAMSEL_REQUIRE_QORIO_DRIVER=ON

.PHONY: all deps build build-asan build-tsan build-release windows test test-normal test-asan test-tsan test-windows test-package package fuzz demo bench tidy tidy-check format format-check clean

all: build

deps:
	@scripts/install-deps.sh

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo

# The sanitizer build keeps assertions (Debug) but is optimised at -O1, as the
# sanitizers recommend: at -O0 an end-to-end run takes five times as long.
$(ASAN_BUILD)/build.ninja: | deps
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Debug -DTAMSEL_SANITIZE=ON -DTAMSEL_BENCHMARKS=OFF \
	  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1"

# The Release tree: every target at -O3 (so a warning only the optimiser sees
# fails too) and the tree the package is made from.
$(RELEASE_BUILD)/build.ninja: | deps
	cmake -S . -B $(RELEASE_BUILD) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release

$(WINDOWS_BUILD)/build.ninja: | deps
	cmake -S . -B $(WINDOWS_BUILD) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake

$(TSAN_BUILD)/build.ninja: | deps
	cmake -S . -B $(TSAN_BUILD) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMSEL_SANITIZE=thread -DTAMSEL_BENCHMARKS=OFF

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

build-asan: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# TamselWin.exe and its test programs, cross-built; the generators run under
# wine, in the build tree's own 32-bit prefix.
windows: deps $(WINDOWS_BUILD)/build.ninja
	scripts/wine-session.sh $(WINDOWS_BUILD) cmake --build $(WINDOWS_BUILD) -j $(JOBS)

build-release: deps $(RELEASE_BUILD)/build.ninja
	cmake --build $(RELEASE_BUILD) -j $(JOBS)

# The Debian package of the Release tree and the Windows zip, into $(DIST)/.
package: build-release windows
	@scripts/make-package.sh $(RELEASE_BUILD) $(DIST)
	@scripts/make-windows-zip.sh $(WINDOWS_BUILD) $(DIST)

# lintian, the program run from the unpacked package, the man page; the zip's
# members and sums, and its TamselWin.exe under wine.
test-package: package
	@scripts/check-package.sh $(DIST) $(RELEASE_BUILD)
	@scripts/check-windows-zip.sh $(DIST) $(WINDOWS_BUILD)

test-normal: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: build-asan
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# ThreadSanitizer over the tests that work from several threads at once: the
# Linux driver end and the simulated machine under concurrent requests, a
# worker's own driver session, the parallel run, writers of one records
# file, and the report's parallel decoding. Only their test programs are
# built.
TSAN_TESTS = platform_tests:*LinuxPciDriverUnderThreads.*:TurnTakingLockUnderThreads.* sim_tests:MachineUnderThreads.* \
	hw_tests:*OwnSession* run_tests:*AtOnce* files_tests:RecordsFile.LinesOfWritersAtTheSameTimeStayWhole \
	report_tests:RecordInput.*

build-tsan: deps $(TSAN_BUILD)/build.ninja
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(foreach t,$(TSAN_TESTS),$(firstword $(subst :, ,$(t))))

test-tsan: build-tsan
	@set -e; for t in $(TSAN_TESTS); do program=$${t%%:*}; filter=$${t#*:}; \
	  echo "== $$program $$filter"; \
	  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 $(TSAN_BUILD)/$$program --gtest_filter="$$filter"; done

fuzz: deps
	@scripts/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The Windows tests under wine: one Xvfb and one persistent wineserver for the run.
test-windows: windows
	scripts/wine-session.sh $(WINDOWS_BUILD) ctest --test-dir $(WINDOWS_BUILD) --output-on-failure -j $(JOBS)


# The fuzzers and the package checks run first so that the test runs'
# summaries close the output.
test: format-check fuzz tidy-check test-package test-normal test-asan test-tsan test-windows

demo: build
	@scripts/demo.sh $(BUILD) $(DEMO_DIR)

bench: build
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b; done

tidy: build
	run-clang-tidy-14 -p $(BUILD) -quiet '/(src|tools|fuzz|bench|driver)/'

# clang-tidy over every source of the build; any finding fails.
tidy-check: build
	@run-clang-tidy-14 -p $(BUILD) -quiet '/(src|tools|fuzz|bench|driver)/' > $(BUILD)/tidy.log 2>&1 \
	  || { sed 's/\x1b\[[0-9;]*m//g' $(BUILD)/tidy.log | grep -E 'warning:|error:' | sort -u; echo "tidy: findings above"; exit 1; }
	@echo "tidy: clean"

format:
	clang-format -i $$(git ls-files '*.c' '*.cpp' '*.h')

format-check: deps
	@clang-format --dry-run -Werror $$(git ls-files '*.c' '*.cpp' '*.h') && echo "format: clean"

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(RELEASE_BUILD) $(FUZZ_BUILD) $(WINDOWS_BUILD) $(DIST)
