# The two commands of the README, and the build configurations behind them.
JOBS ?= $(shell nproc)
CMAKE_TEST    = cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DKIVO_SANITIZE=ON
CMAKE_RELEASE = cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIVO_TESTS=OFF -DKIVO_BENCH=ON

# `make install` puts Kivo under PREFIX (~/.local unless given): PREFIX/bin/Kivo, its bundle in
# PREFIX/lib/kivo, a desktop entry and the icon in PREFIX/share.
PREFIX ?= $(HOME)/.local

.PHONY: setup test run bench install clean

setup:
	@./scripts/setup.sh

test: setup
	@$(CMAKE_TEST) > /dev/null
	@cmake --build build/test -j $(JOBS)
	@ctest --test-dir build/test -j $(JOBS) --output-on-failure

run: setup
	@./scripts/run.sh

bench: setup
	@$(CMAKE_RELEASE) > /dev/null
	@cmake --build build/release -j $(JOBS)
	@for b in build/release/bench/*Bench; do [ -x "$$b" ] && "$$b"; done; true

install: setup
	@$(CMAKE_RELEASE) > /dev/null
	@cmake --build build/release -j $(JOBS) --target Kivo KivoSettings
	@cmake --install build/release --prefix "$(PREFIX)"
	@echo "Kivo: installed $(PREFIX)/bin/Kivo"

clean:
	rm -rf build
