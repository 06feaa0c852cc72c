#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages that the build, the emulator
# runs and the tests need and that this machine lacks.  Quiet when all are
# there.
set -euo pipefail

# dpkg-dev unpacks the compression libraries' source packages
# (scripts/fetch-libs.sh); bzip2, xz-utils, lz4 and lzop write the
# compressed test data.
packages=(cmake ninja-build g++ python3 qemu-system-x86 cpio libgtest-dev libbenchmark-dev busybox-static binutils
	zlib1g-dev dpkg-dev bzip2 xz-utils lz4 lzop)
need=()
for p in "${packages[@]}"; do
	dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done

if [ ${#need[@]} -gt 0 ]; then
	echo "Installing: ${need[*]}"
	SUDO=""
	[ "$(id -u)" = 0 ] || SUDO=sudo
	$SUDO apt-get update -qq
	DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}" >/dev/null
fi
