#!/bin/sh
# Installs every Debian package that the programs, the tests and the benchmarks need.
# Run as root on Debian 12; it always installs the whole list.
set -eu
export DEBIAN_FRONTEND=noninteractive
PACKAGES="
  build-essential g++ cmake ninja-build ccache pkg-config git ca-certificates clang-format
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libwebkit2gtk-4.1-dev libjavascriptcoregtk-4.1-dev libgtk-3-dev libsoup-3.0-dev libdbus-1-dev
  libbrotli-dev brotli libicu-dev zlib1g-dev libbz2-dev liblzma-dev libzstd-dev libdeflate-dev
  nlohmann-json3-dev
  clang libclang-rt-14-dev
  zip unzip p7zip-full libarchive-tools xz-utils zstd python3
  xvfb xauth openbox xdotool x11-utils imagemagick
  desktop-file-utils appstream dpkg-dev file
  fonts-inter-variable locales-all libc-l10n
  nginx-light wrk procps curl
  chromium
"
apt-get update
# shellcheck disable=SC2086
apt-get install -y --no-install-recommends $PACKAGES
