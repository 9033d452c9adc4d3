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

.PHONY: layout layers tsan setup deps install product test demo docs check bench bench-quick bench-memory bench-deps bench-threads bench-kernels bench-limit bench-paper golden clean sanitize valgrind fuzz

# Also builds the vignette into the build and installs it again (nothing is recompiled), then
# copies the build into R's default library (the first writable entry of .libPaths() in a
# session without R_LIBS), so that a plain library(quarvel) and vignette(package = "quarvel")
# work in any new R session.
setup: install
	@echo "Building the vignette (log: $(BUILD_LOG))"
	@$(RSCRIPT) tools/build_vignette.R $(BUILD_DIR) >> $(BUILD_LOG) 2>&1 || \
	  { tail -n 40 $(BUILD_LOG); echo "Building the vignette failed; the whole log is $(BUILD_LOG)"; exit 1; }
	+@QUARVEL_TEST_HOOKS=$(TEST_HOOKS) $(R) CMD INSTALL --no-multiarch --library=$(LIB) $(BUILD_DIR) >> $(BUILD_LOG) 2>&1 || \
	  { tail -n 40 $(BUILD_LOG); echo "Installing quarvel failed; the whole log is $(BUILD_LOG)"; exit 1; }
	@env -u R_LIBS $(RSCRIPT) tools/install_default.R $(LIB)
	@env -u R_LIBS $(RSCRIPT) tools/demo.R
	@echo "quarvel is set up: library(quarvel) works in a new R session; make test runs the tests."

# What is missing, or older than DESCRIPTION asks, goes into LIB (ahead of the site library).
deps:
	@$(RSCRIPT) tools/install_deps.R --lib=$(LIB)

# The package is built in a folder of its own, BUILD_DIR, that tools/sync_build.R keeps a copy
# of the sources (only changed files are copied). Its objects come from these builds alone:
# objects another tool leaves in the checkout's src/ (roxygen2 or pkgload compile without
# NDEBUG, and then Rcpp aborts R instead of raising an error on a bad argument) are never
# reused, without cleaning before every build. So a build recompiles only the sources that
# changed or include a header that changed (the compiler's dependency files).
# `make install` is the product build; `make test` and `make valgrind` build with
# QUARVEL_TEST_HOOKS=1, which adds the .Call entries the test suite reaches (configure), in a
# build folder of their own, so that neither build reuses the other's objects.
# The compiler's output goes to a log whose tail is shown only when the build fails; a
# warning in it is shown too.
BUILD_DIR ?= $(CURDIR)/.build/$(if $(filter 1,$(TEST_HOOKS)),quarvel-test,quarvel)
BUILD_LOG ?= $(CURDIR)/.build/install.log
TEST_HOOKS ?= 0
install: deps
	@mkdir -p $(LIB) $(dir $(BUILD_LOG))
	@$(RSCRIPT) tools/sync_build.R $(BUILD_DIR)
	@echo "Building and installing quarvel into $(LIB) (compiler output: $(BUILD_LOG))"
	+@QUARVEL_TEST_HOOKS=$(TEST_HOOKS) $(R) CMD INSTALL --no-multiarch --library=$(LIB) $(BUILD_DIR) > $(BUILD_LOG) 2>&1 || \
	  { tail -n 40 $(BUILD_LOG); echo "Installing quarvel failed; the whole log is $(BUILD_LOG)"; exit 1; }
	@! grep -n 'warning:' $(BUILD_LOG) || echo "The build above printed warnings (log: $(BUILD_LOG))"

# A target-specific value, inherited by the install these targets depend on (bench-limit
# asks a test entry which kernel set is in use; bench-threads, the largest team a run used).
test valgrind bench-limit bench-threads: TEST_HOOKS = 1

demo: install
	@$(RSCRIPT) tools/demo.R

# Regenerates man/ and NAMESPACE from the roxygen comments, loading the installed build
# (loading from source would compile a second set of objects into src/).
docs: install
	@$(RSCRIPT) tools/install_deps.R --lib=$(LIB) roxygen2
	$(RSCRIPT) -e 'roxygen2::roxygenise(load_code = "installed")'

# The product build as users get it registers no .Call entry of the test suite.
product: install
	$(RSCRIPT) tools/check_product.R

test: install
	$(RSCRIPT) tools/run_tests.R

# --as-cran wants qpdf (PDF sizes under inst/doc) and checkbashisms (configure, cleanup).
check: deps
	@command -v qpdf >/dev/null && command -v checkbashisms >/dev/null || \
	  { echo "Installing qpdf and devscripts (checkbashisms)"; apt-get update -qq >/dev/null && \
	    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends qpdf devscripts >/dev/null; }
	rm -rf check && mkdir -p check
	cd check && env -u R_LIBS $(R) CMD build .. && env -u R_LIBS _R_CHECK_FORCE_SUGGESTS_=false _R_CHECK_CRAN_INCOMING_REMOTE_=false $(R) CMD check --as-cran --no-manual quarvel_*.tar.gz

# The layout's promises: R headers only in src/binding, folders that are layers
# (tools/layout/allowed_edges.txt), every parallel region sized by the one owner of the thread
# count, and the engine built and run without R.
layout: deps
	bash tools/layout/check_includes.sh
	bash tools/layout/check_layers.sh
	bash tools/layout/check_threads.sh
	bash tools/layout/engine_smoke.sh

# The folder include graph of src/, then every include that breaks the layers of
# tools/layout/allowed_edges.txt.
layers:
	@bash tools/layout/graph.sh
	@bash tools/layout/check_layers.sh

# The engine's threaded passes under ThreadSanitizer (clang, LLVM's OpenMP with Archer).
tsan:
	bash tools/tsan/run.sh

# The test suite against a build instrumented with AddressSanitizer and UBSan (.rlib-asan).
sanitize: deps
	bash tools/sanitize/run.sh

# The test suite in R under valgrind memcheck, against the test build, but the files of
# tools/valgrind/skip (VALGRIND_ALL=1 runs them too).
valgrind: install
	bash tools/valgrind/run.sh

# libFuzzer over the text readers (tools/fuzz/).
fuzz:
	bash tools/fuzz/run.sh $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# Benchmarks (not part of the tests): its optional peers and data sets go to a library of
# their own, tried once and left out when they cannot be had.
BENCH_LIB ?= $(CURDIR)/.rlib-bench
# scikit-learn comes from Debian (python3-sklearn), its OpenBLAS unpacked into BENCH_LIB.
export BENCH_OPENBLAS := $(BENCH_LIB)/openblas
bench-deps:
	mkdir -p $(BENCH_LIB)
	R_LIBS=$(BENCH_LIB):$(R_LIBS) $(RSCRIPT) bench/install_deps.R
	sh bench/install_sklearn.sh $(BENCH_OPENBLAS)

bench: install bench-deps
	R_LIBS=$(BENCH_LIB):$(R_LIBS) $(RSCRIPT) bench/run.R $(BENCH_ARGS)

bench-quick: install bench-deps
	R_LIBS=$(BENCH_LIB):$(R_LIBS) $(RSCRIPT) bench/run.R --quick $(BENCH_ARGS)

# Ours at 1, 2, 4 and 8 threads against scikit-learn at one and at all threads.
bench-threads: install bench-deps
	R_LIBS=$(BENCH_LIB):$(R_LIBS) $(RSCRIPT) bench/threads.R $(BENCH_ARGS)

# Newling & Fleuret's urand2 and urand30 (10^6 rows) rebuilt, our counts and times beside the
# published ones (bench/results/paper.md; most of an hour on one thread). BENCH_ARGS=--quick:
# 100,000 rows.
bench-paper: install
	$(RSCRIPT) bench/paper.R $(BENCH_ARGS)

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
	  bench/kernels.cpp src/core/assign.cpp src/kernels/centroid_blocks.cpp src/kernels/nearest_*.cpp \
	  src/core/steps.cpp -o bench/results/bin/kernels $$($(R) CMD config --ldflags)
	bench/results/bin/kernels | tee bench/results/kernels.md

# The throughput limit of the direct formula on this processor, the `nearest` kernel of
# each set against it, and Lloyd's per iteration against it (one core).
bench-limit: install
	mkdir -p bench/results/bin
	$(CXX) -std=gnu++14 -O2 -ffp-contract=off -fno-fast-math -Isrc $$($(R) CMD config --cppflags) \
	  bench/limit_probe.cpp src/kernels/centroid_blocks.cpp src/kernels/nearest_*.cpp \
	  -o bench/results/bin/limit_probe $$($(R) CMD config --ldflags)
	taskset -c $(BENCH_CORE) bench/results/bin/limit_probe > bench/results/bin/limit_probe.out
	taskset -c $(BENCH_CORE) $(RSCRIPT) bench/limit_lloyd.R bench/results/bin/limit_probe.out > bench/results/limit.md
	cat bench/results/limit.md

# Records the golden outputs of routines that have none yet (tools/record_golden.R).
golden: install
	$(RSCRIPT) tools/record_golden.R $(GOLDEN_ARGS)

clean:
	find src \( -name '*.o' -o -name '*.d' \) -delete
	rm -rf $(LIB) check src/*.so .rlib-asan .build-asan .build-engine .fuzz .build
