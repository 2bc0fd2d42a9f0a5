#!/usr/bin/env bash
# Checks the Debian package of the game:
#
#   bash tests/package_check.sh path/to/reversi_<version>_<arch>.deb
#
# - the control fields: name, the project's version (CMakeLists.txt),
#   section, and dependencies that cover every library the programs load,
#   the window's font and setcap;
# - lintian finds no error and no warning;
# - the package holds exactly the files it should, owned by root, with the
#   right modes;
# - unpacked into a scratch root (dpkg -x): the engine command answers a
#   search, prints the version, and refuses bad input; the manual pages
#   render without warnings and name every option of the command; the
#   desktop entry and the metainfo pass their validators and agree;
# - the post-install step gives the game the right to open port 1000, and
#   still succeeds, with the command to type by hand, when setcap is missing
#   or fails.
#
# Exit status: 0 passed, 1 failed.
set -euo pipefail

DEB=${1:?usage: package_check.sh path/to/package.deb}
cd "$(dirname "${BASH_SOURCE[0]}")/.."
ROOT=$PWD
export LC_ALL=C.UTF-8

failures=0
marked=0
fail() {
  echo "package check: FAIL: $*" >&2
  failures=$((failures + 1))
}
# Ends a group of checks: "ok" when none of them failed.
pass() {
  [ "$failures" -ne "$marked" ] || echo "package check: ok: $*"
  marked=$failures
}

[ -f "$DEB" ] || { echo "package check: FAIL: no package at $DEB" >&2; exit 1; }

version=$(sed -n 's/^project(reversi VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "package check: FAIL: no project version in CMakeLists.txt" >&2; exit 1; }
arch=$(dpkg --print-architecture)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# ---- control fields ----
field() { dpkg-deb -f "$DEB" "$1"; }
[ "$(basename "$DEB")" = "reversi_${version}_${arch}.deb" ] ||
  fail "file name $(basename "$DEB"), expected reversi_${version}_${arch}.deb"
for pair in "Package=reversi" "Version=$version" "Architecture=$arch" "Section=games" \
            "Priority=optional"; do
  name=${pair%%=*}
  want=${pair#*=}
  got=$(field "$name")
  [ "$got" = "$want" ] || fail "control field $name is '$got', expected '$want'"
done

# Every package named in Depends, without versions.
depends=" $(field Depends | tr ',' '\n' | sed 's/^ *//; s/[ (].*//' | tr '\n' ' ') "
for p in fonts-arphic-uming libcap2-bin; do
  [[ $depends == *" $p "* ]] || fail "Depends lacks $p: $depends"
done
[ "$(field Recommends)" = qt6-translations-l10n ] ||
  fail "Recommends is '$(field Recommends)', expected qt6-translations-l10n"
# The libraries the programs load must come from packages in Depends.
dpkg-deb -x "$DEB" "$work/root"
for exe in "$work/root/usr/games/reversi" "$work/root/usr/games/reversi-engine"; do
  for lib in $(objdump -p "$exe" | awk '$1 == "NEEDED" { print $2 }'); do
    path=$(ldconfig -p | awk -v lib="$lib" '$1 == lib && /x86-64/ && !found { print $NF; found = 1 }')
    if [ -z "$path" ]; then
      fail "$(basename "$exe") needs $lib, which is not on this machine"
      continue
    fi
    # dpkg knows a library by the path its package gives, which may be the
    # one behind a symbolic link, or /lib for /usr/lib.
    owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | sed -n '1s/:.*//p') ||
      owner=$(dpkg -S "$path" 2>/dev/null | sed -n '1s/:.*//p') || true
    [[ -n $owner && $depends == *" $owner "* ]] ||
      fail "$(basename "$exe") needs $lib from ${owner:-no package}, which Depends lacks: $depends"
  done
done
pass "control fields, Depends: $(field Depends)"

# ---- lintian ----
# Info tags remain (and are printed): the programs are built with the
# project's own flags, not dpkg-buildflags (no fortify, no bindnow), and
# CPack strips without removing the .comment section.
if lintian_out=$(lintian --fail-on error,warning --display-info "$DEB" 2>&1); then
  pass "lintian: no errors, no warnings"
else
  fail "lintian found errors or warnings"
fi
printf '%s\n' "$lintian_out" | grep -v 'running with root privileges' | sed 's/^/    /' || true

# ---- the file list ----
expected="-rwxr-xr-x ./usr/games/reversi
-rwxr-xr-x ./usr/games/reversi-engine
-rw-r--r-- ./usr/share/applications/reversi.desktop
-rw-r--r-- ./usr/share/doc/reversi/README.md
-rw-r--r-- ./usr/share/doc/reversi/changelog.gz
-rw-r--r-- ./usr/share/doc/reversi/copyright
-rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/reversi.svg
-rw-r--r-- ./usr/share/man/man6/reversi-engine.6.gz
-rw-r--r-- ./usr/share/man/man6/reversi.6.gz
-rw-r--r-- ./usr/share/metainfo/org.example.reversi.metainfo.xml"
listing=$(dpkg-deb -c "$DEB")
files=$(printf '%s\n' "$listing" | awk '$1 !~ /^d/ { print $1, $6 }' | sort -k2)
if [ "$files" = "$expected" ]; then
  pass "file list"
else
  fail "file list differs from the expected one:"
  diff <(printf '%s\n' "$expected") <(printf '%s\n' "$files") | sed 's/^/    /' >&2 || true
fi
others=$(printf '%s\n' "$listing" | awk '$2 != "root/root"')
[ -z "$others" ] || fail "entries not owned by root/root:"$'\n'"$others"

# ---- the engine command from the scratch root ----
engine="$work/root/usr/games/reversi-engine"
got=$("$engine" --version)
[ "$got" = "reversi-engine $version" ] || fail "--version printed '$got', expected 'reversi-engine $version'"
start6=$'......\n......\n..BW..\n..WB..\n......\n......\n'
got=$(printf '%s' "$start6" | "$engine" search --depth 4)
[ "$got" = "move 3 1 value 14 leaves 294" ] || fail "search --depth 4 on the 6x6 start printed '$got'"
printf '%s' "$start6" >"$work/start.txt"
got=$("$engine" search --depth 0 --cells "$work/start.txt" | tail -n 2 | tr '\n' '|')
[ "$got" = "pause|move 1 3 value 8 leaves 4|" ] || fail "search --cells from a file printed '$got'"
status=0
got=$(printf 'BBB\n' | "$engine" search 2>"$work/err") || status=$?
[ "$status" -eq 2 ] && [ -z "$got" ] && grep -q '^reversi-engine: line 1:' "$work/err" ||
  fail "a 3-cell row gave status $status, output '$got', error '$(cat "$work/err")'"
pass "reversi-engine from the unpacked package"

# ---- manual pages ----
man_dir="$work/root/usr/share/man"
for page in reversi reversi-engine; do
  path=$(man -M "$man_dir" -w 6 "$page" 2>/dev/null) || path=""
  [ "$path" = "$man_dir/man6/$page.6.gz" ] || fail "man -w 6 $page found '$path'"
  warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$man_dir/man6/$page.6.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man $page warns: $warnings"
  gzip -dc "$man_dir/man6/$page.6.gz" | grep -q "^\.TH .* \"reversi $version\"" ||
    fail "$page.6 does not carry version $version"
done
# Every option and subcommand that the command's usage lists.
manual=$(MANWIDTH=200 man -E ascii -l "$man_dir/man6/reversi-engine.6.gz" 2>/dev/null)
usage=$("$engine" --help)
words=$(printf '%s\n' "$usage" | grep -o -- '--[a-z][a-z-]*' | sort -u)
for w in $words search bench REVERSI_THREADS REVERSI_KERNEL "EXIT STATUS" EXAMPLES; do
  grep -q -- "$w" <<<"$manual" || fail "the manual page of reversi-engine lacks $w"
done
# The examples show what the command prints.
for example in "search --depth 4" "search --depth 0 --cells"; do
  result=$("$engine" $example "$work/start.txt" | tail -n 1)
  grep -qx -- " *$result" <<<"$manual" || fail "the manual's example of $example does not show '$result'"
done
pass "manual pages"

# ---- desktop entry and metainfo ----
desktop="$work/root/usr/share/applications/reversi.desktop"
metainfo="$work/root/usr/share/metainfo/org.example.reversi.metainfo.xml"
out=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$out" ] ||
  fail "desktop-file-validate: $out"
out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $out"
grep -q '<id>org.example.reversi</id>' "$metainfo" || fail "metainfo id differs from its file name"
grep -q '<launchable type="desktop-id">reversi.desktop</launchable>' "$metainfo" ||
  fail "metainfo does not launch reversi.desktop"
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo has no release $version"
for lang_tag in '<name xml:lang="zh_CN">' '<summary xml:lang="zh_CN">' '<p xml:lang="zh_CN">' \
                '<content_rating type="oars-1.1"' '<image type="source"'; do
  grep -qF "$lang_tag" "$metainfo" || fail "metainfo lacks $lang_tag"
done
# The screenshot is the README's picture, at its real size.
size=$(identify -format '%w %h' "$ROOT/docs/window.png")
grep -q "width=\"${size% *}\" height=\"${size#* }\">https://[^<]*/docs/window.png<" "$metainfo" ||
  fail "metainfo's screenshot is not docs/window.png at $size"
pass "desktop entry and metainfo"

# ---- post-install step ----
dpkg-deb -e "$DEB" "$work/control"
postinst="$work/control/postinst"
[ -x "$postinst" ] || fail "no executable postinst"
program="$work/root/usr/games/reversi"
out=$(DPKG_ROOT="$work/root" sh "$postinst" configure 2>&1) || fail "postinst configure failed: $out"
if [ "$(id -u)" -eq 0 ]; then
  getcap "$program" | grep -q 'cap_net_bind_service[=+]*ep' ||
    fail "postinst left $program without cap_net_bind_service: $(getcap "$program") $out"
  [ -z "$out" ] || fail "postinst printed '$out' although setcap worked"
else
  grep -qF 'setcap cap_net_bind_service=+ep /usr/games/reversi' <<<"$out" ||
    fail "postinst run without root did not say how to set the capability: $out"
fi
# setcap failing (a file system without extended attributes), and missing.
mkdir -p "$work/fakebin"
printf '#!/bin/sh\necho "Failed to set capabilities on file: Operation not supported" >&2\nexit 1\n' \
  >"$work/fakebin/setcap"
chmod +x "$work/fakebin/setcap"
for bin in "$work/fakebin" "$work/nowhere"; do
  out=$(PATH="$bin" DPKG_ROOT="$work/root" /bin/sh "$postinst" configure 2>&1) ||
    fail "postinst failed with setcap from $bin: $out"
  grep -qF '    setcap cap_net_bind_service=+ep /usr/games/reversi' <<<"$out" ||
    fail "postinst did not say how to set the capability by hand: $out"
done
grep -qF 'Operation not supported' <<<"$(PATH="$work/fakebin" DPKG_ROOT="$work/root" /bin/sh "$postinst" configure 2>&1)" ||
  fail "postinst hid setcap's reason"
pass "post-install step"

if [ "$failures" -ne 0 ]; then
  echo "package check: $failures check(s) FAILED for $DEB" >&2
  exit 1
fi
echo "package check: $DEB passed"
