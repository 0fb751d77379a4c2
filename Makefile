# Front door: `make demo` and `make test` set everything up (missing Debian packages, CMake
# configuration, an incremental build) and then run the demo or the whole test suite.
# QT=6 builds against Qt 6 instead of Qt 5.15, in folders of its own (build-qt6, ...), for every
# target below.
QT ?= 5
ifeq ($(QT),6)
QT_SUFFIX := -qt6
QT_DEPS := --qt6
else ifeq ($(QT),5)
QT_SUFFIX :=
QT_DEPS :=
else
$(error QT is 5 or 6, not $(QT))
endif
BUILD_DIR ?= build$(QT_SUFFIX)
BUILD_TYPE ?= RelWithDebInfo
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all deps configure build demo test bench install asan fuzz clean

all: build

deps:
	@bash scripts/install-deps.sh $(QT_DEPS)

$(BUILD_DIR)/CMakeCache.txt:
	@$(MAKE) --no-print-directory deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DAVATARKIT_QT=$(QT) $(CMAKE_FLAGS)

configure: deps $(BUILD_DIR)/CMakeCache.txt

build: configure
	cmake --build $(BUILD_DIR) -j$(JOBS)

demo: build
	$(BUILD_DIR)/bin/avatarkit-demo$(QT_SUFFIX)

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$(JOBS)

# The benchmark suite in a release build of its own, headless; BENCH_ARGS passes options on
# (e.g. BENCH_ARGS=--benchmark_filter=B2). BENCH_CPUS=N pins the run to CPUs 0 to N-1, the
# machine a user with N cores has (e.g. BENCH_CPUS=2).
BENCH_DIR ?= build-bench$(QT_SUFFIX)
BENCH_ARGS ?=
BENCH_CPUS ?=
BENCH_PIN = $(if $(BENCH_CPUS),taskset -c 0-$(shell echo $$(($(BENCH_CPUS) - 1))))
bench: deps
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DAVATARKIT_QT=$(QT) \
	    -DAVATARKIT_BUILD_TESTS=OFF -DAVATARKIT_BUILD_DEMO=ON
	cmake --build $(BENCH_DIR) -j$(JOBS) --target avatarkit-bench
	QT_QPA_PLATFORM=offscreen $(BENCH_PIN) $(BENCH_DIR)/bin/avatarkit-bench $(BENCH_ARGS)

install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# The whole suite under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer, in its
# own tree; each test stops at its first finding (the options are set by the tests' CMake).
asan:
	@$(MAKE) --no-print-directory test BUILD_DIR=build-asan$(QT_SUFFIX) BUILD_TYPE=Debug \
	    CMAKE_FLAGS="-DAVATARKIT_SANITIZE=ON -DAVATARKIT_BUILD_BENCH=OFF $(CMAKE_FLAGS)"

# Every fuzz target built with clang and libFuzzer in its own tree, then each run for FUZZ_TIME
# seconds over its corpus; FUZZ_ARGS passes options on to libFuzzer (e.g. FUZZ_ARGS=-workers=4
# -jobs=4). New crash inputs land in $(FUZZ_DIR)/crashes/<target>/.
FUZZ_DIR ?= build-fuzz$(QT_SUFFIX)
FUZZ_TIME ?= 60
FUZZ_ARGS ?=
fuzz:
	@bash scripts/install-deps.sh --fuzz $(QT_DEPS)
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
	    -DAVATARKIT_QT=$(QT) \
	    -DAVATARKIT_BUILD_FUZZ=ON -DAVATARKIT_BUILD_TESTS=OFF -DAVATARKIT_BUILD_DEMO=OFF \
	    -DAVATARKIT_BUILD_BENCH=OFF
	cmake --build $(FUZZ_DIR) -j$(JOBS) --target avatarkit_fuzz_targets
	bash scripts/run-fuzzers.sh $(FUZZ_DIR) $(FUZZ_TIME) $(FUZZ_ARGS)

clean:
	rm -rf $(BUILD_DIR)
