#!/usr/bin/env bash
# The install, checked from outside the tree.
#
# Installs the build tree into a temporary prefix with `cmake --install`,
# checks the installed layout (header, library with its SONAME links, CMake
# package, pkg-config file), then copies the small program of this directory
# to a temporary directory and builds and runs it against the installed copy
# twice: through pkg-config and through find_package(vorna CONFIG).  Every
# temporary file is removed at the end.  Exit status 77 (a skip) when
# pkg-config is missing and only the find_package half could run.
set -euo pipefail

build_dir= program_dir= config= libdir=lib includedir=include
cmake=cmake cc=cc cxx=c++ pkg_config= sanitize=0 readelf=readelf
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build_dir=$2 ;;
    --program-dir) program_dir=$2 ;;
    --config) config=$2 ;;
    --libdir) libdir=$2 ;;
    --includedir) includedir=$2 ;;
    --cmake) cmake=$2 ;;
    --cc) cc=$2 ;;
    --cxx) cxx=$2 ;;
    --pkg-config) pkg_config=$2 ;;
    --sanitize) sanitize=$2 ;;
    --readelf) readelf=$2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done

work=$(mktemp -d -t vorna-install.XXXXXX)
trap 'rm -rf "$work"' EXIT
work=$(cd "$work" && pwd -P)
prefix=$work/prefix
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A sanitizer build installs an instrumented library: its clients need the
# same runtime.
flags=()
if [ "$sanitize" = 1 ]; then flags=(-fsanitize=address,undefined); fi

echo "== cmake --install into a temporary prefix"
install_args=(--install "$build_dir" --prefix "$prefix")
[ -n "$config" ] && install_args+=(--config "$config")
if ! "$cmake" "${install_args[@]}" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL: cmake --install"
  exit 1
fi

echo "== the installed layout"
lib=$prefix/$libdir
inc=$prefix/$includedir
# The public headers of include/ and its subdirectories, each as it is in
# the tree, and nothing else.
source_include=$program_dir/../../include
[ -f "$inc/vorna.h" ] || fail "no $includedir/vorna.h"
installed_headers=$(cd "$inc" && find . -type f | sed 's|^\./||' | sort)
source_headers=$(cd "$source_include" && find . -type f \( -name '*.h' -o -name '*.hpp' \) | sed 's|^\./||' | sort)
[ "$installed_headers" = "$source_headers" ] ||
  fail "$includedir/ holds: $(tr '\n' ' ' <<<"$installed_headers"), the tree's include/: $(tr '\n' ' ' <<<"$source_headers")"
for header in $source_headers; do
  cmp -s "$inc/$header" "$source_include/$header" || fail "the installed $header differs from include/$header"
done
[ -f "$lib/libvorna.so.1.0.0" ] && [ ! -L "$lib/libvorna.so.1.0.0" ] || fail "no libvorna.so.1.0.0"
[ "$(readlink "$lib/libvorna.so.1" || true)" = libvorna.so.1.0.0 ] || fail "libvorna.so.1 is not a link to libvorna.so.1.0.0"
[ "$(readlink "$lib/libvorna.so" || true)" = libvorna.so.1 ] || fail "libvorna.so is not a link to libvorna.so.1"
"$readelf" -d "$lib/libvorna.so.1.0.0" | grep -q '(SONAME).*\[libvorna\.so\.1\]' || fail "the installed library's SONAME is not libvorna.so.1"
for f in vornaConfig.cmake vornaConfigVersion.cmake vornaTargets.cmake; do
  [ -f "$lib/cmake/vorna/$f" ] || fail "no $libdir/cmake/vorna/$f"
done
[ -f "$lib/pkgconfig/vorna.pc" ] || fail "no $libdir/pkgconfig/vorna.pc"
# The packages locate the prefix themselves: no path of the build or the
# source tree may be written into them.
source_dir=$(cd "$program_dir/../.." && pwd -P)
build_abs=$(cd "$build_dir" && pwd -P)
if grep -rlF -e "$source_dir" -e "$build_abs" "$lib/cmake" "$lib/pkgconfig"; then
  fail "the installed packages name the source or build tree (files above)"
fi

# The program is built from a copy, outside the source tree.
mkdir "$work/src"
cp "$program_dir/CMakeLists.txt" "$program_dir/installed_client.c" "$program_dir/installed_client_cpp.cpp" "$work/src/"

# Runs a built client; it must use the installed library and succeed.
run_client() {
  local what=$1 program=$2 output
  if ! output=$("$program" 2>&1); then
    echo "$output"
    fail "$what: the client failed"
    return
  fi
  grep -qx 'version 1.0' <<<"$output" || fail "$what: version text: $output"
  grep -qx 'ok' <<<"$output" || fail "$what: wrong results: $output"
  local mapped
  mapped=$(sed -n 's/^library //p' <<<"$output")
  case "$(realpath "$mapped" 2>/dev/null || echo "$mapped")" in
    "$prefix"/*) ;;
    *) fail "$what: loaded $mapped, not the installed copy" ;;
  esac
  echo "$what: $(tr '\n' ' ' <<<"$output")"
}

skipped_pkg_config=0
if [ -n "$pkg_config" ]; then
  echo "== through pkg-config"
  # Only the installed copy is visible to pkg-config.
  export PKG_CONFIG_LIBDIR=$lib/pkgconfig
  unset PKG_CONFIG_PATH PKG_CONFIG_SYSROOT_DIR
  version=$("$pkg_config" --modversion vorna) || fail "pkg-config does not know vorna"
  [ "${version:-}" = 1.0.0 ] || fail "pkg-config gives version '${version:-}'"
  read -r -a cflags <<<"$("$pkg_config" --cflags vorna)"
  read -r -a libs <<<"$("$pkg_config" --libs vorna)"
  pc_libdir=$("$pkg_config" --variable=libdir vorna)
  [ "$(realpath "$pc_libdir")" = "$lib" ] || fail "pkg-config's libdir $pc_libdir is not $lib"
  if (cd "$work" && "$cc" -std=c11 "${flags[@]}" "${cflags[@]}" src/installed_client.c \
        -o client-pkg-config "${libs[@]}" -Wl,-rpath,"$pc_libdir"); then
    run_client "pkg-config" "$work/client-pkg-config"
  else
    fail "pkg-config: the client does not build"
  fi
  unset PKG_CONFIG_LIBDIR
else
  echo "== pkg-config is not installed: that half is skipped"
  skipped_pkg_config=1
fi

echo "== through find_package(vorna CONFIG)"
configure=("$cmake" -S "$work/src" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release
           -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
           -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF)
if [ "${#flags[@]}" -gt 0 ]; then
  configure+=(-DCMAKE_C_FLAGS="${flags[*]}" -DCMAKE_CXX_FLAGS="${flags[*]}" -DCMAKE_EXE_LINKER_FLAGS="${flags[*]}")
fi
if "${configure[@]}" -B "$work/build-cmake" >"$work/configure.log" 2>&1 &&
   "$cmake" --build "$work/build-cmake" >"$work/build.log" 2>&1; then
  found=$(sed -n 's/^vorna_DIR:PATH=//p' "$work/build-cmake/CMakeCache.txt")
  [ "$found" = "$lib/cmake/vorna" ] || fail "find_package found $found, not $lib/cmake/vorna"
  run_client "find_package" "$work/build-cmake/installed_client"
  # Asked for C++14, built as C++17 through the target's compile features.
  cpp_output=$("$work/build-cmake/installed_client_cpp" 2>&1) && [ "$cpp_output" = ok ] ||
    fail "find_package: the C++ client asking for C++14: $cpp_output"
else
  cat "$work/configure.log" "$work/build.log" 2>/dev/null || true
  fail "find_package: the client does not configure or build"
fi

# The version file: the same major version is accepted, another refused.
if "${configure[@]}" -B "$work/build-v2" -DVORNA_REQUIRED_VERSION=2.0 >"$work/v2.log" 2>&1; then
  fail "find_package(vorna 2.0) accepted version 1.0.0"
elif ! grep -q 'version: 1\.0\.0' "$work/v2.log"; then
  cat "$work/v2.log"
  fail "find_package(vorna 2.0) failed for another reason than the version"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures install checks failed"
  exit 1
fi
if [ "$skipped_pkg_config" = 1 ]; then exit 77; fi
echo "install: both ways work"
