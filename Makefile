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

PACKAGE_BUILD ?= $(BUILD)-package
PREFIX ?= /usr/local
SANITIZE_BUILD ?= build-sanitize
SANITIZE_FLAGS := -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer

.PHONY: all deps configure build demo test sanitize install package clean

all: build

deps:
	tools/install-deps

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

build: configure
	cmake --build $(BUILD) -j$(JOBS)

# The sample database is made fresh each time (the tool refuses an existing file) and
# named Ruzu.db in the demo folder, which is where the alias "Ruzu" points when there
# is no configuration file. The run takes the date the sample was made for (the tool
# prints it), so that the aging and the closing rules see the data as a site would.
demo: configure
	cmake --build $(BUILD) -j$(JOBS) --target quorvane quorvane-db
	mkdir -p $(DEMO_DIR)
	rm -f $(DEMO_DIR)/Ruzu.db $(DEMO_DIR)/Ruzu.db.lock
	$(BUILD)/tools/quorvane-db sample sqlite:$(DEMO_DIR)/Ruzu.db --orders $(DEMO_ORDERS) --seed $(DEMO_SEED) \
	  | tee $(DEMO_DIR)/sample.txt
	cd $(DEMO_DIR) && today=$$(sed -n 's/.*run it with --today \([0-9-]*\).*/\1/p' sample.txt); \
	  ../app/quorvane --today-far --today $$today --report run-report.json; rc=$$?; \
	  echo; echo "quorvane exit code: $$rc (report: $(DEMO_DIR)/run-report.json)"; \
	  echo "Exit code 3 with a few listed records is expected here: the sample data holds some"; \
	  echo "deliberately odd orders (a Feet order without Across, for one), which the run lists"; \
	  echo "and counts as failed while it stores everything else."; \
	  echo "Run it again:  cd $(DEMO_DIR) && ../app/quorvane --today-far --today $$today"; \
	  [ $$rc -eq 0 ] || [ $$rc -eq 3 ]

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

# The programs, manual pages, example configuration and systemd units under PREFIX
# (the example configuration always goes to /etc/quorvane, where the program looks).
install: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(PREFIX) -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
	cmake --build $(BUILD) -j$(JOBS) --target quorvane quorvane-db
	cmake --install $(BUILD)

# A Debian package installing under /usr, built in a folder of its own.
package: deps
	cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
	cmake --build $(PACKAGE_BUILD) -j$(JOBS) --target quorvane quorvane-db
	cd $(PACKAGE_BUILD) && cpack
	@ls $(PACKAGE_BUILD)/*.deb

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(PACKAGE_BUILD)
