# Front door. `make demo` runs the client against the bundled stand-in service; `make check` builds
# everything and runs every test. Both install what they need first (scripts/install-deps).
.PHONY: all deps build asan windows check check-linux check-asan check-windows demo run bench package package-windows format clean

JOBS ?= $(shell nproc)

all: build

deps:
	@scripts/install-deps

build: deps
	cmake --preset linux >/dev/null
	cmake --build --preset linux -j $(JOBS)

asan: deps
	cmake --preset linux-asan >/dev/null
	cmake --build --preset linux-asan -j $(JOBS)

windows: deps
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j $(JOBS)

check: deps
	@scripts/check

demo: build
	scripts/demo

run: build
	./build/linux/src/korvid

# Builds what the tables describe (both clients and their installers), then runs every bench.
bench: package package-windows
	@scripts/install-deps --bench
	bench/run

package: build
	cd build/linux && cpack -G DEB

package-windows: deps
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j $(JOBS) --target korvid_installer

format:
	git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format -i

clean:
	rm -rf build
