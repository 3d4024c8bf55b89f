#!/bin/bash
# Builds the engine of an earlier commit outside the work tree, for run.sh's and
# head_memory.sh's comparison with a previous build (OLD_ENGINE): the commit's tree
# is taken with git archive (no worktree, nothing in the repository changes) into
# DIR/src and built in DIR/build; the last line printed is the engine's path.
#
# Usage: bench/engine/build_old.sh COMMIT [DIR]    (DIR: /tmp/engine-<short hash>)
set -euo pipefail
cd "$(dirname "$0")/../.."

commit=$(git rev-parse --verify "${1:?usage: build_old.sh COMMIT [DIR]}^{commit}")
dir=${2:-/tmp/engine-$(git rev-parse --short "$commit")}
if [ ! -x "$dir/build/bin/engine" ]; then
  rm -rf "$dir/src"
  mkdir -p "$dir/src"
  git archive "$commit" | tar -x -C "$dir/src"
  cmake -S "$dir/src" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRELVO_WITH_SHELL=OFF >/dev/null
  cmake --build "$dir/build" --target engine >&2
fi
echo "$dir/build/bin/engine"
