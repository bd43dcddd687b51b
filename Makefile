# Two set-up commands: `make run` and `make test`.  Both install missing packages first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: deps build run test stress bench clean

deps:
	@scripts/install-deps

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release

build: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  $(BUILD_DIR)/run_tresk/run_tresk; \
	else \
	  echo "No display found: serving headless."; \
	  $(BUILD_DIR)/run_tresk/run_tresk --headless; \
	fi

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# Long forms of the reliability tests, with their figures: SIGKILL during writes for 2 minutes,
# 5000 repetitions of each fault (endless plug-ins waited out to their time limit), and 60 s of
# load by 50 clients while traces run.
RELIABILITY = python3 tests/reliability
RUN_TRESK = $(BUILD_DIR)/run_tresk/run_tresk
stress: build
	$(RELIABILITY)/crash_kill_test.py --run-tresk $(RUN_TRESK) --seconds 120
	$(RELIABILITY)/faults_test.py --run-tresk $(RUN_TRESK) --repeat 5000 --wait-plugin-limit
	$(RELIABILITY)/load_test.py --run-tresk $(RUN_TRESK) --clients 50 --seconds 60

# Builds only what the benchmarks run (release), runs them all and writes bench/results.md.
bench: deps
	bench/run $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)
