# Two set-up commands: `make run` and `make test`.  Both install missing packages first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: deps build run test bench clean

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

# Builds only what the benchmarks run (release), runs them all and writes bench/results.md.
bench: deps
	bench/run $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)
