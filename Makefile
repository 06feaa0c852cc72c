# Front door: everything is built by CMake and Ninja under build/.
BUILD ?= build
JOBS ?= $(shell nproc)
QEMU ?= qemu-system-x86_64
# Pinned machine and processor model, so that boot messages are reproducible.
QEMU_MACHINE ?= -machine pc-i440fx-7.2 -cpu Nehalem-v1 -m 512M -smp 1
CMDLINE ?= earlyprintk=serial console=ttyS0
INITRD ?= $(BUILD)/initramfs.cpio

.PHONY: all deps libs configure run debug test bench bench-compare clean

all: configure
	ninja -C $(BUILD)

deps:
	@scripts/install-deps.sh

# The compression libraries' Debian source packages, fetched once into a
# cache outside the tree (scripts/fetch-libs.sh); the build compiles them.
libs: deps
	@scripts/fetch-libs.sh >/dev/null

configure: deps libs
	@[ -f $(BUILD)/build.ninja ] || cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null

run: all
	$(QEMU) $(QEMU_MACHINE) -nographic -no-reboot -kernel $(BUILD)/sysimage \
		-initrd $(INITRD) -append "$(CMDLINE)"

debug: all
	@echo "Waiting for gdb: gdb $(BUILD)/sysimage.elf -ex 'target remote :1234'"
	$(QEMU) $(QEMU_MACHINE) -nographic -no-reboot -s -S -kernel $(BUILD)/sysimage \
		-initrd $(INITRD) -append "$(CMDLINE)"

test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 1100

# Library routines against the C library's on the host, and exact
# instruction counts of kernel paths in the test image: one table, and
# $(BUILD)/bench/results.json.
bench: configure
	ninja -C $(BUILD) host_bench sysimage-test_image
	scripts/bench.py run --build $(BUILD)

# The in-kernel figures against bench/baseline.json: counts more than 5%
# above it are marked.
bench-compare: configure
	ninja -C $(BUILD) sysimage-test_image
	scripts/bench.py compare --build $(BUILD)

clean:
	rm -rf $(BUILD)
