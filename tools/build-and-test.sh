#!/usr/bin/env bash
# Builds everything from scratch and runs every test twice: in a normal build
# (build/, with g++) and under AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan/, with clang++), so that both compilers build everything with
# warnings as errors. Installs the Debian packages it needs when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/ensure-packages.sh cmake ninja-build g++ clang libclang-rt-14-dev \
  libgtest-dev libcli11-dev nlohmann-json3-dev libsquish-dev libstb-dev \
  zlib1g-dev libdeflate-dev libspng-dev imagemagick libnvtt-bin python3-pil \
  libboost-dev chromium chromium-driver python3-selenium

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEGF_REQUIRE_CFSI=ON -DEGF_REQUIRE_TESTS=ON
cmake --build build
ctest --test-dir build --output-on-failure

cmake -S . -B build-asan "${generator[@]}" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DEGF_SANITIZE=ON -DEGF_REQUIRE_CFSI=ON -DEGF_REQUIRE_TESTS=ON
cmake --build build-asan
ctest --test-dir build-asan --output-on-failure
