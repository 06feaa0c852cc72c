#!/usr/bin/env bash
# Installs, with apt-get, whatever the build, the emulator runs and the tests
# need and this machine lacks.  Quiet when everything is there.
set -euo pipefail

need=()
have() { command -v "$1" >/dev/null 2>&1; }
have cmake || need+=(cmake)
have ninja || need+=(ninja-build)
have g++ || need+=(g++)
have python3 || need+=(python3)
have qemu-system-x86_64 || need+=(qemu-system-x86)
have cpio || need+=(cpio)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -x /bin/busybox ] && /bin/busybox --help 2>&1 | head -1 | grep -q . && \
	file -L /bin/busybox 2>/dev/null | grep -q "statically linked" || need+=(busybox-static)
have file || need+=(file)

if [ ${#need[@]} -gt 0 ]; then
	echo "Installing: ${need[*]}"
	SUDO=""
	[ "$(id -u)" = 0 ] || SUDO=sudo
	$SUDO apt-get update -qq
	DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}" >/dev/null
fi
