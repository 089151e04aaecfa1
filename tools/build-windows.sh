#!/usr/bin/env bash
# Cross-builds extractGameFile.exe and cfsi.exe for 64-bit Windows into
# build-windows/, runs the whole test suite there under Wine, and packs the
# .zip for Windows users (cpack), checking what it holds. Installs the
# Debian packages it needs when they are missing.
#
# Everything it makes stays in build-windows/:
#   deps/          GoogleTest, libsquish, libdeflate and libspng built for
#                  Windows, and the headers (and CMake files) of CLI11,
#                  nlohmann/json and stb, so that the cross compiler never
#                  searches the build machine's /usr/include
#   googletest/    GoogleTest's own build folder
#   libsquish-source/, libsquish/
#                  libsquish's Debian source package, and its build folder
#   libdeflate-source/, libspng-source/
#                  the PNG libraries' Debian source packages, built in place
#   wine/          the Wine prefix (a Windows "C:" with its registry)
#   *.exe          the programs, each linked statically: nothing else needed
#   *.zip          the package for Windows users (cpack): the two programs,
#                  the README and the LICENSE
#   cfsi-VERSION-setup.exe
#                  the installer for Windows users (installer/cfsi.nsi),
#                  of the .zip's files, tested under Wine
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-windows
deps=$out/deps
toolchain=$root/cmake/mingw-w64-x86_64.cmake

bash tools/ensure-packages.sh cmake ninja-build g++-mingw-w64-x86-64-posix \
  wine wine64 libgtest-dev libcli11-dev nlohmann-json3-dev libstb-dev \
  libz-mingw-w64-dev dpkg-dev libboost-dev

mkdir -p "$deps/include" "$deps/share/cmake"

# Header-only libraries: their headers and CMake files, copied under one
# prefix that the toolchain file lets CMake search.
stage_headers() {  # package include-dir [cmake-dir]
  local dir=$2 cmakedir=${3:-}
  rm -rf "${deps:?}/include/$dir"
  cp -r "/usr/include/$dir" "$deps/include/$dir"
  if [ -n "$cmakedir" ]; then
    rm -rf "${deps:?}/share/cmake/$cmakedir"
    cp -r "/usr/share/cmake/$cmakedir" "$deps/share/cmake/$cmakedir"
  fi
}
stage_headers libcli11-dev CLI CLI11
stage_headers nlohmann-json3-dev nlohmann nlohmann_json
stage_headers libstb-dev stb
# Boost.Beast and Asio, for cfsi view (header-only; a link keeps the 160 MB
# of Boost's headers from being copied at every build).
ln -sfn /usr/include/boost "$deps/include/boost"

# GoogleTest from the sources Debian ships, built once for Windows.
if [ ! -f "$deps/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$out/googletest" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DEGF_WINDOWS_DEPS="$deps" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON \
    -DCMAKE_INSTALL_PREFIX="$deps" >/dev/null
  cmake --build "$out/googletest" --target install >/dev/null
fi

# libsquish from Debian's source package, built once for Windows, as a
# static library and without OpenMP (whose runtime a static .exe would have
# to carry; the texture layer decodes one block at a time anyway). Its SSE2
# switch is off as in Debian's own build (its CMake file ignores it for
# Windows in any case). zlib comes from libz-mingw-w64-dev.
squish_source_known() {
  apt-cache showsrc libsquish 2>/dev/null | grep -q '^Package: libsquish$'
}
# apt-get source needs deb-src entries, which a fresh Debian has none of:
# the entries of Debian's binary packages are copied as deb-src ones into a
# file of their own (written once, never over an existing one).
add_deb_src() {
  local sudo="" parts="" list=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  eval "$(apt-config shell parts Dir::Etc::sourceparts/d list Dir::Etc::sourcelist/f)"
  if [ -f "${parts}debian.sources" ]; then
    [ -f "${parts}debian-src.sources" ] ||
      sed 's/^Types: deb$/Types: deb-src/' "${parts}debian.sources" |
      $sudo tee "${parts}debian-src.sources" >/dev/null
  elif [ -f "$list" ] && grep -q '^deb ' "$list"; then
    [ -f "${parts}debian-src.list" ] ||
      sed -n 's/^deb /deb-src /p' "$list" | $sudo tee "${parts}debian-src.list" >/dev/null
  fi
  echo "build-windows: reading apt's deb-src entries"
  $sudo apt-get update -qq
}
if [ ! -f "$deps/lib/libsquish.a" ]; then
  squish_source_known || add_deb_src
  squish_source_known || {
    echo "build-windows: apt knows no source package libsquish; add deb-src entries for Debian's main"
    exit 1
  }
  rm -rf "$out/libsquish-source" "$out/libsquish"
  mkdir -p "$out/libsquish-source"
  log=$(cd "$out/libsquish-source" && apt-get source libsquish 2>&1) || {
    echo "$log"
    exit 1
  }
  squish=$(find "$out/libsquish-source" -mindepth 1 -maxdepth 1 -type d -name 'libsquish-*')
  cmake -S "$squish" -B "$out/libsquish" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DEGF_WINDOWS_DEPS="$deps" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
    -DBUILD_SQUISH_WITH_OPENMP=OFF -DBUILD_SQUISH_WITH_SSE2=OFF \
    -DCMAKE_INSTALL_PREFIX="$deps" >/dev/null
  cmake --build "$out/libsquish" --target install >/dev/null
fi

# libdeflate (the PNG writer's compressor and CRC) and libspng (the PNG
# reader, inflating with zlib from libz-mingw-w64-dev) from Debian's source
# packages, built once as static libraries. libdeflate's own Makefile knows
# MinGW; libspng is one C file, compiled directly (its CMake file cannot
# make the static library alone).
fetch_source() {  # package: unpacks it into $out/PACKAGE-source, prints its folder
  local package=$1 log
  apt-cache showsrc "$package" 2>/dev/null | grep -q "^Package: $package\$" ||
    add_deb_src >&2
  rm -rf "$out/$package-source"
  mkdir -p "$out/$package-source"
  log=$(cd "$out/$package-source" && apt-get source "$package" 2>&1) || {
    echo "$log" >&2
    echo "build-windows: apt-get source $package failed" >&2
    return 1
  }
  find "$out/$package-source" -mindepth 1 -maxdepth 1 -type d -name "$package-*"
}
mkdir -p "$deps/lib"
if [ ! -f "$deps/lib/libdeflate.a" ]; then
  deflate=$(fetch_source libdeflate)
  make -s -C "$deflate" CC=x86_64-w64-mingw32-gcc-posix \
    AR=x86_64-w64-mingw32-ar libdeflatestatic.lib >/dev/null
  cp "$deflate/libdeflate.h" "$deps/include/"
  cp "$deflate/libdeflatestatic.lib" "$deps/lib/libdeflate.a"
fi
if [ ! -f "$deps/lib/libspng.a" ]; then
  spng=$(fetch_source libspng)
  x86_64-w64-mingw32-gcc-posix -O2 -DSPNG_STATIC -c "$spng/spng/spng.c" \
    -o "$out/libspng-source/spng.o"
  x86_64-w64-mingw32-ar rcs "$deps/lib/libspng.a" "$out/libspng-source/spng.o"
  cp "$spng/spng/spng.h" "$deps/include/"
fi

# One Wine prefix and one wineserver for the whole run: starting them for
# every test would cost seconds each.
export WINEPREFIX=$out/wine
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no .NET or Gecko installer
mkdir -p "$WINEPREFIX"  # wineserver will not start for a missing prefix
wineserver --kill >/dev/null 2>&1 || true  # one left by an earlier run
wineserver --persistent
trap 'wineserver --kill >/dev/null 2>&1 || true' EXIT
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot --init >/dev/null 2>&1
fi
# The first program Wine runs starts its background services, which keep
# the program's standard output open: started here, they never hold the
# pipe of a test listing, whose reader would wait for it until its timeout.
wine cmd /c exit >/dev/null 2>&1

cmake -S . -B "$out" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DEGF_WINDOWS_DEPS="$deps" -DCMAKE_BUILD_TYPE=Release \
  -DEGF_REQUIRE_CFSI=ON -DEGF_BENCH=OFF
cmake --build "$out"
# Now and then Wine fails to start a program at all (the test "fails" at
# once with no output); such a test is started again, up to three times in
# all. A test that fails each time fails the run.
ctest --test-dir "$out" --output-on-failure -j2 --repeat until-pass:3

# The .zip for Windows users: the two programs, the README and the LICENSE,
# in one folder named after the package, and nothing else.
rm -f "$out"/*.zip
(cd "$out" && cpack -G ZIP >/dev/null)
zips=("$out"/*.zip)
[ "${#zips[@]}" -eq 1 ] && [ -f "${zips[0]}" ] || {
  echo "build-windows: expected one .zip in $out, found: ${zips[*]}"
  exit 1
}
zip=${zips[0]}
top=$(basename "$zip" .zip)
listed=$(unzip -Z1 "$zip" | grep -v '/$' | sort)
expected=$(printf '%s\n' "$top/LICENSE" "$top/README.md" "$top/cfsi.exe" \
  "$top/extractGameFile.exe" | sort)
if [ "$listed" != "$expected" ]; then
  printf 'build-windows: %s holds\n%s\ninstead of\n%s\n' "$zip" "$listed" "$expected"
  exit 1
fi
# The packed programs are the ones just built and tested, stripped.
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"; wineserver --kill >/dev/null 2>&1 || true' EXIT
unzip -q "$zip" -d "$unpacked"
cmp -s "$unpacked/$top/LICENSE" LICENSE && cmp -s "$unpacked/$top/README.md" README.md || {
  echo "build-windows: the README or the LICENSE in $zip differs from the sources'"
  exit 1
}
version=$(wine "$unpacked/$top/cfsi.exe" --version | tr -d '\r')
case $version in
  "cfsi "*) ;;
  *) echo "build-windows: the packed cfsi.exe --version printed '$version'"; exit 1 ;;
esac
echo "build-windows: $zip: $(echo "$listed" | tr '\n' ' ')($version)"

# The installer, cfsi-VERSION-setup.exe beside the .zip, made from the
# .zip's own files (installer/cfsi.nsi; makensis checks the script with
# warnings as errors), then installed, used and removed under Wine in a
# Wine prefix of its own (tests/installer_test.sh).
bash tools/ensure-packages.sh nsis python3
project_version=$(sed -n 's/^!define PROJECT_VERSION "\(.*\)"$/\1/p' \
  "$out/installer/project.nsh")
setup=$out/cfsi-$project_version-setup.exe
rm -f "$out"/cfsi-*-setup.exe
makensis -WX -V2 -DBUILD_DIR="$out" -DPAYLOAD_DIR="$unpacked/$top" \
  -DOUTFILE="$setup" installer/cfsi.nsi
bash tests/installer_test.sh "$setup" "$unpacked/$top" sample/00000000.cfsi \
  "$out/run_command_line.exe"
echo "build-windows: $setup"
