# The two commands of the README, and the build configurations behind them.
JOBS ?= $(shell nproc)
CMAKE_TEST    = cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DKIVO_SANITIZE=ON
CMAKE_RELEASE = cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIVO_TESTS=OFF -DKIVO_BENCH=ON

.PHONY: setup test run bench clean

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

clean:
	rm -rf build
