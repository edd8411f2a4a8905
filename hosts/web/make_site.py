#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Puts the page's files, and only those, into one flat folder, ready to serve.

Each NAME=PATH is copied in as NAME. The favicon is made of the given PNGs
(an .ico holding each as it is). The service worker gets the list of the
other files to keep, and a cache name made of their contents, so that a
rebuild that changes any of them is a new worker with a new cache. Every
file that compression makes smaller gets NAME.gz beside it, and NAME.br when
a brotli program is given. Files are replaced one by one, each complete
before its name is taken, so a server may keep serving the folder meanwhile;
what the folder held that is no longer the page's is removed.

    python3 make_site.py --site DIR [--brotli PROGRAM] [--favicon PNG]... NAME=PATH...
"""
import argparse
import gzip
import hashlib
import json
import os
import struct
import subprocess
import sys
import tempfile

SERVICE_WORKER = 'service-worker.js'
FAVICON = 'favicon.ico'
# Formats that are compressed already.
STORED_AS_IS = ('.png', '.ico')


def icon_file(pngs):
    """An .ico directory of PNG images, each stored whole (as browsers take them)."""
    images = []
    for png in pngs:
        width, height = struct.unpack('>II', png[16:24])  # the IHDR chunk
        images.append((width, height, png))
    header = struct.pack('<HHH', 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, data = b'', b''
    for width, height, png in images:
        # 0 stands for 256 in the one-byte sizes.
        entries += struct.pack('<BBBBHHII', width % 256, height % 256, 0, 0, 1, 32, len(png),
                               offset + len(data))
        data += png
    return header + entries + data


def service_worker(source, files):
    """The worker's source with this build's file list and cache name filled in."""
    digest = hashlib.sha256()
    for name in sorted(files):
        digest.update(name.encode() + b'\0' + hashlib.sha256(files[name]).digest())
    listed = ', '.join(json.dumps(name) for name in sorted(files))
    text = source.decode()
    for placeholder, value in (('@SITE_HASH@', digest.hexdigest()[:16]),
                               ("'@SITE_FILES@'", listed)):
        if placeholder not in text:
            sys.exit(f'make_site: {SERVICE_WORKER} has no {placeholder} to fill in')
        text = text.replace(placeholder, value)
    return text.encode()


def write_file(site, name, data):
    """NAME in SITE with DATA, or left as it is when it holds DATA already."""
    path = os.path.join(site, name)
    try:
        with open(path, 'rb') as old:
            if old.read() == data:
                return
    except FileNotFoundError:
        pass
    descriptor, temporary = tempfile.mkstemp(dir=site, prefix='.' + name + '.')
    try:
        with os.fdopen(descriptor, 'wb') as file:
            file.write(data)
        os.chmod(temporary, 0o644)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def brotli_bytes(program, data):
    done = subprocess.run([program, '--best', '--stdout', '-'], input=data, capture_output=True,
                          check=False)
    if done.returncode != 0:
        sys.exit(f'make_site: {program} failed: {done.stderr.decode(errors="replace").strip()}')
    return done.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--site', required=True)
    parser.add_argument('--brotli')
    parser.add_argument('--favicon', action='append', default=[])
    parser.add_argument('files', nargs='+', metavar='NAME=PATH')
    args = parser.parse_args()

    files = {}
    for pair in args.files:
        name, _, path = pair.partition('=')
        if not path or '/' in name:
            parser.error(f"'{pair}' is not NAME=PATH")
        with open(path, 'rb') as file:
            files[name] = file.read()
    if args.favicon:
        pngs = []
        for path in args.favicon:
            with open(path, 'rb') as file:
                pngs.append(file.read())
        files[FAVICON] = icon_file(pngs)
    if SERVICE_WORKER in files:
        others = {name: data for name, data in files.items() if name != SERVICE_WORKER}
        files[SERVICE_WORKER] = service_worker(files[SERVICE_WORKER], others)

    os.makedirs(args.site, exist_ok=True)
    wanted = set()
    for name, data in files.items():
        write_file(args.site, name, data)
        wanted.add(name)
        if name.endswith(STORED_AS_IS):
            continue
        encoded = [('.gz', gzip.compress(data, compresslevel=9, mtime=0))]
        if args.brotli:
            encoded.append(('.br', brotli_bytes(args.brotli, data)))
        for suffix, smaller in encoded:
            if len(smaller) < len(data):
                write_file(args.site, name + suffix, smaller)
                wanted.add(name + suffix)
    for entry in os.listdir(args.site):
        if entry not in wanted and not entry.startswith('.'):
            os.unlink(os.path.join(args.site, entry))
    return 0


if __name__ == '__main__':
    sys.exit(main())
