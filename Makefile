# The two everyday commands: `make run` and `make test`.
PRESET ?= dev
BUILD_DIR := build/$(PRESET)
FILES ?=
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all deps configure build run test tsan bench fuzz samples clean install package screenshot torture

all: build

deps:
	@scripts/install-deps

$(BUILD_DIR)/build.ninja: CMakeLists.txt CMakePresets.json
	cmake --preset $(PRESET)

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# With no FILES the viewer opens the sample pictures, one window each, and
# the sample list as a slide show.
run: build
	@if [ -n "$(FILES)" ]; then \
	  $(BUILD_DIR)/src/korvane $(FILES); \
	else \
	  $(BUILD_DIR)/src/korvane $$(scripts/sample-args); \
	fi

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp \
	  ctest --output-on-failure -j $(JOBS)

# The file layer's torture test for SECONDS (TORTURE_SEED=N replays a
# failing sequence it printed).
SECONDS ?= 600
torture: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target test_torture
	cd $(BUILD_DIR)/tests/files && QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp TORTURE_SECONDS=$(SECONDS) ./test_torture

# The tests that decode on worker threads, under the thread sanitizer. Qt's
# own libraries are not instrumented: what they synchronise is declared in
# the suppressions file.
TSAN_TESTS := test_picturecache test_picturewindow test_stepping test_pictureview test_decoder
tsan: deps
	cmake --preset tsan
	cmake --build build/tsan -j $(JOBS) --target $(TSAN_TESTS)
	cd build/tsan && QT_QPA_PLATFORM=offscreen \
	  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/scripts/tsan.supp" \
	  ctest --output-on-failure -j $(JOBS) -R '^($(shell echo $(TSAN_TESTS) | tr ' ' '|'))$$'

# The program, its menu entry, icons, metainfo and manual page under PREFIX,
# staged below DESTDIR when that is set.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

# A Debian package in $(BUILD_DIR), installed under /usr.
package: build
	cd $(BUILD_DIR) && cpack -G DEB

# The README's screenshot, taken under Xvfb.
screenshot: build
	scripts/make-screenshot $(BUILD_DIR)/src/korvane docs/screenshot.png

bench: build
	@scripts/run-bench $(BUILD_DIR)

fuzz: deps
	@scripts/run-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build
