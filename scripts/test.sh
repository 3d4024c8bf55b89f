#!/bin/bash
# Sets the machine up, then runs four stages: the libraries' unit tests built with
# AddressSanitizer and UndefinedBehaviorSanitizer (without the window layer), the
# normal build with every test, the window tests under Xvfb, and a build with CMake's
# default generator (configured and built, not tested), since the first two use Ninja,
# and a check that clang-format would change none of the C++ sources.
# Every stage always runs; a failed build or a failed test fails its stage, and the
# command fails when any stage did. Each stage's summary is repeated at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

jobs=$(nproc)
# The normal build and the build with the default generator compile the same sources
# with the same flags: ccache (its cache in build/ccache) hands the second the first
# one's objects instead of compiling everything again. The compilers run in different
# folders of the two build trees, so that folder is left out of what must match.
export CCACHE_DIR="$PWD/build/ccache" CCACHE_NOHASHDIR=true CCACHE_MAXSIZE=4G
cached=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
failed=0
summaries=""

# stage TITLE DIR RUNNER CMAKE_ARGUMENTS...: configures and builds DIR, then runs its
# tests through RUNNER (a command line put before ctest, split at spaces).
stage() {
  local title=$1 dir=$2 runner=$3
  shift 3
  local summary started=$SECONDS
  echo "== $title"
  if ! cmake -S . -B "$dir" -G Ninja "$@" || ! cmake --build "$dir"; then
    summary="FAILED: the build failed"
  else
    # A test that hangs fails after five minutes instead of holding up the run.
    # shellcheck disable=SC2086
    if $runner ctest --test-dir "$dir" --output-on-failure --timeout 300 -j "$jobs" 2>&1 | tee "$dir/ctest.log"; then
      summary="passed"
    else
      summary="FAILED"
    fi
    # ctest's own summary: the count line, the time and the names of failed tests.
    summary+=$'\n'$(sed -n '/tests passed, /,$p' "$dir/ctest.log")
  fi
  finish "$title" "$started" "$summary"
}

# finish TITLE STARTED SUMMARY: records a stage's summary and time.
finish() {
  [[ $3 == passed* ]] || failed=1
  local took=$((SECONDS - $2))
  summaries+="== $1 ($((took / 60))m$((took % 60))s): $3"$'\n\n'
}

# format_check: the C++ sources are as clang-format (with .clang-format) writes them.
format_check() {
  local started=$SECONDS
  echo "== formatting"
  if git ls-files -z '*.cc' '*.h' | xargs -0 clang-format --dry-run --Werror; then
    finish "formatting" "$started" "passed (clang-format changes nothing)"
  else
    finish "formatting" "$started" "FAILED: clang-format would change the files above"
  fi
}

# build_only TITLE DIR CMAKE_ARGUMENTS...: configures DIR with CMake's default
# generator and builds every target in it.
build_only() {
  local title=$1 dir=$2
  shift 2
  local started=$SECONDS
  echo "== $title"
  if cmake -S . -B "$dir" "$@" && cmake --build "$dir" --parallel "$jobs"; then
    finish "$title" "$started" "passed (built, no tests run)"
  else
    finish "$title" "$started" "FAILED: the build failed"
  fi
}

stage "unit tests with AddressSanitizer and UndefinedBehaviorSanitizer" build/sanitize \
  "env -u DISPLAY -u WAYLAND_DISPLAY" \
  -DCMAKE_BUILD_TYPE=Debug -DTRELVO_SANITIZE=ON -DTRELVO_WITH_SHELL=OFF -DTRELVO_WERROR=ON
stage "all tests" build/release ./scripts/with-display.sh \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRELVO_WERROR=ON "${cached[@]}"
build_only "build with the default generator" build/default-generator \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRELVO_WERROR=ON "${cached[@]}"
format_check

echo
echo "== summary"
printf '%s' "$summaries"
exit "$failed"
