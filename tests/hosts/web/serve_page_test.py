#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The page's server and the folder it serves, without a browser.

make_site.py puts a few files into a folder; serve_page.py serves it, in a
folder that also holds a file that is not the page's, with a link and a
folder planted in the site. Only the site's own files answer, each in the
encoding the client takes; every other request is a 404 and leaves no
traceback. A port that is not one, or is taken, ends the server with one
line and exit 2, before anything is announced.

    python3 serve_page_test.py --server serve_page.py --make-site make_site.py
"""
import argparse
import gzip
import http.client
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile

failures = []


def check(what, ok):
    if not ok:
        failures.append(what)


def free_port():
    with socket.socket() as probe:
        probe.bind(('127.0.0.1', 0))
        return probe.getsockname()[1]


def make_fixture(make_site, root):
    """A site of four files, and beside and inside it what must never answer."""
    sources = os.path.join(root, 'sources')
    os.mkdir(sources)
    files = {
        'index.html': b'<!doctype html><title>page</title>' * 20,
        'page.js': b"'use strict'; // the page\n" * 50,
        'service-worker.js': b"const kCacheName = 'intro-page-@SITE_HASH@';\n"
                             b"const kPageFiles = ['@SITE_FILES@'];\n",
        'icon-32.png': b'\x89PNG\r\n\x1a\n' + b'\0' * 8 + struct.pack('>II', 32, 32) + b'\0' * 40,
    }
    for name, data in files.items():
        with open(os.path.join(sources, name), 'wb') as file:
            file.write(data)
    site = os.path.join(root, 'site')
    os.mkdir(site)
    with open(os.path.join(site, 'left-from-before.js'), 'wb') as file:
        file.write(b'old')
    command = [sys.executable, make_site, '--site', site,
               '--favicon', os.path.join(sources, 'icon-32.png')]
    if shutil.which('brotli'):
        command += ['--brotli', shutil.which('brotli')]
    command += [f'{name}={os.path.join(sources, name)}' for name in files]
    subprocess.run(command, check=True)

    with open(os.path.join(root, 'CMakeCache.txt'), 'w') as file:
        file.write('not the page\n')
    os.symlink('../CMakeCache.txt', os.path.join(site, 'planted-link.txt'))
    os.mkdir(os.path.join(site, 'planted-folder'))
    with open(os.path.join(site, 'planted-folder', 'inside.txt'), 'w') as file:
        file.write('not the page\n')
    return files, site


def check_site(files, site):
    """What make_site.py made of the files."""
    names = set(os.listdir(site))
    check('a file from before the build is removed', 'left-from-before.js' not in names)
    for name in ('index.html', 'page.js'):
        with open(os.path.join(site, name + '.gz'), 'rb') as file:
            check(f'{name}.gz holds {name}', gzip.decompress(file.read()) == files[name])
        if shutil.which('brotli'):
            check(f'{name}.br is made where brotli is installed', name + '.br' in names)
    check('a PNG gets no compressed copy', 'icon-32.png.gz' not in names)
    check('a file that compression makes no smaller gets no copy',
          'service-worker.js.gz' not in names)
    with open(os.path.join(site, 'favicon.ico'), 'rb') as file:
        icon = file.read()
    check('favicon.ico is an icon directory of the PNG',
          icon[:6] == struct.pack('<HHH', 0, 1, 1) and icon[6] == 32 and
          icon.endswith(files['icon-32.png']))
    with open(os.path.join(site, 'service-worker.js'), 'rb') as file:
        worker = file.read().decode()
    check(f'the worker lists every other file: {worker!r}',
          '["favicon.ico", "icon-32.png", "index.html", "page.js"]' in worker and
          '@SITE_HASH@' not in worker and 'intro-page-' in worker)


class Server:
    def __init__(self, server, folder, port):
        self.process = subprocess.Popen([sys.executable, server, folder, str(port)],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.port = port
        self.announcement = self.process.stderr.readline()

    def request(self, method, path, headers=None):
        connection = http.client.HTTPConnection('127.0.0.1', self.port, timeout=10)
        try:
            # Sent as given: the client must not tidy up what an attacker sends.
            connection.putrequest(method, path, skip_accept_encoding=True)
            for key, value in (headers or {}).items():
                connection.putheader(key, value)
            connection.endheaders()
            reply = connection.getresponse()
            return reply.status, dict(reply.getheaders()), reply.read()
        finally:
            connection.close()

    def stop(self):
        self.process.terminate()
        _, errors = self.process.communicate(timeout=10)
        return errors


def check_answers(server_path, files, site):
    server = Server(server_path, site, free_port())
    check(f'the server announces its address: {server.announcement!r}',
          f'http://127.0.0.1:{server.port}/' in server.announcement)
    gzip_only = {'Accept-Encoding': 'gzip, deflate'}
    for path, headers, status, body, encoding in (
            ('/', {}, 200, files['index.html'], None),
            ('/index.html?clock=virtual&seed=1', {}, 200, files['index.html'], None),
            ('/page.js', gzip_only, 200, files['page.js'], 'gzip'),
            ('/page.js', {'Accept-Encoding': 'gzip;q=0, identity'}, 200, files['page.js'], None),
            ('/page.js', {'Accept-Encoding': 'br;q=1.0, gzip;q=0.8'}, 200, files['page.js'],
             'br' if shutil.which('brotli') else 'gzip'),
            ('/icon-32.png', gzip_only, 200, files['icon-32.png'], None),
            ('/favicon.ico', {}, 200, None, None),
            ('/CMakeCache.txt', {}, 404, None, None),
            ('/../CMakeCache.txt', {}, 404, None, None),
            ('/%2e%2e/CMakeCache.txt', {}, 404, None, None),
            ('/%2E%2E%2FCMakeCache.txt', {}, 404, None, None),
            ('//etc/passwd', {}, 404, None, None),
            ('/planted-link.txt', {}, 404, None, None),
            ('/planted-folder', {}, 404, None, None),
            ('/planted-folder/inside.txt', {}, 404, None, None),
            ('/page.js.gz', {}, 404, None, None),
            ('/%00', {}, 404, None, None),
            ('/index.html%00', {}, 404, None, None),
            ('/%ff%fe', {}, 404, None, None),
            ('/.', {}, 404, None, None),
            ('http://elsewhere/index.html', {}, 404, None, None),
    ):
        what = f'GET {path} {headers}'
        got_status, got_headers, got_body = server.request('GET', path, headers)
        check(f'{what}: status {got_status}, not {status}', got_status == status)
        if status != 200:
            check(f'{what}: names none of the folder', b'not the page' not in got_body)
            continue
        got_encoding = got_headers.get('Content-Encoding')
        check(f'{what}: encoding {got_encoding}, not {encoding}', got_encoding == encoding)
        if body is not None and got_encoding == 'gzip':
            got_body = gzip.decompress(got_body)
        if body is not None and got_encoding != 'br':
            check(f'{what}: the file itself', got_body == body)
    status, headers, body = server.request('HEAD', '/page.js', gzip_only)
    check('HEAD: the headers without a body', status == 200 and body == b'' and
          headers.get('Content-Type', '').startswith('text/javascript'))
    status, _, _ = server.request('GET', '/page.js', {**gzip_only, 'If-None-Match': headers['ETag']})
    check(f'a file asked again unchanged: {status}, not 304', status == 304)
    status, headers, _ = server.request('GET', '/intro.wasm')
    check('a missing file of the page is a 404', status == 404)
    errors = server.stop()
    check(f'no traceback in the log: {errors}', 'Traceback' not in errors)


def check_ports(server_path, site):
    with socket.socket() as busy:
        busy.bind(('127.0.0.1', 0))
        busy.listen()
        taken = busy.getsockname()[1]
        for port in ('0', '65536', '99999', '-1', 'abc', '', '8080 ', str(taken)):
            done = subprocess.run([sys.executable, server_path, site, port], capture_output=True,
                                  text=True, timeout=20, check=False)
            lines = done.stderr.splitlines()
            check(f'port {port!r}: exit {done.returncode}, not 2', done.returncode == 2)
            check(f'port {port!r}: one line, no announcement: {done.stderr!r}',
                  len(lines) == 1 and 'http://' not in done.stderr and done.stdout == '')
    done = subprocess.run([sys.executable, server_path, os.path.join(site, 'none'), '8080'],
                          capture_output=True, text=True, timeout=20, check=False)
    check(f'a missing folder: {done.stderr!r}',
          done.returncode == 2 and len(done.stderr.splitlines()) == 1)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--server', required=True)
    parser.add_argument('--make-site', required=True)
    args = parser.parse_args()
    root = tempfile.mkdtemp(prefix='intro-site-')
    try:
        files, site = make_fixture(args.make_site, root)
        check_site(files, site)
        check_answers(args.server, files, site)
        check_ports(args.server, site)
    finally:
        shutil.rmtree(root)
    for failure in failures:
        print(f'FAILED: {failure}')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
