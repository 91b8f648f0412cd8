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
	libxlsxwriter-dev libgtest-dev libgmock-dev libbenchmark-dev \
	xvfb xauth x11-apps imagemagick mbpoll tftp-hpa atftp unzip zip \
	fonts-dejavu-core python3-docx libreoffice-writer-nogui python3-openpyxl

.PHONY: all deps configure build check demo bench clean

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
check: build
	cd $(BUILD) && xvfb-run -a -s "-screen 0 1280x1024x24" \
	  ctest --output-on-failure --timeout 300 -j$(JOBS)

demo: build
	scripts/demo.sh $(BUILD)

bench: build
	@set -e; for b in $(BUILD)/bench/bench_*; do \
	  [ -x "$$b" ] || continue; echo "== $$b"; "$$b"; done

clean:
	rm -rf $(BUILD)
