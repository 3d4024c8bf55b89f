#!/bin/bash
# Writes the seed corpora of the zip reader's fuzz targets: one small archive for each
# method and container feature the reader knows, and streams for the Deflate64
# differential target. Run from anywhere; needs zip, 7z, python3, xz and zstd.
set -euo pipefail
out="$(cd "$(dirname "$0")" && pwd)/corpus"
seeds="$(cd "$(dirname "$0")" && pwd)/deflate64_corpus"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
cd "$work"
printf '<!doctype html><title>seed</title>\n' > index.html
mkdir -p js && for i in $(seq 1 40); do printf 'function f%d() { return %d * 2; }\n' "$i" "$i"; done > js/app.js
ln -s index.html link.html

zip -q -X -0 "$out/stored.zip" index.html js/app.js
zip -q -X -9 "$out/deflate.zip" index.html js/app.js
zip -q -X -Z bzip2 "$out/bzip2.zip" index.html js/app.js
zip -q -X -fd "$out/data-descriptor.zip" index.html js/app.js
zip -q -X -fz "$out/zip64.zip" index.html js/app.js
zip -q -X -y "$out/symlink.zip" index.html link.html
zip -q -X -P pw "$out/encrypted.zip" index.html
7z a -tzip -mm=Deflate64 "$out/deflate64.zip" index.html js >/dev/null
# Text that repeats 41 KB back: only Deflate64's window reaches it.
python3 -c '
import random
r = random.Random(7)
words = b"alpha beta gamma delta window index bundle trelvo frame".split()
text = b" ".join(r.choice(words) for _ in range(9000))[:40000]
open("far.txt", "wb").write(text + bytes(r.getrandbits(8) for _ in range(1000)) + text[:20000])'
7z a -tzip -mm=Deflate64 "$out/deflate64-window.zip" far.txt >/dev/null
7z a -tzip -mm=LZMA "$out/lzma-7z.zip" index.html js >/dev/null
7z a -tzip -mm=PPMd "$out/ppmd.zip" index.html >/dev/null
python3 - "$out" <<'PY'
import lzma, sys, zipfile, zlib, struct, subprocess
out = sys.argv[1]
page = open('index.html', 'rb').read()
script = open('js/app.js', 'rb').read()
with zipfile.ZipFile(out + '/lzma-python.zip', 'w', zipfile.ZIP_LZMA) as z:
    z.comment = b'seed'
    z.writestr('index.html', page)
    z.writestr('js/app.js', script)
zipfile.ZipFile(out + '/empty.zip', 'w').close()

def container(path, entries):
    body, directory = b'', b''
    for name, method, data, content in entries:
        crc = zlib.crc32(content)
        header = struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, method, 0, 0, crc, len(data), len(content), len(name), 0)
        central = struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 63, 20, 0, method, 0, 0, crc, len(data), len(content),
                              len(name), 0, 0, 0, 0, 0, len(body))
        body += header + name + data
        directory += central + name
    end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, len(entries), len(entries), len(directory), len(body), 0)
    open(path, 'wb').write(body + directory + end)

xz = subprocess.run(['xz', '-c'], input=script, capture_output=True, check=True).stdout
zst = subprocess.run(['zstd', '-c', '-q'], input=script, capture_output=True, check=True).stdout
container(out + '/xz.zip', [(b'index.html', 0, page, page), (b'js/app.js', 95, xz, script)])
container(out + '/zstd.zip', [(b'index.html', 0, page, page), (b'js/app.js', 93, zst, script)])
container(out + '/hostile-names.zip', [(b'/abs', 0, b'a', b'a'), (b'../up', 0, b'u', b'u'),
                                       (b'a/../../b', 0, b'b', b'b'), (b'n\0ul', 0, b'n', b'n'),
                                       (b'a\\b\\', 0, b'', b''), (b'index.html', 0, page, page)])
PY
ls -l "$out"

# Seeds of the Deflate64 differential target: a mode byte (even: zlib compresses the
# content; odd: the data is a raw stream), two bytes that end the first input piece,
# then the mode's parameters and data.
mkdir -p "$seeds"
7z a -tzip -mm=Deflate64 -mx=9 "$work/d64.zip" far.txt >/dev/null
python3 - "$seeds" "$work/d64.zip" <<'PY'
import struct, sys, zlib
seeds, d64 = sys.argv[1], sys.argv[2]
text = open('js/app.js', 'rb').read() + open('index.html', 'rb').read()
far = open('far.txt', 'rb').read()

def raw(data, level=6, strategy=zlib.Z_DEFAULT_STRATEGY, wbits=-15):
    c = zlib.compressobj(level, zlib.DEFLATED, wbits, 8, strategy)
    return c.compress(data) + c.flush()

def write(name, data):
    open(seeds + '/' + name, 'wb').write(data)

# Compressed mode: level, strategy, window bits - 9, memory level - 1, flushes,
# spread (in units of 64 bytes), seed.
write('compress-default', bytes([0, 0, 40, 6, 0, 6, 7, 0, 0, 0, 1]) + text)
write('compress-flushes', bytes([0, 0, 0, 9, 1, 6, 8, 77, 0, 1, 2]) + text)
write('compress-huffman-only', bytes([2, 1, 0, 4, 2, 3, 2, 0, 0, 0, 1]) + text)
write('compress-fixed-spread', bytes([0, 0, 100, 6, 4, 6, 7, 9, 40, 3, 4]) + text)
write('compress-rle-small-window', bytes([4, 0, 7, 1, 3, 0, 0, 200, 0, 5, 6]) + text[:500])
# Raw mode: streams from zlib at several settings, stored and fixed blocks, and a
# Deflate64 stream from 7-Zip that zlib refuses.
write('raw-default', bytes([1, 0, 20]) + raw(text))
write('raw-stored', bytes([1, 0, 0]) + raw(text, level=0))
write('raw-fixed', bytes([1, 0, 0]) + raw(text, strategy=zlib.Z_FIXED))
write('raw-far', bytes([1, 1, 0]) + raw(far, level=9))
zip_bytes = open(d64, 'rb').read()
size, name_length, extra_length = struct.unpack('<I', zip_bytes[18:22])[0], *struct.unpack('<HH', zip_bytes[26:30])
start = 30 + name_length + extra_length
write('raw-7zip-deflate64', bytes([1, 0, 100]) + zip_bytes[start:start + size])
PY
ls -l "$seeds"
