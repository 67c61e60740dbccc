# Front door of the build. See README.md.
BUILD_DIR      ?= build/release
TEST_BUILD_DIR ?= build/test
FUZZ_BUILD_DIR ?= build/fuzz
BENCH_BUILD_DIR ?= build/bench
JOBS           ?= $(shell nproc)
CTEST_ARGS     ?=

.PHONY: all deps build run test fuzz fuzz-smoke bench format-check format clean

all: build

deps:
	scripts/install-deps

build: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHARBIX_TESTS=OFF
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The console in standalone mode on a settings store of its own, kept private
# under the build folder (RUN_STORE), so a first run starts from nothing.
RUN_STORE ?= $(BUILD_DIR)/run-store
run: build
	@mkdir -p $(RUN_STORE)/registry && chmod 700 $(RUN_STORE) $(RUN_STORE)/registry
	HARBIX_REGISTRY_DIR=$(abspath $(RUN_STORE))/registry HARBIX_MODE=STANDALONEMODE $(BUILD_DIR)/console/app/Harbix

# Tests run at once: twice as many as there are cores. Most tests spend
# much of their time waiting (on stand-in peers, sshd, child programs,
# timers), so one test a core leaves the cores idle half of the time. Each
# window test holds an X display of its own (scripts/with-displays starts
# GUI_JOBS of them), so the window suites run side by side too.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 2 )))
GUI_JOBS  ?= $(shell echo $$(( $(JOBS) * 2 )))

# A test that fails runs once more, alone (scripts/rerun-failed, when at most
# three failed): the run passes when it then passes, and the listing names it
# as unsteady with the reason of its first failure. After the runs, the 20 slowest tests of each, why each
# failed test failed, a closing count (from ctest's JUnit files) and the wall
# time of the build and of each run; the listing never changes the outcome.
test: deps
	t0=$$(date +%s); \
	cmake -S . -B $(TEST_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHARBIX_SANITIZE=ON -DHARBIX_TESTS=ON && \
	cmake --build $(TEST_BUILD_DIR) -j $(JOBS) || exit 1; \
	t1=$$(date +%s); \
	cd $(TEST_BUILD_DIR) || exit 1; rm -f ctest-times-main.xml ctest-times-gui.xml; status=0; \
	rm -f ctest-times-rerun-*.xml Testing/Temporary/LastTestsFailed.log; \
	ctest --output-on-failure -j $(TEST_JOBS) -LE gui --output-junit ctest-times-main.xml $(CTEST_ARGS) || status=$$?; \
	if [ $$status -ne 0 ]; then $(CURDIR)/scripts/rerun-failed main -LE gui $(CTEST_ARGS) && status=0; fi; \
	t2=$$(date +%s); \
	if [ $$status -eq 0 ] && ctest -N -L gui | grep -q 'Total Tests: [1-9]'; then \
	  rm -f Testing/Temporary/LastTestsFailed.log; \
	  $(CURDIR)/scripts/with-displays $(GUI_JOBS) \
	    ctest --output-on-failure -L gui -j $(GUI_JOBS) --output-junit ctest-times-gui.xml $(CTEST_ARGS) \
	    || status=$$?; \
	  if [ $$status -ne 0 ]; then \
	    $(CURDIR)/scripts/with-displays 1 $(CURDIR)/scripts/rerun-failed gui -L gui $(CTEST_ARGS) && status=0; fi; fi; \
	t3=$$(date +%s); \
	python3 $(CURDIR)/scripts/test-times main gui rerun-main rerun-gui || true; \
	mmss() { printf '%d:%02d' $$(( $$1 / 60 )) $$(( $$1 % 60 )); }; \
	echo "Wall time (min:s): build $$(mmss $$((t1 - t0))), tests $$(mmss $$((t2 - t1))), window tests $$(mmss $$((t3 - t2))), in all $$(mmss $$((t3 - t0)))"; \
	exit $$status

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHARBIX_FUZZ=ON -DHARBIX_TESTS=OFF
	cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS)

# Every fuzz target for FUZZ_SECONDS (30) seconds from a copy of its seed
# corpus; fails on a crash, a leak or a sanitizer report.
FUZZ_SECONDS ?= 30
FUZZ_JOBS    ?= 1
fuzz-smoke: fuzz
	FUZZ_BUILD_DIR=$(FUZZ_BUILD_DIR) FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(FUZZ_JOBS) fuzz/run-smoke

bench: deps
	cmake -S . -B $(BENCH_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DHARBIX_BENCH=ON -DHARBIX_TESTS=OFF
	cmake --build $(BENCH_BUILD_DIR) -j $(JOBS)
	bench/imager/compare.sh
	bench/startup/compare.sh

# Layout of the C and C++ sources (.clang-format, clang-format 14): format-check
# lists the files that stray from it and fails; format rewrites them.
format-check: deps
	scripts/format-check

format: deps
	scripts/format-check --fix

clean:
	rm -rf build
