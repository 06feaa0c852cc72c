#!/usr/bin/env bash
# Writes the build identification header: release, builder, compiler and
# build version.  Rewritten only when its text changes.
set -eu
out=$1
cxx=$2
release=$(cat "$(dirname "$0")/../RELEASE" 2>/dev/null || echo 0.1.0)
rev=$(git -C "$(dirname "$0")/.." rev-parse --short HEAD 2>/dev/null || echo unknown)
tmp=$(mktemp)
{
	echo "#define TAREL_RELEASE \"$release\""
	echo "#define TAREL_COMPILE_BY \"${USER:-$(id -un)}\""
	echo "#define TAREL_COMPILE_HOST \"$(uname -n)\""
	echo "#define TAREL_COMPILER \"$($cxx --version | head -1)\""
	echo "#define TAREL_VERSION \"#1 $rev\""
} >"$tmp"
mkdir -p "$(dirname "$out")"
if ! cmp -s "$tmp" "$out"; then mv "$tmp" "$out"; else rm -f "$tmp"; fi
