# Two commands set up everything on a fresh Debian 12 machine:
#   make run    build, install the plug-ins and the tool, render a demo clip
#   make test   build and run every test
BUILD_DIR ?= build
FUZZ_DIR ?= build-fuzz
TSAN_DIR ?= build-tsan
FUZZ_RUNS ?= 200000
FUZZ_SECONDS ?= 120
LONG_FUZZ_SECONDS ?= 600
JOBS ?= $(shell nproc)
PREFIX_BIN ?= $(HOME)/.local/bin
VST3_DIR ?= $(HOME)/.vst3
LV2_DIR ?= $(HOME)/.lv2
DEMO_DIR ?= $(HOME)/Stratolume-demo
ARTEFACTS = $(BUILD_DIR)/Stratolume_artefacts/Release

# Warnings in our own code fail the builds of `make test` and `make quick`
# (and only those, so that a newer compiler's new warning does not stop
# `make run`).
WERROR ?= OFF

.PHONY: all deps deps-test configure build fuzz-build tsan-build test quick fuzz run install demo bench bench-all clean

all: build

deps:
	@bash scripts/install-deps.sh

# What only the tests need (the DAW, the virtual display, valgrind, the
# sanitizer compiler, the LV2 tools), kept off a machine that only builds.
deps-test:
	@bash scripts/install-deps.sh --tests

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTRATOLUME_WERROR=$(WERROR) > /dev/null

build: configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS)

# The fuzz targets need their own build: clang with AddressSanitizer and
# UndefinedBehaviorSanitizer over the same sources.
fuzz-build: deps-test
	@cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
		-DSTRATOLUME_FUZZ=ON -DSTRATOLUME_WERROR=$(WERROR) -DSTRATOLUME_FUZZ_RUNS=$(FUZZ_RUNS) -DSTRATOLUME_FUZZ_SECONDS=$(FUZZ_SECONDS) > /dev/null
	@cmake --build $(FUZZ_DIR) --parallel $(JOBS) --target fuzzers

# The tests that run threads together, built again with ThreadSanitizer.
tsan-build: deps-test
	@cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DSTRATOLUME_TSAN=ON -DSTRATOLUME_WERROR=$(WERROR) > /dev/null
	@cmake --build $(TSAN_DIR) --parallel $(JOBS) --target tsan_tests

test quick: WERROR = ON
test: deps-test build fuzz-build tsan-build
	@cd $(BUILD_DIR) && ctest --output-on-failure --timeout 900 -j $(JOBS)
	@cd $(FUZZ_DIR) && ctest --output-on-failure
	@cd $(TSAN_DIR) && ctest --output-on-failure -j $(JOBS)

# The inner loop: the unit tests of the main build, without the slow ones
# (well under a minute).
quick: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -L unit -LE slow -j $(JOBS)

# A longer run of every fuzz target (LONG_FUZZ_SECONDS each).
fuzz:
	@$(MAKE) --no-print-directory fuzz-build FUZZ_RUNS=-1 FUZZ_SECONDS=$(LONG_FUZZ_SECONDS)
	@cd $(FUZZ_DIR) && ctest --output-on-failure

install: build
	@mkdir -p $(VST3_DIR) $(LV2_DIR) $(PREFIX_BIN)
	@rm -rf $(VST3_DIR)/Stratolume.vst3 $(LV2_DIR)/Stratolume.lv2
	@cp -r $(ARTEFACTS)/VST3/Stratolume.vst3 $(VST3_DIR)/
	@cp -r $(ARTEFACTS)/LV2/Stratolume.lv2 $(LV2_DIR)/
	@install -m 755 $(ARTEFACTS)/Standalone/Stratolume $(PREFIX_BIN)/Stratolume
	@install -m 755 $(BUILD_DIR)/tools/stratolume $(PREFIX_BIN)/stratolume

demo: install
	@bash scripts/demo.sh "$(PREFIX_BIN)/stratolume" "$(DEMO_DIR)"

run: demo
	@echo
	@echo "Installed:"
	@echo "  VST3        $(VST3_DIR)/Stratolume.vst3"
	@echo "  LV2         $(LV2_DIR)/Stratolume.lv2"
	@echo "  Standalone  $(PREFIX_BIN)/Stratolume"
	@echo "  Tool        $(PREFIX_BIN)/stratolume   (try: stratolume --help)"
	@echo "  Demo clips  $(DEMO_DIR)"

# The speed targets as one table, measured on this machine (about a minute).
bench: build
	@bash scripts/bench-targets.sh $(BUILD_DIR)

# Every benchmark once.
bench-all: build
	@$(BUILD_DIR)/bench/stratolume_bench --benchmark_counters_tabular=true

clean:
	@rm -rf $(BUILD_DIR) $(FUZZ_DIR) $(TSAN_DIR)
