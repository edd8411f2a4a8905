#!/usr/bin/env python3
"""The intro's page in headless Chromium against the native build.

Serves the built page on 127.0.0.1, opens it with a virtual-clock address,
waits until the page has written its phases' hashes into the DOM, and compares
them with what the native build prints for the same address. Chromium is
driven through its DevTools protocol on a pipe (--remote-debugging-pipe): no
WebSocket client needed, and no port to collide with.
"""
import argparse
import functools
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      '.wasm': 'application/wasm', '.js': 'text/javascript'}

    def log_message(self, *args):
        pass


class DevTools:
    """Requests and replies on Chromium's pipe: JSON messages ended by NUL."""

    def __init__(self, to_browser, from_browser):
        self.to_browser = to_browser
        self.from_browser = from_browser
        self.buffer = b''
        self.next_id = 0

    def call(self, method, session=None, **params):
        self.next_id += 1
        message = {'id': self.next_id, 'method': method, 'params': params}
        if session:
            message['sessionId'] = session
        os.write(self.to_browser, json.dumps(message).encode() + b'\0')
        while True:
            reply = self.read()
            if reply.get('id') == self.next_id:
                if 'error' in reply:
                    raise RuntimeError(f'{method}: {reply["error"]}')
                return reply.get('result', {})

    def read(self):
        while b'\0' not in self.buffer:
            chunk = os.read(self.from_browser, 65536)
            if not chunk:
                raise RuntimeError('Chromium closed its pipe')
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b'\0', 1)
        return json.loads(message)


def native_hashes(native, query):
    done = subprocess.run([native, query], capture_output=True, text=True, check=False)
    if done.returncode != 0:
        sys.exit(f'the native run failed ({done.returncode}): {done.stderr.strip()}')
    return json.loads(done.stdout)


def page_hashes(chromium, url, timeout):
    profile = tempfile.mkdtemp(prefix='intro-chromium-')
    requests_read, requests_write = os.pipe()
    replies_read, replies_write = os.pipe()
    flags = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
             '--disable-component-update', '--disable-sync', '--remote-debugging-pipe',
             '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
             f'--user-data-dir={profile}']
    if os.geteuid() == 0:
        flags.append('--no-sandbox')  # Chromium refuses to run as root otherwise
    # Chromium reads requests on descriptor 3 and writes replies on 4; the
    # shell puts the pipes there.
    redirect = f'exec "$0" "$@" 3<&{requests_read} 4>&{replies_write}'
    browser = subprocess.Popen(['sh', '-c', redirect, chromium, *flags, 'about:blank'],
                               pass_fds=(requests_read, replies_write),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(requests_read)
    os.close(replies_write)
    try:
        tools = DevTools(requests_write, replies_read)
        target = tools.call('Target.createTarget', url=url)['targetId']
        session = tools.call('Target.attachToTarget', targetId=target, flatten=True)['sessionId']
        look = ("(() => { const r = document.getElementById('result');"
                " const s = document.getElementById('status');"
                " return JSON.stringify({done: r && r.dataset.done === 'true',"
                " result: r ? r.textContent : '', status: s ? s.textContent : '',"
                " error: s ? s.classList.contains('error') : false}); })()")
        deadline = time.monotonic() + timeout
        while True:
            reply = tools.call('Runtime.evaluate', session, expression=look, returnByValue=True)
            state = json.loads(reply['result'].get('value') or '{}')
            if state.get('done'):
                return json.loads(state['result'])
            if state.get('error'):
                sys.exit(f'the page reports: {state["status"]}')
            if time.monotonic() > deadline:
                sys.exit(f'the page gave no result within {timeout} s; its status: '
                         f'{state.get("status")!r}')
            time.sleep(0.5)
    finally:
        browser.kill()
        browser.wait()
        shutil.rmtree(profile, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--page', required=True, help='folder of the built page')
    parser.add_argument('--native', required=True, help='native_phase_hashes')
    parser.add_argument('--chromium', default='chromium')
    parser.add_argument('--query', default='clock=virtual&seed=1&keyAt=8')
    parser.add_argument('--timeout', type=float, default=300)
    args = parser.parse_args()

    server = http.server.ThreadingHTTPServer(
        ('127.0.0.1', 0), functools.partial(QuietHandler, directory=args.page))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f'http://127.0.0.1:{server.server_address[1]}/index.html?{args.query}'
    try:
        started = time.monotonic()
        page = page_hashes(args.chromium, url, args.timeout)
        page_seconds = time.monotonic() - started
    finally:
        server.shutdown()
    native = native_hashes(args.native, args.query)

    print(f'page run: {page_seconds:.1f} s in Chromium for {args.query}')
    same = True
    for want, got in zip(native['phases'], page['phases']):
        match = want == got
        same = same and match
        print(f'{want["name"]:8} {"same" if match else "DIFFERENT"}  native {json.dumps(want)}')
        if not match:
            print(f'{"":8}             page   {json.dumps(got)}')
    if native['exitCode'] != page['exitCode'] or len(native['phases']) != len(page['phases']):
        same = False
        print(f'exit codes: native {native["exitCode"]}, page {page["exitCode"]}')
    return 0 if same else 1


if __name__ == '__main__':
    sys.exit(main())
