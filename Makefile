# The two commands of the README: `make demo` and `make check`.
# Both install what is missing (Debian packages, as root), configure and build into build/.

BUILD   ?= build
JOBS    ?= $(shell nproc)
SUDO    := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# ccache hits across work trees and build folders.
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_NOHASHDIR := 1

# Everything the project needs on a fresh Debian machine.
PACKAGES := g++ make cmake pkg-config ccache \
	libwxgtk3.2-dev libwxsqlite3-3.2-dev libmodbus-dev libsqlite3-dev sqlite3 \
	libxlsxwriter-dev libgtest-dev libgmock-dev libbenchmark-dev libglib2.0-dev \
	xvfb xauth x11-apps imagemagick mbpoll tftp-hpa atftp unzip zip \
	fonts-dejavu-core python3 python3-docx libreoffice-writer-nogui python3-openpyxl \
	locales wx3.2-i18n iproute2

.PHONY: all deps configure build check demo bench clean sanitize fuzz

all: build

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y --no-install-recommends $$missing; \
	fi

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j$(JOBS)

# Every test must pass on its first run: a repeat would only hide a race.
# Each test program runs twice: in the C locale whatever the desktop's, and (suffix .ru) under
# ru_RU.UTF-8 from the build's own locale folder, the headless ones in a half-hour time zone.
check: build
	scripts/check.sh $(BUILD) $(JOBS)

demo: build
	scripts/demo.sh $(BUILD)

bench: build
	@set -e; for b in $(BUILD)/bench/bench_*; do \
	  [ -x "$$b" ] || continue; echo "== $$b"; "$$b"; done

# The suite built with AddressSanitizer and UndefinedBehaviorSanitizer, in its own build folder.
# Any report fails the test that caused it. Not part of check: it is slow. The run is check's
# (two X servers: a GUI test of one run must not see or take the other's windows and keys).
SANITIZE_BUILD ?= build-sanitize
# vptr is left out: it needs the type information of every toolkit class a headless test
# library only names (wxApp), which links without the GUI library.
SANITIZE_FLAGS := -fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined \
                  -fno-omit-frame-pointer
sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_FLAGS="$(SANITIZE_FLAGS)" -DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
	cmake --build $(SANITIZE_BUILD) -j$(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitize/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  scripts/check.sh $(SANITIZE_BUILD) $(JOBS) 900

# libFuzzer targets for the readers of outside input (fuzz/), built with clang into their own
# folder and each run for FUZZ_SECONDS; the corpus grows in $(FUZZ_BUILD)/corpus between runs.
# Installs clang itself: make check does not need it.
FUZZ_BUILD    ?= build-fuzz
FUZZ_SECONDS  ?= 60
FUZZ_TARGETS  ?=
FUZZ_PACKAGES := clang libclang-rt-14-dev
fuzz: deps
	@missing=""; \
	for p in $(FUZZ_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y --no-install-recommends $$missing; \
	fi
	CC=clang CXX=clang++ cmake -S fuzz -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_BUILD) -j$(JOBS)
	rm -rf $(FUZZ_BUILD)/seeds && $(FUZZ_BUILD)/make_seeds $(FUZZ_BUILD)/seeds
	scripts/run_fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD)
