# Developer entry points. `make setup` installs what is missing, installs quarvel and runs a
# demonstration; `make test` runs the test suite. Both work from a fresh clone.
R       ?= R
RSCRIPT ?= Rscript
# quarvel is installed into a library of the checkout's own, ahead of the site library.
LIB     ?= $(CURDIR)/.rlib
export R_LIBS := $(LIB):$(R_LIBS)
export MAKEFLAGS += -j$(shell nproc 2>/dev/null || echo 2)

# `make fuzz` runs each fuzz target for FUZZ_SECONDS.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= centroid_file

.PHONY: setup deps install test demo docs check bench bench-quick bench-memory bench-deps bench-kernels bench-limit golden clean sanitize valgrind fuzz

setup: demo

deps:
	$(RSCRIPT) tools/install_deps.R

# --preclean: objects left in src/ by another build (roxygen2 compiles without NDEBUG, and
# then Rcpp aborts R instead of raising an error on a bad argument) are never reused.
install: deps
	mkdir -p $(LIB)
	+$(R) CMD INSTALL --preclean --no-multiarch --library=$(LIB) .

demo: install
	$(RSCRIPT) tools/demo.R

# Regenerates man/ and NAMESPACE from the roxygen comments, loading the installed build
# (loading from source would compile a second set of objects into src/).
docs: install
	$(RSCRIPT) -e 'roxygen2::roxygenise(load_code = "installed")'

test: install
	$(RSCRIPT) tools/run_tests.R

check: deps
	rm -rf check && mkdir -p check
	cd check && env -u R_LIBS $(R) CMD build .. && env -u R_LIBS _R_CHECK_FORCE_SUGGESTS_=false $(R) CMD check --no-manual quarvel_*.tar.gz

# The test suite against a build instrumented with AddressSanitizer and UBSan (.rlib-asan).
sanitize: deps
	bash tools/sanitize/run.sh

# The test suite in R under valgrind memcheck, against the normal build.
valgrind: install
	bash tools/valgrind/run.sh

# libFuzzer over the text readers (tools/fuzz/).
fuzz:
	bash tools/fuzz/run.sh $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# Benchmarks (not part of the tests): its optional peers and data sets go to a library of
# their own, tried once and left out when they cannot be had.
BENCH_LIB ?= $(CURDIR)/.rlib-bench
bench-deps:
	mkdir -p $(BENCH_LIB)
	R_LIBS=$(BENCH_LIB):$(R_LIBS) $(RSCRIPT) bench/install_deps.R

bench: install bench-deps
	R_LIBS=$(BENCH_LIB):$(R_LIBS) $(RSCRIPT) bench/run.R $(BENCH_ARGS)

bench-quick: install bench-deps
	R_LIBS=$(BENCH_LIB):$(R_LIBS) $(RSCRIPT) bench/run.R --quick $(BENCH_ARGS)

# Peak memory of a Hamerly run on 10,000,000 x 8 (about 2 GB of RAM, a few minutes).
bench-memory: install
	$(RSCRIPT) bench/memory.R $(BENCH_ARGS)

CXX ?= g++
# The core the single-thread limit benchmark is pinned to.
BENCH_CORE ?= 2
# The shared kernels alone, blocked against scalar, without R in the way.
bench-kernels:
	mkdir -p bench/results/bin
	$(CXX) -std=gnu++14 -O2 -ffp-contract=off -fno-fast-math -Isrc $$($(R) CMD config --cppflags) \
	  bench/kernels.cpp src/core/assign.cpp src/core/centroid_blocks.cpp src/core/nearest_*.cpp \
	  src/core/steps.cpp -o bench/results/bin/kernels $$($(R) CMD config --ldflags)
	bench/results/bin/kernels | tee bench/results/kernels.md

# The throughput limit of the direct formula on this processor, the `nearest` kernel of
# each set against it, and Lloyd's per iteration against it (one core).
bench-limit: install
	mkdir -p bench/results/bin
	$(CXX) -std=gnu++14 -O2 -ffp-contract=off -fno-fast-math -Isrc $$($(R) CMD config --cppflags) \
	  bench/limit_probe.cpp src/core/centroid_blocks.cpp src/core/nearest_*.cpp \
	  -o bench/results/bin/limit_probe $$($(R) CMD config --ldflags)
	taskset -c $(BENCH_CORE) bench/results/bin/limit_probe > bench/results/bin/limit_probe.out
	taskset -c $(BENCH_CORE) $(RSCRIPT) bench/limit_lloyd.R bench/results/bin/limit_probe.out > bench/results/limit.md
	cat bench/results/limit.md

# Records the golden outputs of routines that have none yet (tools/record_golden.R).
golden: install
	$(RSCRIPT) tools/record_golden.R $(GOLDEN_ARGS)

clean:
	rm -rf $(LIB) check src/*/*.o src/*.so .rlib-asan .build-asan .fuzz
