#!/bin/bash
# Sets the machine up, builds everything twice (sanitizers without the window layer,
# then the normal build) and runs every test; the window tests run under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DTRELVO_SANITIZE=ON -DTRELVO_WITH_SHELL=OFF -DTRELVO_WERROR=ON
cmake --build build/sanitize
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRELVO_WERROR=ON
cmake --build build/release

jobs=$(nproc)
echo "== unit tests with AddressSanitizer and UndefinedBehaviorSanitizer"
env -u DISPLAY -u WAYLAND_DISPLAY ctest --test-dir build/sanitize --output-on-failure -j "$jobs"
echo "== all tests"
./scripts/with-display.sh ctest --test-dir build/release --output-on-failure -j "$jobs"
