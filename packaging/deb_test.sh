#!/bin/bash
# Makes the .deb package from a finished build and checks its control fields, its
# worked-out shared-library dependencies and the files it carries.
# Usage: deb_test.sh <build directory>
set -euo pipefail
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || {
  cat "$out/cpack.log"
  exit 1
}
deb="$out/trelvo-desktop_0.1.0_$(dpkg --print-architecture).deb"
if [ ! -f "$deb" ]; then
  echo "no package at $deb; made: $(ls "$out")"
  exit 1
fi

status=0
expect_field() {  # <field> <exact value>
  local value
  value=$(dpkg-deb -f "$deb" "$1")
  if [ "$value" != "$2" ]; then
    echo "field $1: expected '$2', got '$value'"
    status=1
  fi
}
expect_field Package trelvo-desktop
expect_field Version 0.1.0
expect_field Maintainer "Trelvo Desktop"
expect_field Section utils
expect_field Description "Desktop shell for importing and running Trelvo apps packaged as zip bundles."

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
expect_file() {
  if ! grep -qxF "$1" <<<"$contents"; then
    echo "package lacks $1"
    status=1
  fi
}
expect_file ./usr/share/applications/trelvo-desktop.desktop
expect_file ./usr/share/metainfo/com.trelvo.desktop.metainfo.xml
for size in 32x32 128x128 256x256 512x512; do
  expect_file "./usr/share/icons/hicolor/$size/apps/trelvo-desktop.png"
done
if [ -x "$build/bin/engine" ]; then
  expect_file ./usr/bin/engine
fi
# The desktop program's dependencies are worked out from the libraries it links.
if [ -x "$build/bin/trelvo-desktop" ]; then
  expect_file ./usr/bin/trelvo-desktop
  depends=$(dpkg-deb -f "$deb" Depends)
  for library in libwebkit2gtk-4.1-0 libgtk-3-0 libc6; do
    if ! grep -q "\b$library\b" <<<"$depends"; then
      echo "Depends lacks $library: $depends"
      status=1
    fi
  done
fi
exit "$status"
