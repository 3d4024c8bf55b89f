#!/bin/bash
# Builds the release tree's inflate_bench if needed and compares our Deflate64
# inflater with zlib's inflate, on generated sample text and on a tar of the system's
# C and C++ headers (source text as bundles carry it).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build/release}
cmake --build "$build" --target inflate_bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "== generated sample text"
"$build/bin/inflate_bench" "$work"
echo "== /usr/include as one tar"
tar cf "$work/headers.tar" -C /usr/include . 2>/dev/null
"$build/bin/inflate_bench" "$work" "$work/headers.tar"
