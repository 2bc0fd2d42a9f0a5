#!/usr/bin/env bash
# Checks that the objects of one kernel build share no code with the rest
# of the program, and run none before the kernel is chosen:
#
#   kernel_symbols.sh [--must-find] BUILD OBJECT...
#
# Every function an object makes visible to the linker must name the
# build's namespace (reversi::bits::BUILD::, in its own name or in its
# template arguments) or be the build's way in for a group of board sizes
# (reversi::builds::<Build>Kernels<group>::For). An inline function of a shared header compiled here
# would be one the linker may keep from this build for every caller, so
# that code outside the kernels would run this build's instructions. The
# objects also may not have static initializers, which run at start-up.
# Exits 0 when all is well, 1 naming what is not (with --must-find, the
# other way round), 2 when it cannot run.
set -euo pipefail

must_find=0
if [ "${1:-}" = --must-find ]; then
  must_find=1
  shift
fi
if [ $# -lt 2 ]; then
  echo "kernel_symbols.sh: expected a build and objects" >&2
  exit 2
fi
build=$1
shift
entry="reversi::builds::${build^}Kernels<[0-9]+>::For[(]int[)]$"
command -v nm >/dev/null && command -v objdump >/dev/null ||
  { echo "kernel_symbols.sh: nm or objdump not found" >&2; exit 2; }

problems=$(
  for f in "$@"; do
    [ -r "$f" ] || { echo "kernel_symbols.sh: cannot read $f" >&2; exit 2; }
    # Global and weak functions: types T, W and i.
    nm -C --defined-only "$f" | awk -v file="$f" -v ns="reversi::bits::$build::" -v entry="$entry" '
      $2 ~ /^[TWi]$/ {
        name = substr($0, index($0, $3))
        if (index(name, ns) == 0 && name !~ entry) print file ": shared function: " name
      }'
    # C++ static initializers go into .init_array (or .ctors) with no
    # priority; the sanitizers' own module constructors, which only
    # register the object's globals, have one (.init_array.00099).
    if objdump -h "$f" | grep -Eq '[[:space:]]\.(init_array|ctors)[[:space:]]' ||
       nm "$f" | grep -q ' _GLOBAL__sub_I_'; then
      echo "$f: static initializer"
    fi
  done
)

if [ -n "$problems" ]; then
  echo "code of the $build kernel build that others may run:"
  printf "%s\n" "$problems" | head -n 20 || true
  [ "$must_find" -eq 1 ] && exit 0
  exit 1
fi
echo "the $build kernel build shares no function and has no static initializer ($# objects)"
[ "$must_find" -eq 1 ] && exit 1
exit 0
