#!/bin/bash
# Installs a finished build into a temporary prefix and checks that every file lands
# in its standard place, unchanged, and that the installed entry and metadata validate.
# Usage: install_test.sh <build directory>
set -euo pipefail
build=$1
source_dir=$(cd "$(dirname "$0")/.." && pwd)
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

status=0
expect_same() {  # <installed path> <source file>
  if ! cmp -s "$prefix/$1" "$2"; then
    echo "missing or different: $1 (expected a copy of $2)"
    status=1
  fi
}
expect_same share/applications/trelvo-desktop.desktop "$source_dir/packaging/trelvo-desktop.desktop"
expect_same share/metainfo/com.trelvo.desktop.metainfo.xml "$source_dir/packaging/com.trelvo.desktop.metainfo.xml"
expect_same share/icons/hicolor/32x32/apps/trelvo-desktop.png "$source_dir/icons/32x32.png"
expect_same share/icons/hicolor/128x128/apps/trelvo-desktop.png "$source_dir/icons/128x128.png"
expect_same share/icons/hicolor/256x256/apps/trelvo-desktop.png "$source_dir/icons/128x128@2x.png"
expect_same share/icons/hicolor/512x512/apps/trelvo-desktop.png "$source_dir/icons/icon.png"

# Each program the build made is installed, and runs from its installed place.
for program in trelvo-desktop engine; do
  if [ -x "$build/bin/$program" ]; then
    if [ ! -x "$prefix/bin/$program" ]; then
      echo "missing program: bin/$program"
      status=1
    fi
  fi
done
if [ -x "$prefix/bin/engine" ]; then
  output=$("$prefix/bin/engine" --dir "$prefix/does-not-exist" 2>&1 || true)
  case "$output" in
    "engine: cannot access directory '"*) ;;
    *) echo "installed engine answered: $output"; status=1 ;;
  esac
fi

desktop-file-validate "$prefix/share/applications/trelvo-desktop.desktop" || status=1
appstreamcli validate --no-net "$prefix/share/metainfo/com.trelvo.desktop.metainfo.xml" >/dev/null || status=1
exit "$status"
