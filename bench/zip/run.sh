#!/bin/bash
# Builds the release tree's inflate_bench if needed and compares our Deflate64
# inflater with zlib's inflate, on generated sample text, on a tar of the system's
# C and C++ headers (source text as bundles carry it), and on a tar of real files of
# every kind a bundle may carry.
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
echo "== real files as one tar: the kinds the Deflate64 corpus test packs (text, a C header,"
echo "   ELF binaries, gzip files, PNG images, a font) and /usr/include's headers"
mkdir -p "$work/corpus/include"
python3 - "$work/corpus" <<'PY'
import glob, os, shutil, sys
out = sys.argv[1]
kinds = [
    (['/usr/share/common-licenses/GPL-3', '/usr/share/common-licenses/*'], 16 << 10, 256 << 10, 1),
    (['/usr/include/stdlib.h', '/usr/include/*.h'], 32 << 10, 512 << 10, 1),
    (['/usr/lib/x86_64-linux-gnu/libstdc++.so.6.*', '/usr/lib/*/libstdc++.so.6.*', '/usr/bin/*'], 1536 << 10, 6 << 20, 1),
    (['/usr/bin/true', '/usr/bin/*'], 8 << 10, 128 << 10, 1),
    (['/usr/share/doc/*/changelog.Debian.gz', '/usr/share/doc/*/*.gz'], 24 << 10, 400 << 10, 2),
    (['/usr/share/icons/*/*/*/*.png', '/usr/share/icons/*/*/*.png'], 8 << 10, 512 << 10, 2),
    (['/usr/share/fonts/truetype/*/*.ttf', '/usr/share/fonts/*/*/*'], 64 << 10, 1 << 20, 1),
]
for number, (patterns, low, high, count) in enumerate(kinds):
    chosen = []
    for pattern in patterns:
        for path in sorted(glob.glob(pattern)):
            if len(chosen) < count and os.path.isfile(path) and low <= os.path.getsize(path) <= high \
                    and path not in chosen:
                chosen.append(path)
    for index, path in enumerate(chosen):
        shutil.copyfile(path, '%s/%d-%d-%s' % (out, number, index, os.path.basename(path)))
for path in glob.glob('/usr/include/*.h'):
    shutil.copyfile(path, out + '/include/' + os.path.basename(path))
PY
tar cf "$work/corpus.tar" -C "$work/corpus" .
"$build/bin/inflate_bench" "$work" "$work/corpus.tar"
