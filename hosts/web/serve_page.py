#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Serves the intro's page on 127.0.0.1: the files of one flat folder, nothing else.

Only a regular file directly in the folder answers (the folder's own name
gives index.html); any other path, a link, a folder, a name that is not one
or a malformed request is a 404. A file made beside it as NAME.br or
NAME.gz is sent in its place, with that Content-Encoding, to a browser that
takes it. The port is checked before anything is announced: one that is not
from 1 to 65535, or cannot be had, ends the server with one line and exit 2.

    python3 serve_page.py FOLDER PORT
"""
import email.utils
import http.server
import os
import stat
import sys
import urllib.parse

PROGRAM = 'serve_page'
BAD_USAGE = 2

CONTENT_TYPES = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.wasm': 'application/wasm',
    '.txt': 'text/plain; charset=utf-8',
    '.png': 'image/png',
    '.ico': 'image/x-icon',
    '.webmanifest': 'application/manifest+json',
}
# The encodings a file may have beside it, the better first.
ENCODINGS = (('br', '.br'), ('gzip', '.gz'))


def accepted_encodings(header):
    """The content codings an Accept-Encoding header takes (those with q > 0)."""
    taken = set()
    for item in (header or '').split(','):
        name, _, params = item.partition(';')
        quality = 1.0
        for param in params.split(';'):
            key, _, value = param.strip().partition('=')
            if key == 'q':
                try:
                    quality = float(value)
                except ValueError:
                    quality = 0.0
        if quality > 0:
            taken.add(name.strip().lower())
    return taken


def open_regular(folder, name):
    """An open regular file NAME directly in FOLDER, not through a link, or None."""
    try:
        descriptor = os.open(name, os.O_RDONLY | os.O_NOFOLLOW | os.O_CLOEXEC, dir_fd=folder)
    except (OSError, ValueError):
        return None
    if not stat.S_ISREG(os.fstat(descriptor).st_mode):
        os.close(descriptor)
        return None
    return os.fdopen(descriptor, 'rb')


def page_file_name(raw_path):
    """The file a request path names (a plain name in the folder), or None."""
    path = urllib.parse.unquote(raw_path.split('?', 1)[0].split('#', 1)[0], errors='strict')
    if not path.startswith('/'):
        return None
    name = path[1:] or 'index.html'
    if '/' in name or '\\' in name or '\0' in name or name.startswith('.'):
        return None
    # The compressed copies are other forms of a file, not files of the page.
    if any(name.endswith(suffix) for _, suffix in ENCODINGS):
        return None
    return name


class PageHandler(http.server.BaseHTTPRequestHandler):
    """GET and HEAD of the folder's own files."""

    server_version = 'intro-page'
    # Browsers revalidate by ETag only what came as HTTP/1.1; a connection
    # kept open for more requests is let go after a minute without one.
    protocol_version = 'HTTP/1.1'
    timeout = 60
    folder = -1  # a descriptor of the page's folder, set by make_server()

    def log_message(self, format, *args):
        # What a client sent is shown with its control characters escaped.
        line = (format % args).encode('unicode_escape', 'backslashreplace').decode('ascii')
        sys.stderr.write(f'{self.address_string()} - {line}\n')

    def do_GET(self):
        self.answer(send_body=True)

    def do_HEAD(self):
        self.answer(send_body=False)

    def answer(self, send_body):
        try:
            name = page_file_name(self.path)
        except UnicodeDecodeError:
            name = None
        plain = open_regular(self.folder, name) if name else None
        if plain is None:
            self.send_error(404, 'Not a file of this page')
            return
        chosen, encoding = plain, None
        taken = accepted_encodings(self.headers.get('Accept-Encoding'))
        for coding, suffix in ENCODINGS:
            if coding in taken:
                encoded = open_regular(self.folder, name + suffix)
                if encoded is not None:
                    chosen, encoding = encoded, coding
                    plain.close()
                    break
        with chosen:
            info = os.fstat(chosen.fileno())
            tag = f'"{info.st_mtime_ns:x}-{info.st_size:x}-{encoding or "identity"}"'
            if tag in [t.strip() for t in self.headers.get('If-None-Match', '').split(',')]:
                self.send_response(304)
                self.send_header('ETag', tag)
                self.send_header('Vary', 'Accept-Encoding')
                self.end_headers()
                return
            self.send_response(200)
            extension = os.path.splitext(name)[1]
            self.send_header('Content-Type', CONTENT_TYPES.get(extension, 'application/octet-stream'))
            self.send_header('Content-Length', str(info.st_size))
            if encoding:
                self.send_header('Content-Encoding', encoding)
            self.send_header('Vary', 'Accept-Encoding')
            self.send_header('ETag', tag)
            self.send_header('Last-Modified', email.utils.formatdate(info.st_mtime, usegmt=True))
            # Asked again each time: the page's service worker is what keeps
            # it for going offline, and a rebuild shows at the next load.
            self.send_header('Cache-Control', 'no-cache')
            self.end_headers()
            if send_body:
                while block := chosen.read(65536):
                    self.wfile.write(block)


class PageServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A browser that goes away mid-answer is no fault of the server's.
        error = sys.exc_info()[1]
        if not isinstance(error, (ConnectionError, TimeoutError)):
            print(f'{PROGRAM}: a request from {client_address[0]} failed: {error!r}',
                  file=sys.stderr)


def fail(message):
    print(f'{PROGRAM}: {message}', file=sys.stderr)
    sys.exit(BAD_USAGE)


def parse_port(text):
    if not text.isascii() or not text.isdigit() or not 1 <= int(text) <= 65535:
        fail(f"'{text}' is not a port: give a number from 1 to 65535")
    return int(text)


def make_server(folder_path, port, handler=PageHandler):
    """The server, bound; ends the program with one line if it cannot be."""
    try:
        folder = os.open(folder_path, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
    except OSError as error:
        fail(f"cannot serve the folder '{folder_path}': {error.strerror}")
    handler = type(handler.__name__, (handler,), {'folder': folder})
    try:
        return PageServer(('127.0.0.1', port), handler)
    except OSError as error:
        fail(f'cannot serve on port {port} of 127.0.0.1: {error.strerror}')


def main(argv):
    if len(argv) != 3:
        print('usage: python3 serve_page.py FOLDER PORT', file=sys.stderr)
        return BAD_USAGE
    port = parse_port(argv[2])
    server = make_server(argv[1], port)
    print(f"{PROGRAM}: the intro's page is at http://127.0.0.1:{port}/ (Ctrl+C stops serving)",
          file=sys.stderr, flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        return 130
    finally:
        server.server_close()
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
