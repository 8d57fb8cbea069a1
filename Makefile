# The two set-up commands: `make demo` and `make check`. Both install what is
# missing, then build; demo starts the program, check runs every test and
# builds and checks the Debian package (`make package` builds it alone).
# Warnings are fatal in `make check` (and so in CI) only: WERROR=ON.

TOP           := $(dir $(abspath $(lastword $(MAKEFILE_LIST))))
BUILD         ?= build
ASAN_BUILD    ?= build-asan
RELEASE_BUILD ?= build-release
PACKAGE_BUILD ?= build-package
WINDOWS_BUILD ?= build-windows
JOBS          ?= $(shell nproc)
CMAKE_ARGS    ?=
WERROR        ?= OFF
FUZZ_SECONDS  ?= 60

.PHONY: all deps build check test asan release package windows windows-test demo bench fuzz install clean

all: build

deps:
	@sh scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DHX_WERROR=$(WERROR) $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

asan: deps
	cmake -S . -B $(ASAN_BUILD) -DHX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DHX_WERROR=$(WERROR) $(CMAKE_ARGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -LE no-sanitize

# The optimised build users and distributions make: compiled only, for its warnings.
release: deps
	cmake -S . -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=Release -DHX_WERROR=$(WERROR) $(CMAKE_ARGS)
	cmake --build $(RELEASE_BUILD) -j $(JOBS)

# The .deb, in PACKAGE_BUILD: a Release build for /usr of what is installed
# (the programs, help texts, manual pages, completions), the tests left unbuilt,
# with Debian's hardening flags (fortified functions, stack protector, relro,
# immediate binding). Like a distribution's build its warnings are not fatal:
# the release build makes ours fatal.
package:
	@sh scripts/install-deps.sh package
	export DEB_BUILD_MAINT_OPTIONS=hardening=+all; \
	cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
		-DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
		-DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
		-DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON -DHX_WERROR=OFF $(CMAKE_ARGS)
	cmake --build $(PACKAGE_BUILD) -j $(JOBS) --target hx_installed
	rm -f $(PACKAGE_BUILD)/*.deb
	cpack --config $(PACKAGE_BUILD)/CPackConfig.cmake -B $(PACKAGE_BUILD)

# The Windows program, cross-built with MinGW-w64 into WINDOWS_BUILD (an
# optimised build with its tests, which run under Wine: make windows-test),
# and its installer (CPack's NSIS generator): hx715util-VERSION-win64.exe.
windows:
	@sh scripts/install-deps.sh windows
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
		-DCMAKE_BUILD_TYPE=Release -DHX_WERROR=$(WERROR) -DHX_LINUX_BUILD=$(abspath $(BUILD)) \
		$(CMAKE_ARGS)
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	rm -f $(WINDOWS_BUILD)/hx715util-*-win64.exe
	cpack --config $(WINDOWS_BUILD)/CPackConfig.cmake -B $(WINDOWS_BUILD)

# The Windows build's tests under Wine; the end-to-end ones need the Linux
# build's emulated radio (BUILD).
windows-test: windows build
	ctest --test-dir $(WINDOWS_BUILD) --output-on-failure -j $(JOBS)

check:
	$(MAKE) test asan release package windows-test WERROR=ON
	@sh scripts/install-deps.sh package-check
	sh scripts/check-package.sh $(PACKAGE_BUILD)

# RADIO: options for the emulated radio, such as RADIO="--display-every 2000".
demo: build
	@sh scripts/demo.sh $(BUILD) $(RADIO)

bench: build
	@if [ -x $(BUILD)/link-bench ]; then $(BUILD)/link-bench; fi
	@if [ -x $(BUILD)/program-bench ]; then $(BUILD)/program-bench; fi
	@if [ -x $(BUILD)/editor-bench ]; then $(BUILD)/editor-bench; fi
	@if [ -x $(BUILD)/monitor-bench ]; then $(BUILD)/monitor-bench; fi
	@if [ -x $(BUILD)/sim-bench ]; then $(BUILD)/sim-bench; fi
	@# The same jobs with a busy loop on every CPU: the radio must keep its pace.
	@if [ -x $(BUILD)/program-bench ]; then $(BUILD)/program-bench --busy; fi
	@if [ -x $(BUILD)/shop-bench ]; then $(BUILD)/shop-bench; fi
	@if [ -x $(BUILD)/fleet-bench ]; then $(BUILD)/fleet-bench; fi
	@# Behind a USB serial adapter's latency, idle and with a busy loop on every CPU.
	@if [ -x $(BUILD)/adapter-bench ]; then $(BUILD)/adapter-bench; fi
	@if [ -x $(BUILD)/adapter-bench ]; then $(BUILD)/adapter-bench --busy; fi
	@# Through a plain delay line of its own, 16 and 100 ms each way, and a dead line.
	@if [ -x $(BUILD)/adapter-bench ]; then $(BUILD)/adapter-bench --relay; fi
	@# The Windows program under Wine against this one, when make windows has built it.
	@if [ -x $(BUILD)/wine-bench ] && [ -f $(WINDOWS_BUILD)/hx715util.exe ] && command -v wine >/dev/null; then \
		sh scripts/wine-prefix.sh $(abspath $(WINDOWS_BUILD))/wine && \
		$(BUILD)/wine-bench --exe $(abspath $(WINDOWS_BUILD))/hx715util.exe --prefix $(abspath $(WINDOWS_BUILD))/wine; fi

# libFuzzer on every fuzz target, FUZZ_SECONDS each (clang is installed if missing).
fuzz:
	@sh $(TOP)scripts/fuzz.sh $(FUZZ_SECONDS)

install: build
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(RELEASE_BUILD) $(PACKAGE_BUILD) $(WINDOWS_BUILD) build-fuzz
