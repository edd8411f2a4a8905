#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The intro's page in headless Chromium against the native build.

Serves the built page on 127.0.0.1 and drives Chromium through its DevTools
protocol on a pipe (--remote-debugging-pipe): no WebSocket client needed, and
no port to collide with. Three ways through the page:
- the virtual clock (default): waits until the page has written its phases'
  hashes into the DOM, compares them with what the native build prints for
  the same address, then plays the intro again from the page's "play again"
  and compares the second run's hashes too;
- --phone: the real clock on a phone's screen (390x844, touch): a tap starts
  the page with its sound running, the page's own keys work while the
  machine waits, a key the intro does not use stays the browser's, a double
  tap toggles fullscreen, and a tap ends the effect and lets the intro end by
  itself;
- --hidden: the real clock with the tab hidden for 10 s during the silent
  banner, the browser throttling it as it would a user's: the music must
  start when it does with the tab shown.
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

    def __init__(self, chromium, url, extra_flags=(), throttled=False, phone=False):
        """throttled: a hidden page's timers are slowed as in a user's browser.
        phone: the page opens on a phone's screen with touch (390x844)."""
        self.profile = tempfile.mkdtemp(prefix='intro-chromium-')
        requests_read, requests_write = os.pipe()
        replies_read, replies_write = os.pipe()
        # Chromium's ends above 4, so that the shell's redirections below
        # cannot put one onto the other.
        requests_read, replies_write = (above_four(end) for end in (requests_read, replies_write))
        flags = ['--headless', '--disable-gpu', '--no-first-run',
                 '--disable-background-networking', '--disable-component-update',
                 '--disable-sync', '--remote-debugging-pipe',
                 f'--user-data-dir={self.profile}', *extra_flags]
        if not throttled:
            flags += ['--disable-background-timer-throttling', '--disable-renderer-backgrounding']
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
            target = self.tools.call('Target.createTarget', url='about:blank')['targetId']
            self.session = self.tools.call('Target.attachToTarget', targetId=target,
                                           flatten=True)['sessionId']
            if phone:
                self.tools.call('Emulation.setDeviceMetricsOverride', self.session, width=390,
                                height=844, deviceScaleFactor=3, mobile=True)
                self.tools.call('Emulation.setTouchEmulationEnabled', self.session, enabled=True,
                                maxTouchPoints=5)
            self.window = self.tools.call('Browser.getWindowForTarget', targetId=target)['windowId']
            self.tools.call('Page.navigate', self.session, url=url)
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
                " prompt: getComputedStyle(document.getElementById('start')).display === 'none'"
                " ? '' : document.getElementById('start').textContent,"
                " width: typeof Module === 'object' && Module._intro_frame_width"
                " ? Module._intro_frame_width() : 0}); })()")
        reply = self.tools.call('Runtime.evaluate', self.session, expression=look,
                                returnByValue=True)
        return json.loads(reply['result'].get('value') or '{}')

    def evaluate(self, expression):
        reply = self.tools.call('Runtime.evaluate', self.session, expression=expression,
                                returnByValue=True, awaitPromise=True)
        return reply['result'].get('value')

    def tap(self, x=195, y=300):
        for kind, points in (('touchStart', [{'x': x, 'y': y}]), ('touchEnd', [])):
            self.tools.call('Input.dispatchTouchEvent', self.session, type=kind,
                            touchPoints=points)

    def show(self, shown):
        """Hides the page as a minimised window does, or shows it again."""
        self.tools.call('Browser.setWindowBounds', windowId=self.window,
                        bounds={'windowState': 'normal' if shown else 'minimized'})

    def press(self, code, key, virtual_key, modifiers=0):
        for kind in ('keyDown', 'keyUp'):
            self.tools.call('Input.dispatchKeyEvent', self.session, type=kind, code=code, key=key,
                            text=key if kind == 'keyDown' and len(key) == 1 else '',
                            windowsVirtualKeyCode=virtual_key, modifiers=modifiers)

    def close(self):
        self.process.kill()
        self.process.wait()
        if hasattr(self, 'tools'):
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
    """The hashes of the page's run, and of the run its "play again" starts."""
    browser = Browser(chromium, url)
    try:
        runs = []
        for run in ('first', 'second'):
            if run == 'second':
                wait_for(browser, lambda s: 'again' in s.get('prompt', '').lower(), timeout,
                         'offer to play again')
                browser.tools.call('Input.dispatchMouseEvent', browser.session,
                                   type='mousePressed', x=100, y=100, button='left', clickCount=1)
                browser.tools.call('Input.dispatchMouseEvent', browser.session,
                                   type='mouseReleased', x=100, y=100, button='left',
                                   clickCount=1)
            state = wait_for(browser, lambda s: s.get('done'), timeout,
                             f'report its {run} run\'s hashes')
            runs.append(json.loads(state['result']))
        return runs
    finally:
        browser.close()


# Notes, after the page's own listener, whether the page kept each key from
# the browser.
KEY_RECORDER = ("window.introKeysSeen = [];"
                " addEventListener('keydown', (e) => introKeysSeen.push([e.code, e.defaultPrevented]));")
ALT = 1  # Input.dispatchKeyEvent's modifier bit


def page_keys(browser, timeout):
    """While the machine waits in its effect: F11 and Alt+Enter toggle
    fullscreen, decided by the page, and never reach the intro; keys the PC has
    not (F13, a volume key) are left to the browser. Returns a failure, or None."""
    browser.evaluate(KEY_RECORDER)
    browser.press('F13', 'F13', 124)
    browser.press('AudioVolumeUp', 'AudioVolumeUp', 175)
    for code, key, virtual_key, modifiers in (('F11', 'F11', 122, 0),
                                              ('Enter', 'Enter', 13, ALT)):
        browser.press(code, key, virtual_key, modifiers)
        wait_for(browser, lambda s: s.get('fullscreen'), timeout, f'go fullscreen with {code}')
        browser.press(code, key, virtual_key, modifiers)
        wait_for(browser, lambda s: not s.get('fullscreen'), timeout, f'leave fullscreen with {code}')
    if browser.state().get('width') != 320:
        return 'a fullscreen key reached the intro: the effect ended'
    seen = browser.evaluate('introKeysSeen')
    want = [['F13', False], ['AudioVolumeUp', False], ['F11', True], ['F11', True],
            ['Enter', True], ['Enter', True]]
    if seen != want:
        return f'the page kept these keys from the browser: {seen}, not {want}'
    return None


def double_tap(browser, timeout):
    """Two taps in a moment toggle fullscreen and are no key for the intro."""
    for want in (True, False):
        browser.tap()
        browser.tap()
        wait_for(browser, lambda s: s.get('fullscreen') == want, timeout,
                 'toggle fullscreen on a double tap')
    time.sleep(0.5)  # past the moment a single tap waits
    if browser.state().get('width') != 320:
        return 'a double tap reached the intro: the effect ended'
    return None


def phone_run(chromium, url, timeout):
    """The page on the real clock on a phone's screen, by taps: the first one
    starts the sound, the machine and its worklet, and a tap in the effect leads
    to the credits and the intro's own end, with exit code 0."""
    browser = Browser(chromium, url, phone=True)
    try:
        wait_for(browser, lambda s: s.get('prompt') == 'Tap to start', timeout,
                 'ask for a tap to start')
        browser.tap()
        wait_for(browser, lambda s: s.get('width') == 720, timeout, 'start the banner')
        time.sleep(0.5)
        sound = browser.evaluate("introSound.frames().then((f) => f && "
                                 "{state: audio.context.state, frames: f.frames})")
        if not sound or sound['state'] != 'running' or sound['frames'] < 4096:
            print(f'the tap did not start the sound: {sound}')
            return False
        state = wait_for(browser, lambda s: s.get('width') == 320, timeout,
                         'show the effect (mode 13h)')
        if state['status'] != 'tap or press any key':
            print(f'in the effect the page says {state["status"]!r}, not how to go on')
            return False
        failure = page_keys(browser, timeout) or double_tap(browser, timeout)
        if failure:
            print(failure)
            return False
        browser.tap()
        wait_for(browser, lambda s: s.get('width') == 720, timeout, 'leave the effect on a tap')
        state = wait_for(browser, lambda s: 'ended' in s.get('status', ''), timeout,
                         'end after the tap')
        print(f'phone: {state["status"]}; the worklet played {sound["frames"]} frames '
              'half a second after the tap')
        state = wait_for(browser, lambda s: s.get('prompt'), timeout, 'offer to play again')
        if state['prompt'] != 'Tap to play again':
            print(f'at the end the page offers {state["prompt"]!r}')
            return False
        return 'exit code 0' in state['status']
    finally:
        browser.close()


def music_start(chromium, url, timeout, hidden_seconds):
    """Seconds from the machine's start to its first sound in the worklet, with
    the tab hidden for a while from half a second into the banner."""
    browser = Browser(chromium, url, ['--autoplay-policy=no-user-gesture-required'],
                      throttled=True)
    try:
        wait_for(browser, lambda s: s.get('width') == 720, timeout, 'start the banner')
        if hidden_seconds:
            time.sleep(0.5)
            browser.show(False)
            time.sleep(hidden_seconds)
            browser.show(True)
        wait_for(browser, lambda s: browser.evaluate('introSound.firstSoundAt') is not None,
                 timeout, 'play its music')
        return browser.evaluate('(introSound.firstSoundAt - introSound.machineStartAt) / 1000')
    finally:
        browser.close()


def hidden_run(chromium, url, timeout):
    """The machine keeps its pace in a hidden tab: its music starts within 0.2 s
    of where it starts with the tab shown."""
    shown = music_start(chromium, url, timeout, 0)
    hidden = music_start(chromium, url, timeout, 10)
    print(f'music starts {shown:.3f} s after the machine with the tab shown, '
          f'{hidden:.3f} s with it hidden for 10 s')
    return abs(hidden - shown) <= 0.2


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--page', required=True, help='folder of the built page')
    parser.add_argument('--native', help='native_phase_hashes (for the virtual run)')
    parser.add_argument('--chromium', default='chromium')
    parser.add_argument('--query', default='clock=virtual&seed=1&keyAt=8')
    parser.add_argument('--timeout', type=float, default=300)
    way = parser.add_mutually_exclusive_group()
    way.add_argument('--phone', action='store_true',
                     help='run the page on the real clock on a phone, by taps')
    way.add_argument('--hidden', action='store_true',
                     help='run the page on the real clock with its tab hidden in the banner')
    args = parser.parse_args()

    server = http.server.ThreadingHTTPServer(
        ('127.0.0.1', 0), functools.partial(QuietHandler, directory=args.page))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f'http://127.0.0.1:{server.server_address[1]}/index.html?{args.query}'
    if not (args.phone or args.hidden) and not args.native:
        parser.error('a virtual run needs --native to compare with')
    if args.phone or args.hidden:
        try:
            run = phone_run if args.phone else hidden_run
            return 0 if run(args.chromium, url, args.timeout) else 1
        finally:
            server.shutdown()
    try:
        started = time.monotonic()
        runs = page_hashes(args.chromium, url, args.timeout)
        page_seconds = time.monotonic() - started
    finally:
        server.shutdown()
    native = native_hashes(args.native, args.query)

    print(f'page: {page_seconds:.1f} s in Chromium for two runs of {args.query}')
    same = True
    for run, page in zip(('first', 'again'), runs):
        for want, got in zip(native['phases'], page['phases']):
            match = want == got
            same = same and match
            print(f'{run:5} {want["name"]:8} {"same" if match else "DIFFERENT"}  '
                  f'native {json.dumps(want)}')
            if not match:
                print(f'{"":15}    page   {json.dumps(got)}')
        if native['exitCode'] != page['exitCode'] or len(native['phases']) != len(page['phases']):
            same = False
            print(f'{run}: exit codes: native {native["exitCode"]}, page {page["exitCode"]}')
    return 0 if same else 1


if __name__ == '__main__':
    sys.exit(main())
