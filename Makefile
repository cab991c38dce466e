# Thin wrapper over the scripts; the scripts are what the README and CI use.
.PHONY: all build test run format
all: build
build:
	scripts/build build
test:
	scripts/test
run:
	scripts/run
format:
	find src sim tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i
