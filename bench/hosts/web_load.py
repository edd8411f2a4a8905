#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The page's first load over a slow link: what crosses the wire, and how soon
"Click to start" shows.

The built site (build/web/site) is served by the page's own server
(hosts/web/serve_page.py) in this process, which counts every byte it sends
(headers included). Headless Chromium, with a fresh profile each run and no
permission to start sound by itself, opens the page over a link that the
DevTools protocol throttles (1.6 Mbit/s down, 750 kbit/s up, 40 ms of
latency unless told). The page notes when "Click to start" becomes visible
(from the navigation's start); the run then waits until the server has had
no request for two seconds, so that the service worker's own fetches and
the browser's icon fetches count too. Each run is made twice: with brotli and
gzip taken, and with gzip alone (a site built without Debian's brotli).

Targets: at most 250 KB on the wire; "Click to start" within 1.5 s.

Usage: python3 bench/hosts/web_load.py [--site build/web/site] [--runs 3]
                                       [--rate 1.6] [--latency 40]
Needs chromium.
"""
import argparse
import os
import pathlib
import statistics
import sys
import threading
import time

root = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(root / 'tests' / 'hosts' / 'web'))
sys.path.insert(0, str(root / 'hosts' / 'web'))
from browser_run_test import Browser  # noqa: E402
import serve_page  # noqa: E402

# Notes the first moment the start banner shows, in the page's own clock
# (milliseconds since its navigation began).
NOTE_START_SHOWN = """
new MutationObserver((changes, observer) => {
  const banner = document.getElementById('start');
  if (banner && banner.getClientRects().length > 0) {
    window.introStartShown = performance.now();
    observer.disconnect();
  }
}).observe(document, { subtree: true, childList: true, attributes: true });
"""


class Tally:
    """What the server sent, a line per answer."""

    def __init__(self):
        self.lock = threading.Lock()
        self.answers = []
        self.last = time.monotonic()

    def add(self, path, status, encoding, size):
        with self.lock:
            self.answers.append((path, status, encoding, size))
            self.last = time.monotonic()


def counting_handler(tally, take_brotli):
    class CountingWriter:
        def __init__(self, inner):
            self.inner = inner
            self.count = 0

        def write(self, data):
            self.count += len(data)
            return self.inner.write(data)

        def __getattr__(self, name):
            return getattr(self.inner, name)

    class Handler(serve_page.PageHandler):
        def setup(self):
            super().setup()
            self.wfile = CountingWriter(self.wfile)

        def answer(self, send_body):
            if not take_brotli and 'Accept-Encoding' in self.headers:
                taken = self.headers['Accept-Encoding'].replace('br', 'x-none')
                self.headers.replace_header('Accept-Encoding', taken)
            before = self.wfile.count
            self.sent_encoding = None
            super().answer(send_body)
            tally.add(self.path, getattr(self, 'sent_status', 0), self.sent_encoding,
                      self.wfile.count - before)

        def send_response(self, code, message=None):
            self.sent_status = code
            super().send_response(code, message)

        def send_header(self, keyword, value):
            if keyword == 'Content-Encoding':
                self.sent_encoding = value
            super().send_header(keyword, value)

        def log_message(self, *args):
            pass

    return Handler


def evaluate(browser, expression):
    reply = browser.tools.call('Runtime.evaluate', browser.session, expression=expression,
                               returnByValue=True)
    return reply['result'].get('value')


def one_load(chromium, site, take_brotli, rate, latency, timeout):
    tally = Tally()
    server = serve_page.make_server(site, 0, counting_handler(tally, take_brotli))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    browser = Browser(chromium, 'about:blank')
    try:
        session = browser.session
        browser.tools.call('Network.enable', session)
        browser.tools.call('Network.emulateNetworkConditions', session, offline=False,
                           latency=latency, downloadThroughput=rate * 1e6 / 8,
                           uploadThroughput=750e3 / 8)
        browser.tools.call('Page.enable', session)
        browser.tools.call('Page.addScriptToEvaluateOnNewDocument', session,
                           source=NOTE_START_SHOWN)
        with tally.lock:
            tally.answers.clear()
        browser.tools.call('Page.navigate', session,
                           url=f'http://127.0.0.1:{server.server_address[1]}/')
        deadline = time.monotonic() + timeout
        shown = None
        while shown is None:
            if time.monotonic() > deadline:
                sys.exit(f'"Click to start" did not show within {timeout} s')
            time.sleep(0.05)
            shown = evaluate(browser, 'window.introStartShown ?? null')
        with tally.lock:
            before_start = sum(size for *_, size in tally.answers)
        while time.monotonic() - tally.last < 2:
            if time.monotonic() > deadline:
                break
            time.sleep(0.1)
        controlled = evaluate(browser, '!!(navigator.serviceWorker && '
                                       'navigator.serviceWorker.controller)')
        with tally.lock:
            answers = list(tally.answers)
    finally:
        browser.close()
        server.shutdown()
        server.server_close()
    return shown, before_start, answers, controlled


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--site', default=str(root / 'build' / 'web' / 'site'))
    parser.add_argument('--chromium', default='chromium')
    parser.add_argument('--runs', type=int, default=3)
    parser.add_argument('--rate', type=float, default=1.6, help='Mbit/s down')
    parser.add_argument('--latency', type=float, default=40, help='ms')
    parser.add_argument('--timeout', type=float, default=60)
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.site, 'index.html')):
        sys.exit(f'no built page in {args.site}: cmake --preset web && cmake --build --preset web')

    print(f'link: {args.rate} Mbit/s down, 750 kbit/s up, {args.latency:.0f} ms latency; '
          f'{args.runs} runs each')
    for take_brotli in (True, False):
        label = 'brotli and gzip' if take_brotli else 'gzip alone'
        shown, before, total, last = [], [], [], None
        for _ in range(args.runs):
            ms, before_start, answers, controlled = one_load(
                args.chromium, args.site, take_brotli, args.rate, args.latency, args.timeout)
            if not controlled:
                print('  (the service worker did not take the page over in this run)')
            shown.append(ms)
            before.append(before_start)
            total.append(sum(size for *_, size in answers))
            last = answers
        print(f'{label}:')
        print(f'  "Click to start" shown: median {statistics.median(shown):6.0f} ms  '
              f'(runs: {", ".join(f"{ms:.0f}" for ms in shown)}; target 1500 ms)')
        print(f'  sent before it:         median {statistics.median(before) / 1000:6.1f} KB')
        print(f'  sent on first load:     median {statistics.median(total) / 1000:6.1f} KB  '
              f'(target 250 KB), the service worker\'s and the icons\' fetches included')
        print('  the last run\'s answers (path, status, encoding, bytes with headers):')
        for path, status, encoding, size in last:
            print(f'    {path:24} {status} {encoding or "-":5} {size:8}')
    return 0


if __name__ == '__main__':
    sys.exit(main())
