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
	libxlsxwriter-dev libxxhash-dev libgtest-dev libgmock-dev libbenchmark-dev libglib2.0-dev \
	xvfb xauth x11-apps imagemagick mbpoll tftp-hpa atftp unzip zip \
	fonts-dejavu-core python3 python3-docx libreoffice-writer-nogui python3-openpyxl \
	locales wx3.2-i18n iproute2 poppler-utils openbox libx11-dev \
	ntfs-3g exfat-fuse exfatprogs fusefat dosfstools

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

# Only what the demo runs: the programs, the simulator and the report templates.
demo: configure
	cmake --build $(BUILD) -j$(JOBS) --target demo_programs
	scripts/demo.sh $(BUILD)

bench: build
	@set -e; for b in $(BUILD)/bench/bench_*; do \
	  [ -x "$$b" ] || continue; echo "== $$b"; "$$b"; done

# The suite built with AddressSanitizer and UndefinedBehaviorSanitizer, in its own build folder.
# Any report fails the test that caused it. Not part of check: it is slow. The run is check's
# (four X servers: a GUI test must not see or take the windows and keys of another).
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

# libFuzzer targets for the readers of outside input (fuzz/): the whole tree configured with
# clang and the sanitizers into its own folder, only the fuzz targets built, each run for
# FUZZ_SECONDS; the corpus grows in $(FUZZ_BUILD)/fuzz/corpus between runs. make check builds the
# same targets with a driver over their seeds. Installs clang itself: make check does not need it.
FUZZ_BUILD    ?= build-fuzz
FUZZ_SECONDS  ?= 60
FUZZ_TARGETS  ?=
FUZZ_PACKAGES := clang libclang-rt-14-dev
FUZZ_FLAGS    := -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer \
                 -fsanitize=fuzzer-no-link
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
	@# A folder of the former fuzz-only project: configured afresh, its corpus kept.
	@if grep -qs '^CMAKE_HOME_DIRECTORY:INTERNAL=.*/fuzz$$' $(FUZZ_BUILD)/CMakeCache.txt; then \
	  rm -rf $(FUZZ_BUILD)/CMakeCache.txt $(FUZZ_BUILD)/CMakeFiles; \
	  if [ -d $(FUZZ_BUILD)/corpus ]; then \
	    mkdir -p $(FUZZ_BUILD)/fuzz && mv $(FUZZ_BUILD)/corpus $(FUZZ_BUILD)/fuzz/corpus; fi; \
	fi
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DQEL_FUZZ_ENGINE=libfuzzer \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-g -O1 -DNDEBUG" \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-g -O1 -DNDEBUG" \
	  -DCMAKE_C_FLAGS="$(FUZZ_FLAGS)" -DCMAKE_CXX_FLAGS="$(FUZZ_FLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
	cmake --build $(FUZZ_BUILD) -j$(JOBS) --target qel_fuzz
	rm -rf $(FUZZ_BUILD)/fuzz/seeds && $(FUZZ_BUILD)/fuzz/make_seeds $(FUZZ_BUILD)/fuzz/seeds
	scripts/run_fuzz.sh $(FUZZ_BUILD)/fuzz $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD)
