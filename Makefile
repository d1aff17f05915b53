# Front door: `make demo` runs the bundled example, `make test` every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build demo test clean

all: build

# Developers' builds fail on a warning; a user's `make install` never does.
# The assertions are on there too (no NDEBUG).
build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVOLIN_WERROR=ON \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g"
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	bash examples/demo.sh $(BUILD)/tarvolin

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The whole suite once more under AddressSanitizer and UBSan, in
# build-sanitize/; any report fails its test.
SANITIZE_BUILD ?= build-sanitize
SANITIZER_OPTIONS = ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:strict_string_checks=1 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

.PHONY: test-sanitizers
test-sanitizers:
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVOLIN_SANITIZE=ON \
	  -DTARVOLIN_WERROR=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	$(SANITIZER_OPTIONS) ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

# Each libFuzzer target for FUZZ_SECONDS (needs clang), in build-fuzz/.
FUZZ_SECONDS ?= 30
.PHONY: fuzz
fuzz:
	bash fuzz/run.sh $(FUZZ_SECONDS)

# Release build in build-release/, timed against the floor pipeline.
.PHONY: bench
bench:
	bash bench/run.sh

# Installing and packaging build without tests, so they need no GoogleTest:
# `make install PREFIX=...` (DESTDIR is honoured) installs stripped
# programs, `make uninstall` removes them again, and `make deb` makes the
# Debian package in $(RELEASE_BUILD). The package's dates are the newest
# debian/changelog entry's, with git or from a tarball alike, so one source
# gives one package, byte for byte.
RELEASE_BUILD ?= build-release
PREFIX ?= /usr/local
SOURCE_DATE_EPOCH ?= $(shell date -d "$$(sed -n 's/^ -- .*>  //p' debian/changelog | head -1)" +%s)
export SOURCE_DATE_EPOCH

.PHONY: release install uninstall deb

release:
	cmake -S . -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=Release -DTARVOLIN_TESTS=OFF
	cmake --build $(RELEASE_BUILD) -j $(JOBS)

install: release
	cmake --install $(RELEASE_BUILD) --prefix $(PREFIX) --strip

# Exactly what `make install` with the same DESTDIR and PREFIX puts in
# place: the install is staged in a scratch folder to list its files, and
# those are removed under $(DESTDIR)$(PREFIX); the folders stay.
uninstall: release
	@stage=$$(mktemp -d) && trap 'rm -rf "$$stage"' EXIT && \
	  DESTDIR="$$stage" cmake --install $(RELEASE_BUILD) --prefix $(PREFIX) --strip >/dev/null && \
	  (cd "$$stage" && find . ! -type d) | sed 's|^\./|/|' | while IFS= read -r file; do \
	    echo "rm -f $(DESTDIR)$$file"; rm -f "$(DESTDIR)$$file"; \
	  done

deb: release
	# CPack makes its folders and members with the umask: set it, never inherit it.
	cd $(RELEASE_BUILD) && umask 022 && cpack --config CPackConfig.cmake

clean:
	rm -rf $(BUILD) $(RELEASE_BUILD) $(SANITIZE_BUILD) build-fuzz
