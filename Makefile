# The two set-up commands: `make demo` and `make check`. Both install what is
# missing, then build; demo starts the program, check runs every test.

BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: all deps build check test asan demo bench install clean

all: build

deps:
	@sh scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

asan: deps
	cmake -S . -B $(ASAN_BUILD) -DHX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug $(CMAKE_ARGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -LE no-sanitize

check: test asan

demo: build
	@sh scripts/demo.sh $(BUILD)

bench: build
	@if [ -x $(BUILD)/link-bench ]; then $(BUILD)/link-bench; fi
	@if [ -x $(BUILD)/program-bench ]; then $(BUILD)/program-bench; fi
	@# The same jobs with a busy loop on every CPU: the radio must keep its pace.
	@if [ -x $(BUILD)/program-bench ]; then $(BUILD)/program-bench --busy; fi

install: build
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
