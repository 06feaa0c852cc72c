#!/usr/bin/env bash
# Fetches the Debian source packages of the compression libraries that the
# image links (zlib, lz4, lzo2, and xz-utils for its liblzma) into a cache
# outside the tree, once, and prints the cache directory on standard output.
# The build compiles these sources with the image's own flags; the host tests
# compile the same files.
#
# apt-get source needs deb-src entries, which the machine's own apt set-up may
# lack.  Rather than touching the system's source lists, apt gets a private
# configuration kept in the cache: a source list with the deb-src form of
# every configured Debian mirror and suite, and its own lists directory.
#
# The upstream versions are pinned.  The mirror keeps only the current Debian
# revision of each, so the current revision of the pinned version is taken,
# printed and recorded; a changed upstream version stops the set-up.
#
# TAREL_LIBS_CACHE overrides the cache directory.
set -euo pipefail

cache=${TAREL_LIBS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tarel/libs}
# Source package, pinned upstream version, name of the unpacked tree's link.
pins=(
	"zlib 1.2.13 zlib"
	"lz4 1.9.4 lz4"
	"lzo2 2.10 lzo2"
	"xz-utils 5.4.1 xz"
)

say() { echo "fetch-libs: $*" >&2; }
die() { say "$*"; exit 1; }

mkdir -p "$cache"

have_all() {
	local pkg ver link
	for p in "${pins[@]}"; do
		read -r pkg ver link <<<"$p"
		[ -f "$cache/$link.version" ] && [ -d "$cache/$link/" ] || return 1
		grep -q "^upstream $ver\$" "$cache/$link.version" || return 1
	done
}

if have_all; then
	echo "$cache"
	exit 0
fi

# Several builds on one machine may start together: one fetches, the others
# wait and then find everything there.
exec 9>"$cache/lock"
flock 9
if have_all; then
	echo "$cache"
	exit 0
fi

if ! dpkg-query -W -f='${Status}' dpkg-dev 2>/dev/null | grep -q "install ok installed"; then
	[ "$(id -u)" = 0 ] || die "dpkg-dev is missing (apt-get source unpacks with it); run scripts/install-deps.sh as root"
	say "Installing: dpkg-dev"
	apt-get update -qq
	DEBIAN_FRONTEND=noninteractive apt-get install -y -qq dpkg-dev >/dev/null
fi

# The private apt configuration.
aptdir=$cache/apt
mkdir -p "$aptdir/lists/partial" "$aptdir/cache/archives/partial" "$aptdir/parts"

# Every "deb" entry of the system's lists, one-line and deb822 forms, turned
# into a one-line "deb-src" entry with the same options.
deb_src_lines() {
	local f
	for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
		[ -f "$f" ] || continue
		sed -n 's/^[[:space:]]*deb\([[:space:]]\)/deb-src\1/p' "$f"
	done
	for f in /etc/apt/sources.list.d/*.sources; do
		[ -f "$f" ] || continue
		awk '
			function flush() {
				if (types ~ /(^| )deb( |$)/ && enabled != "no" && uris != "") {
					n = split(uris, u, " "); m = split(suites, s, " ")
					opt = signed != "" ? "[signed-by=" signed "] " : ""
					for (i = 1; i <= n; i++)
						for (j = 1; j <= m; j++)
							print "deb-src " opt u[i] " " s[j] " " comps
				}
				types = uris = suites = comps = signed = enabled = ""
			}
			/^[[:space:]]*#/ { next }
			/^[[:space:]]*$/ { flush(); next }
			{
				key = tolower($1); sub(/:$/, "", key)
				val = $0; sub(/^[^:]*:[[:space:]]*/, "", val)
				if (key == "types") types = val
				else if (key == "uris") uris = val
				else if (key == "suites") suites = val
				else if (key == "components") comps = val
				else if (key == "signed-by") signed = val
				else if (key == "enabled") enabled = tolower(val)
			}
			END { flush() }
		' "$f"
	done
}
deb_src_lines | sort -u >"$aptdir/sources.list"
[ -s "$aptdir/sources.list" ] || die "no Debian mirror found in /etc/apt to take the library sources from"

apt_opts=(
	-o "Dir::Etc::SourceList=$aptdir/sources.list"
	-o "Dir::Etc::SourceParts=$aptdir/parts"
	-o "Dir::State::Lists=$aptdir/lists"
	-o "Dir::Cache=$aptdir/cache"
	-o "Debug::NoLocking=true"
)
# Root downloads as root: the cache may lie where apt's download user cannot write.
[ "$(id -u)" = 0 ] && apt_opts+=(-o "APT::Sandbox::User=root")

say "Updating the private source index in $aptdir"
apt-get "${apt_opts[@]}" update -qq >&2 || die "apt-get update of the source index failed"

# The upstream part of a Debian version: no epoch, no revision, no repack suffix.
upstream_of() {
	local v=${1#*:}
	v=${v%-*}
	v=${v%%[+~]*}
	echo "${v%.dfsg}"
}

mkdir -p "$cache/src"
for p in "${pins[@]}"; do
	read -r pkg ver link <<<"$p"
	if [ -f "$cache/$link.version" ] && [ -d "$cache/$link/" ] &&
		grep -q "^upstream $ver\$" "$cache/$link.version"; then
		continue
	fi
	mapfile -t versions < <(apt-cache "${apt_opts[@]}" showsrc --only-source "$pkg" 2>/dev/null |
		sed -n 's/^Version: //p' | sort -u)
	[ ${#versions[@]} -gt 0 ] || die "the mirror has no source package $pkg"
	# Newest first.
	for ((i = 1; i < ${#versions[@]}; i++)); do
		for ((j = i; j > 0; j--)); do
			dpkg --compare-versions "${versions[j]}" gt "${versions[j-1]}" || break
			t=${versions[j]}; versions[j]=${versions[j-1]}; versions[j-1]=$t
		done
	done
	up=$(upstream_of "${versions[0]}")
	[ "$up" = "$ver" ] || die "source package $pkg is now upstream version $up (${versions[0]}), not the pinned $ver: review the new version and update the pin in scripts/fetch-libs.sh"
	# An index may list a revision that its pool does not serve (yet): the
	# next older revision of the same upstream version is taken then.
	got=""
	for best in "${versions[@]}"; do
		[ "$(upstream_of "$best")" = "$ver" ] || continue
		work=$(mktemp -d "$cache/src/.fetch.XXXXXX")
		if (cd "$work" && apt-get "${apt_opts[@]}" source -qq --only-source "$pkg=$best" >/dev/null 2>&1); then
			dir=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)
			if [ -n "$dir" ]; then
				got=$best
				break
			fi
		fi
		say "Debian source package $pkg $best could not be fetched; trying an older revision"
		rm -rf "$work"
	done
	[ -n "$got" ] || die "no revision of source package $pkg $ver could be fetched"
	say "Using Debian source package $pkg $got"
	dest=$cache/src/$pkg-${got#*:}
	rm -rf "$dest"
	mv "$dir" "$dest"
	rm -rf "$work"
	ln -sfn "src/$pkg-${got#*:}" "$cache/$link"
	printf 'package %s\nupstream %s\ndebian %s\n' "$pkg" "$ver" "$got" >"$cache/$link.version"
done

echo "$cache"
