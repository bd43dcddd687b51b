# Two set-up commands: `make run` and `make test`.  Both install missing packages first.
# `make check` is the fast loop while developing: the unit and HTTP tests only.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# Extra CMake options for both build folders (CI turns warnings into errors).
CMAKE_FLAGS ?=
# Second build folder: clang with AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer.
# The unit and HTTP test programs are built and run there only; the release folder builds the
# shipped programs and runs the end-to-end suites.
ASAN_DIR ?= build-asan
FUZZ_SECONDS ?= 600
FUZZ_CORPUS ?= fuzz-corpus
FUZZ_TARGETS ?=
FUZZ_PROGRAMS = json_document_fuzz trace_settings_fuzz perspective_params_fuzz svg_import_fuzz \
  dxf_import_fuzz svg_path_fuzz svg_analysis_fuzz image_decode_fuzz import_export_fuzz
# Every GoogleTest program except the window shell's, plus the tool the tools tests run.
SANITIZE_TEST_PROGRAMS = $(filter-out run_tresk_tests,\
  $(patsubst tests/%/,%_tests,$(sort $(dir $(wildcard tests/*/*_test.cpp)))))
SANITIZE_PROGRAMS = $(SANITIZE_TEST_PROGRAMS) tresk $(FUZZ_PROGRAMS)
SANITIZE_ENV = ASAN_OPTIONS=detect_leaks=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/fuzz/lsan.supp:print_suppressions=0

.PHONY: deps build run test check format package sanitize-build sanitize-test fuzz stress stress-browser bench mutate clean

deps:
	@scripts/install-deps

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORLIN_UNIT_TESTS=OFF $(CMAKE_FLAGS)

build: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  $(BUILD_DIR)/run_tresk/run_tresk; \
	else \
	  echo "No display found: serving headless."; \
	  $(BUILD_DIR)/run_tresk/run_tresk --headless; \
	fi

# Every test: the unit, HTTP and fuzz smoke tests under the sanitizers, then the end-to-end
# suites against the release programs.
test: build sanitize-build
	cd $(ASAN_DIR) && $(SANITIZE_ENV) ctest --output-on-failure -j $(JOBS)
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# Formats every C++ file and the page's sources in place (clang-format, Prettier).
format: deps
	scripts/format

# The Debian package of the release build: $(BUILD_DIR)/quorlin_<version>_amd64.deb.
package: build
	cd $(BUILD_DIR) && cpack -G DEB
	@ls $(BUILD_DIR)/quorlin_*_amd64.deb

# The fast loop: unit and HTTP tests under the sanitizers (no browser, window or fuzz runs).
check: sanitize-build
	cd $(ASAN_DIR) && $(SANITIZE_ENV) ctest --output-on-failure -j $(JOBS) -L '^(unit|http)$$'

$(ASAN_DIR)/build.ninja:
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUORLIN_SANITIZE=ON -DQUORLIN_FUZZ=ON \
	  -DQUORLIN_E2E_TESTS=OFF $(CMAKE_FLAGS)

# Everything the sanitizer folder runs: the test programs, the tool they call, the fuzz programs
# (the window shell is left out: GTK is not built with the sanitizers).
sanitize-build: deps $(ASAN_DIR)/build.ninja
	cmake --build $(ASAN_DIR) -j $(JOBS) --target $(SANITIZE_PROGRAMS)

sanitize-test: sanitize-build
	cd $(ASAN_DIR) && $(SANITIZE_ENV) ctest --output-on-failure -j $(JOBS)

# Long fuzz runs, one program after another, FUZZ_SECONDS each; corpora grow in FUZZ_CORPUS.
fuzz: deps $(ASAN_DIR)/build.ninja
	cmake --build $(ASAN_DIR) -j $(JOBS) --target $(FUZZ_PROGRAMS)
	fuzz/run_fuzzers $(ASAN_DIR) $(FUZZ_SECONDS) $(FUZZ_CORPUS) $(FUZZ_TARGETS)

# Long forms of the reliability tests, with their figures: SIGKILL during writes for 2 minutes,
# 5000 repetitions of each fault (endless plug-ins waited out to their time limit), and 60 s of
# load by 50 clients while traces run; then every librecad-data DXF and every system SVG
# imported, exported and measured.
RELIABILITY = python3 tests/reliability
RUN_TRESK = $(BUILD_DIR)/run_tresk/run_tresk
stress: build
	$(RELIABILITY)/crash_kill_test.py --run-tresk $(RUN_TRESK) --seconds 120
	$(RELIABILITY)/faults_test.py --run-tresk $(RUN_TRESK) --repeat 5000 --wait-plugin-limit
	$(RELIABILITY)/load_test.py --run-tresk $(RUN_TRESK) --clients 50 --seconds 60
	/usr/bin/python3 tests/backend_py/import_corpus_check.py --run-tresk $(RUN_TRESK)
	/usr/bin/python3 tests/backend_py/import_corpus_check.py --run-tresk $(RUN_TRESK) --lengths chords || true
	/usr/bin/python3 tests/backend_py/import_corpus_check.py --run-tresk $(RUN_TRESK) --lengths arcs

# Every browser journey 10 times, two copies at once, with a busy process per core; prints the
# passed and failed counts (a failure's output stays in $(BUILD_DIR)/stress-browser/).
stress-browser: build
	scripts/stress-browser $(BUILD_DIR) 10

# Builds only what the benchmarks run (release), runs them all and writes bench/results.md.
bench: deps
	bench/run $(BUILD_DIR)

# Mutation runs over tests/mutations.tsv in a sanitizer-free GCC folder (only what each mutant
# touches is rebuilt): `make mutate MUTATE_FILTER=laser_prep/` keeps some rows, MUTATE_E2E=1 also
# runs the rows whose tests are end-to-end ones (in $(MUTATE_E2E_DIR), a release folder with them).
MUTATE_DIR ?= build-mut
MUTATE_E2E_DIR ?= build-mut-e2e
MUTATE_JOBS ?= 6
MUTATE_TIMEOUT ?= 120
MUTATE_FILTER ?=
MUTATE_E2E ?=

$(MUTATE_DIR)/build.ninja:
	cmake -S . -B $(MUTATE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORLIN_E2E_TESTS=OFF $(CMAKE_FLAGS)

$(MUTATE_E2E_DIR)/build.ninja:
	cmake -S . -B $(MUTATE_E2E_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORLIN_UNIT_TESTS=OFF $(CMAKE_FLAGS)

mutate: deps $(MUTATE_DIR)/build.ninja $(if $(MUTATE_E2E),$(MUTATE_E2E_DIR)/build.ninja)
	cmake --build $(MUTATE_DIR) -j $(MUTATE_JOBS)
	$(if $(MUTATE_E2E),cmake --build $(MUTATE_E2E_DIR) -j $(MUTATE_JOBS))
	scripts/mutate --build-dir $(MUTATE_DIR) --e2e-dir $(MUTATE_E2E_DIR) --jobs $(MUTATE_JOBS) \
	  --timeout $(MUTATE_TIMEOUT) $(if $(MUTATE_E2E),--e2e) $(MUTATE_FILTER)

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(MUTATE_DIR)
