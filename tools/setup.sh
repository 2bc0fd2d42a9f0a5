#!/usr/bin/env bash
# Set-up for 黑白棋 on Debian 12, run from the repository root:
#
#   bash tools/setup.sh play   install what is missing, build build/release,
#                              start the game
#   bash tools/setup.sh test   install what is missing, build build/release
#                              and the sanitizer build build/asan, run every
#                              test in both, build the Debian package and
#                              check it
#   bash tools/setup.sh package
#                              install what is missing, build build/release
#                              and the Debian package
#                              build/release/package/reversi_<version>_<arch>.deb
#
# Every mode installs only the Debian packages that are not there yet, and
# the builds are incremental, so a second run is quick.
#
# Knobs for developers (not needed for normal use):
#   BUILD_ROOT   folder that holds release/ and asan/ (default: build)
#   JOBS         parallel build and test jobs (default: nproc)
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
ROOT=$PWD

# Every Debian package the build, the tests, the screenshot tool and the
# window need. qt6-base-dev brings the xcb platform plugin (libqt6gui6) and
# its libraries; Qt 6.4 does not need libxcb-cursor0.
PACKAGES=(
  build-essential
  cmake
  pkg-config
  qt6-base-dev
  libgl-dev
  googletest
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  fonts-arphic-uming
  xvfb
  xauth
  xdotool
  libxcb1-dev
  x11-utils
  imagemagick
  libcap2-bin
  clang-format
  qt6-translations-l10n
  qemu-user
  lintian
  appstream
  desktop-file-utils
  man-db
)

# The window's texts are Chinese; the tests that read them from the X
# server (xdotool, xwininfo) need a UTF-8 locale.
if [ "$(locale charmap 2>/dev/null)" != UTF-8 ]; then
  export LC_ALL=C.UTF-8
fi

BUILD_ROOT=${BUILD_ROOT:-build}
JOBS=${JOBS:-$(nproc)}

usage() {
  echo "usage: bash tools/setup.sh play|test|package" >&2
  exit 2
}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    echo "setup: need root or sudo to run: $*" >&2
    exit 1
  fi
}

install_packages() {
  local missing=() p status
  for p in "${PACKAGES[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
    if [ "$status" != installed ]; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "setup: installing ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update
  as_root env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends "${missing[@]}"
}

# Configuring again is cheap and keeps the options as given here.
configure() {
  local dir=$1
  shift
  cmake -S "$ROOT" -B "$dir" "$@"
}

# Test programs found by gtest_discover_tests run once at build time to list
# their tests; a widget test must not need a display for that.
build() {
  QT_QPA_PLATFORM=offscreen cmake --build "$1" -j "$JOBS"
}

build_release() {
  configure "$BUILD_ROOT/release" -DCMAKE_BUILD_TYPE=Release "$@"
  build "$BUILD_ROOT/release"
}

build_asan() {
  configure "$BUILD_ROOT/asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DREVERSI_SANITIZE=ON -DREVERSI_WERROR=ON
  build "$BUILD_ROOT/asan"
}

# Sanitizer settings for everything run from the sanitizer build, the
# test listing at build time included.
sanitizer_env() {
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0
  export LSAN_OPTIONS="suppressions=$ROOT/tools/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
}

# The Debian package of the Release build (cmake/Package.cmake); prints its
# path last.
build_package() {
  local dir=$BUILD_ROOT/release/package debs
  rm -f "$dir"/reversi_*.deb
  (cd "$BUILD_ROOT/release" && cpack -G DEB) >&2
  debs=("$dir"/reversi_*.deb)
  if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "setup: cpack made no package in $dir" >&2
    return 1
  fi
  echo "${debs[0]}"
}

run_tests() {
  echo "== tests in $1"
  ctest --test-dir "$1" --output-on-failure --no-tests=error -j "$JOBS"
}

mode=${1:-}
[ $# -eq 1 ] || usage

case "$mode" in
  play)
    install_packages
    build_release -DREVERSI_WERROR=OFF
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
      echo "setup: no display found (DISPLAY is not set); the game needs a desktop session" >&2
    fi
    exec "$BUILD_ROOT/release/reversi"
    ;;
  test)
    install_packages
    # The tests are built with warnings as errors.
    build_release -DREVERSI_WERROR=ON
    failed=0
    run_tests "$BUILD_ROOT/release" || failed=1
    echo "== the Debian package"
    if deb=$(build_package); then
      bash "$ROOT/tests/package_check.sh" "$deb" || failed=1
    else
      failed=1
    fi
    # A plain command, not part of an || list, so that errexit stays in
    # force inside: a failed sanitizer build must not go on to the tests.
    set +e
    (
      set -e
      sanitizer_env
      build_asan
      run_tests "$BUILD_ROOT/asan"
    )
    asan_status=$?
    set -e
    [ "$asan_status" -eq 0 ] || failed=1
    if [ "$failed" -ne 0 ]; then
      echo "setup: tests FAILED" >&2
      exit 1
    fi
    echo "setup: all tests passed in $BUILD_ROOT/release and $BUILD_ROOT/asan, and the package check"
    ;;
  package)
    install_packages
    build_release -DREVERSI_WERROR=OFF
    deb=$(build_package)
    echo "setup: built $deb"
    echo "setup: install it with: sudo apt-get install ./${deb#"$ROOT"/}"
    ;;
  *)
    usage
    ;;
esac
