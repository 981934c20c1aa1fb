# Quorvane: the two commands of the README's quick start, and their parts.
#   make demo   dependencies, build, a sample database, one integrity run on it
#   make test   dependencies, build everything, run every test
#   make sanitize   the test suite on a build with AddressSanitizer and
#                   UndefinedBehaviorSanitizer, in its own folder (build-sanitize)
BUILD ?= build
JOBS ?= 2
DEMO_DIR := $(BUILD)/demo
DEMO_ORDERS ?= 2000
DEMO_SEED ?= 1

SANITIZE_BUILD ?= build-sanitize
SANITIZE_FLAGS := -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer

.PHONY: all deps configure build demo test sanitize clean

all: build

deps:
	tools/install-deps

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

build: configure
	cmake --build $(BUILD) -j$(JOBS)

# The sample database is made fresh each time (the tool refuses an existing file) and
# named Ruzu.db in the demo folder, which is where the alias "Ruzu" points when there
# is no configuration file. Exit code 3 (some records listed as failed) is a normal
# outcome on sample data, which contains a few deliberately odd orders.
demo: configure
	cmake --build $(BUILD) -j$(JOBS) --target quorvane quorvane-db
	mkdir -p $(DEMO_DIR)
	rm -f $(DEMO_DIR)/Ruzu.db $(DEMO_DIR)/Ruzu.db.lock
	$(BUILD)/tools/quorvane-db sample sqlite:$(DEMO_DIR)/Ruzu.db --orders $(DEMO_ORDERS) --seed $(DEMO_SEED)
	cd $(DEMO_DIR) && { ../app/quorvane --report run-report.json; rc=$$?; \
	  echo "quorvane exit code: $$rc (report: $(DEMO_DIR)/run-report.json)"; \
	  [ $$rc -eq 0 ] || [ $$rc -eq 3 ]; }

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# Any report of either sanitizer stops the process and fails the test that caused it.
# Leak checking is off: it needs ptrace, which containers often forbid.
sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE_FLAGS)"
	cmake --build $(SANITIZE_BUILD) -j$(JOBS)
	cd $(SANITIZE_BUILD) && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j$(JOBS)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
