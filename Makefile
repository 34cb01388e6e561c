# Kelvara — the two everyday commands and a benchmark run.
#   make run    install dependencies, build the Release program and its bundle (no tests), start it
#   make test   install dependencies, build Debug with ASan/UBSan, run every test
#   make bench  build Release and run the benchmarks

JOBS ?= $(shell nproc)
RELEASE_DIR := build/release
TEST_DIR := build/test
CMAKE_COMMON := -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
# Let clones in other folders (CI's) reuse the compiler cache.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
# Precompiled headers are cacheable only with these.
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime

.PHONY: run test bench deps release debug clean

deps:
	@scripts/install-deps

release: deps
	@cmake -S . -B $(RELEASE_DIR) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release -DKELVARA_TESTS=OFF >/dev/null
	@cmake --build $(RELEASE_DIR) --target kelvara -j $(JOBS)

run: release
	$(RELEASE_DIR)/bundle/kelvara

debug: deps
	@cmake -S . -B $(TEST_DIR) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug -DKELVARA_SANITIZE=ON >/dev/null
	@cmake --build $(TEST_DIR) -j $(JOBS)

test: debug
	cd $(TEST_DIR) && dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24" \
	  ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)

bench: release
	@cmake --build $(RELEASE_DIR) --target benchmarks -j $(JOBS)
	@scripts/run-benchmarks $(RELEASE_DIR)

clean:
	rm -rf build
