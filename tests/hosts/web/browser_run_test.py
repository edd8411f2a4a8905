#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The intro's page in headless Chromium against the native build.

Serves the built page on 127.0.0.1, opens it with a virtual-clock address,
waits until the page has written its phases' hashes into the DOM, and compares
them with what the native build prints for the same address. With
--real-clock it runs the page on the real clock instead and types keys into
it: F11 must toggle fullscreen while the machine waits, and the space bar
must end the effect and let the intro end by itself. Chromium is
driven through its DevTools protocol on a pipe (--remote-debugging-pipe): no
WebSocket client needed, and no port to collide with.
"""
import argparse
import fcntl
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


def above_four(descriptor):
    """The descriptor moved to a number above 4."""
    moved = fcntl.fcntl(descriptor, fcntl.F_DUPFD_CLOEXEC, 5)
    os.close(descriptor)
    return moved


class Browser:
    """Headless Chromium with one page open, driven over the DevTools pipe."""

    def __init__(self, chromium, url, extra_flags=()):
        self.profile = tempfile.mkdtemp(prefix='intro-chromium-')
        requests_read, requests_write = os.pipe()
        replies_read, replies_write = os.pipe()
        # Chromium's ends above 4, so that the shell's redirections below
        # cannot put one onto the other.
        requests_read, replies_write = (above_four(end) for end in (requests_read, replies_write))
        flags = ['--headless', '--disable-gpu', '--no-first-run',
                 '--disable-background-networking', '--disable-component-update',
                 '--disable-sync', '--remote-debugging-pipe',
                 '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
                 f'--user-data-dir={self.profile}', *extra_flags]
        if os.geteuid() == 0:
            flags.append('--no-sandbox')  # Chromium refuses to run as root otherwise
        # Chromium reads requests on descriptor 3 and writes replies on 4; the
        # shell puts the pipes there (bash: dash takes no descriptor above 9).
        redirect = f'exec "$0" "$@" 3<&{requests_read} 4>&{replies_write}'
        self.process = subprocess.Popen(['bash', '-c', redirect, chromium, *flags, 'about:blank'],
                                        pass_fds=(requests_read, replies_write),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(requests_read)
        os.close(replies_write)
        try:
            self.tools = DevTools(requests_write, replies_read)
            target = self.tools.call('Target.createTarget', url=url)['targetId']
            self.session = self.tools.call('Target.attachToTarget', targetId=target,
                                           flatten=True)['sessionId']
        except BaseException:
            self.close()
            raise

    def state(self):
        """The page's status line and result, as the page wrote them."""
        look = ("(() => { const r = document.getElementById('result');"
                " const s = document.getElementById('status');"
                " return JSON.stringify({done: r.dataset.done === 'true', result: r.textContent,"
                " status: s.textContent, error: s.classList.contains('error'),"
                " fullscreen: document.fullscreenElement !== null,"
                " width: Module._intro_frame_width ? Module._intro_frame_width() : 0}); })()")
        reply = self.tools.call('Runtime.evaluate', self.session, expression=look,
                                returnByValue=True)
        return json.loads(reply['result'].get('value') or '{}')

    def evaluate(self, expression):
        reply = self.tools.call('Runtime.evaluate', self.session, expression=expression,
                                returnByValue=True)
        return reply['result'].get('value')

    def press(self, code, key, virtual_key):
        for kind in ('keyDown', 'keyUp'):
            self.tools.call('Input.dispatchKeyEvent', self.session, type=kind, code=code, key=key,
                            text=key if kind == 'keyDown' and len(key) == 1 else '',
                            windowsVirtualKeyCode=virtual_key)

    def close(self):
        self.process.kill()
        self.process.wait()
        os.close(self.tools.to_browser)
        os.close(self.tools.from_browser)
        shutil.rmtree(self.profile, ignore_errors=True)


def wait_for(browser, finished, timeout, what):
    deadline = time.monotonic() + timeout
    while True:
        state = browser.state()
        if state.get('error'):
            sys.exit(f'the page reports: {state["status"]}')
        if finished(state):
            return state
        if time.monotonic() > deadline:
            sys.exit(f'the page did not {what} within {timeout} s; its status: '
                     f'{state.get("status")!r}')
        time.sleep(0.25)


def page_hashes(chromium, url, timeout):
    browser = Browser(chromium, url)
    try:
        state = wait_for(browser, lambda s: s.get('done'), timeout, 'report its hashes')
        return json.loads(state['result'])
    finally:
        browser.close()


# Notes, after the page's own listener, whether the page kept each key from
# the browser.
KEY_RECORDER = ("window.introKeysSeen = [];"
                " addEventListener('keydown', (e) => introKeysSeen.push([e.code, e.defaultPrevented]));")


def page_keys(browser, timeout):
    """While the machine waits in its effect: F11 toggles fullscreen, decided by
    the page, and never reaches the intro; a key the PC has not (F13) is left to
    the browser, one it has is kept from it. Returns a failure, or None."""
    browser.evaluate(KEY_RECORDER)
    browser.press('F13', 'F13', 124)
    browser.press('F11', 'F11', 122)
    wait_for(browser, lambda s: s.get('fullscreen'), timeout, 'go fullscreen with F11')
    browser.press('F11', 'F11', 122)
    wait_for(browser, lambda s: not s.get('fullscreen'), timeout, 'leave fullscreen with F11')
    if browser.state().get('width') != 320:
        return 'F11 reached the intro: the effect ended'
    browser.press('Space', ' ', 32)
    seen = browser.evaluate('introKeysSeen')
    want = [['F13', False], ['F11', True], ['F11', True], ['Space', True]]
    if seen != want:
        return f'the page kept these keys from the browser: {seen}, not {want}'
    return None


def real_clock_run(chromium, url, timeout):
    """The page on the real clock: the effect comes up, the page's own keys work
    while the machine waits, the space bar typed into the page ends the effect,
    and the intro runs on to its end with exit code 0."""
    # Sound may start without a click here, as a user's first click would let it.
    browser = Browser(chromium, url, ['--autoplay-policy=no-user-gesture-required'])
    try:
        wait_for(browser, lambda s: s.get('width') == 320, timeout, 'show the effect (mode 13h)')
        failure = page_keys(browser, timeout)
        if failure:
            print(failure)
            return False
        state = wait_for(browser, lambda s: 'ended' in s.get('status', ''), timeout,
                         'end after the key')
        print(f'real clock: {state["status"]}')
        return 'exit code 0' in state['status']
    finally:
        browser.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--page', required=True, help='folder of the built page')
    parser.add_argument('--native', help='native_phase_hashes (for the virtual run)')
    parser.add_argument('--chromium', default='chromium')
    parser.add_argument('--query', default='clock=virtual&seed=1&keyAt=8')
    parser.add_argument('--timeout', type=float, default=300)
    parser.add_argument('--real-clock', action='store_true',
                        help='run the page on the real clock with a typed key instead')
    args = parser.parse_args()

    server = http.server.ThreadingHTTPServer(
        ('127.0.0.1', 0), functools.partial(QuietHandler, directory=args.page))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f'http://127.0.0.1:{server.server_address[1]}/index.html?{args.query}'
    if not args.real_clock and not args.native:
        parser.error('a virtual run needs --native to compare with')
    if args.real_clock:
        try:
            return 0 if real_clock_run(args.chromium, url, args.timeout) else 1
        finally:
            server.shutdown()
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
