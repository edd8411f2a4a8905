#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The page as a site, in headless Chromium: its icons, its service worker
and what it says when opened as a file.

A copy of the built site is served by serve_page.py. After a first load the
page's favicon, touch icon and manifest icons answer as images, the browser
finds nothing that keeps it from installing the page, and the service worker
controls the page. Then the server is stopped and the
network cut through the DevTools protocol: a reload must start the machine
again with every file served by the worker, and a request for anything else
must fail. Served again after a rebuild that changed the page, the next load
shows the new page. Opened as a file, the page says how to serve it.

    python3 site_test.py --site build/web/site --server serve_page.py
        --make-site make_site.py --worker-source page/service-worker.js --chromium chromium
"""
import argparse
import http.client
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

from browser_run_test import Browser, wait_for

failures = []
# Sound may start without a click here, as a user's first click would let it.
AUTOPLAY = ['--autoplay-policy=no-user-gesture-required']


def check(what, ok):
    if not ok:
        failures.append(what)
    return ok


def free_port():
    with socket.socket() as probe:
        probe.bind(('127.0.0.1', 0))
        return probe.getsockname()[1]


def evaluate(browser, expression, timeout=30):
    """The value of an expression, awaited if it is a Promise."""
    reply = browser.tools.call('Runtime.evaluate', browser.session, expression=expression,
                               returnByValue=True, awaitPromise=True, timeout=timeout * 1000)
    if 'exceptionDetails' in reply:
        raise RuntimeError(f'{expression}: {reply["exceptionDetails"]}')
    return reply['result'].get('value')


def wait_until(browser, expression, timeout, what):
    deadline = time.monotonic() + timeout
    while not evaluate(browser, expression):
        if time.monotonic() > deadline:
            return check(f'the page did not {what} within {timeout} s', False)
        time.sleep(0.25)
    return True


def start_server(server, site, port):
    process = subprocess.Popen([sys.executable, server, site, str(port)],
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    announcement = process.stderr.readline()
    if 'http://' not in announcement:
        sys.exit(f'the server did not start: {announcement}{process.stderr.read()}')
    # Its log from here on is read only so that it never fills the pipe.
    threading.Thread(target=process.stderr.read, daemon=True).start()
    return process


def stop_server(process):
    process.terminate()
    process.wait(timeout=10)


CONTROLLED = '!!(navigator.serviceWorker && navigator.serviceWorker.controller)'
# The names of the files the page fetched (itself first), and whether the
# service worker answered each.
LOADED_FILES = ("JSON.stringify(performance.getEntriesByType('navigation')"
                ".concat(performance.getEntriesByType('resource'))"
                ".map((e) => [new URL(e.name).pathname.split('/').pop() || 'index.html',"
                " e.workerStart > 0]))")

ICONS = """(async () => {
  const manifestLink = document.querySelector('link[rel=manifest]');
  const manifest = await (await fetch(manifestLink.href)).json();
  const icons = [...document.querySelectorAll('link[rel~=icon], link[rel=apple-touch-icon]')]
      .map((link) => link.href)
      .concat(manifest.icons.map((icon) => new URL(icon.src, manifestLink.href).href));
  const answers = [];
  for (const href of icons) {
    const reply = await fetch(href);
    answers.push([href, reply.status, reply.headers.get('Content-Type')]);
  }
  return JSON.stringify(answers);
})()"""


def machine_running(state):
    return state.get('width', 0) > 0


def check_icons(browser, port):
    answers = json.loads(evaluate(browser, ICONS))
    check(f'the page names its favicon, touch icon and manifest icons: {answers}',
          len(answers) >= 4)
    for href, status, content_type in answers:
        check(f'{href}: {status} {content_type}',
              status == 200 and (content_type or '').startswith('image/'))
    # A browser that asks the server's root for it, as most do, gets it too.
    connection = http.client.HTTPConnection('127.0.0.1', port, timeout=10)
    connection.request('GET', '/favicon.ico')
    reply = connection.getresponse()
    check(f'/favicon.ico from the server: {reply.status}',
          reply.status == 200 and reply.getheader('Content-Type') == 'image/x-icon')
    connection.close()
    manifest = browser.tools.call('Page.getAppManifest', browser.session)
    check(f'the manifest has no errors: {manifest.get("errors")}', not manifest.get('errors'))
    # What keeps the browser from offering to install the page, if anything.
    errors = browser.tools.call('Page.getInstallabilityErrors', browser.session)
    check(f'the page installs: {errors}', not errors.get('installabilityErrors'))


def offline_run(chromium, server, site, timeout):
    port = free_port()
    process = start_server(server, site, port)
    url = f'http://127.0.0.1:{port}/index.html'
    browser = Browser(chromium, url, AUTOPLAY)
    try:
        wait_for(browser, machine_running, timeout, 'start its machine')
        wait_until(browser, CONTROLLED, timeout, 'come under its service worker')
        first = {name for name, _ in json.loads(evaluate(browser, LOADED_FILES))}
        check_icons(browser, port)

        stop_server(process)
        browser.tools.call('Network.enable', browser.session)
        browser.tools.call('Network.emulateNetworkConditions', browser.session, offline=True,
                           latency=0, downloadThroughput=-1, uploadThroughput=-1)
        browser.tools.call('Page.reload', browser.session, ignoreCache=True)
        wait_until(browser, "document.readyState === 'complete'", timeout, 'load offline')
        wait_for(browser, machine_running, timeout, 'start its machine offline')
        offline = json.loads(evaluate(browser, LOADED_FILES))
        check(f'offline, the page fetched what it did online: {offline}, not {sorted(first)}',
              {name for name, _ in offline} == first)
        check(f'offline, the service worker served every file: {offline}',
              all(by_worker for _, by_worker in offline))
        cut = evaluate(browser, "fetch('not-a-page-file').then(() => 'answered', () => 'failed')")
        check(f'offline, the network is cut: a file not of the page {cut}', cut == 'failed')
    finally:
        browser.close()
        if process.poll() is None:
            stop_server(process)


def rebuild_run(chromium, server, make_site, worker_source, site, timeout):
    """A copy of the site, loaded, then built again with a changed page."""
    port = free_port()
    process = start_server(server, site, port)
    browser = Browser(chromium, f'http://127.0.0.1:{port}/index.html', AUTOPLAY)
    try:
        wait_until(browser, CONTROLLED, timeout, 'come under its service worker')
        index = os.path.join(site, 'index.html')
        with open(index, encoding='utf-8') as file:
            page = file.read()
        with open(index, 'w', encoding='utf-8') as file:
            file.write(page.replace('<title>intro</title>', '<title>intro, built again</title>'))
        plain = [name for name in os.listdir(site)
                 if not name.endswith(('.gz', '.br')) and name != 'service-worker.js']
        subprocess.run([sys.executable, make_site, '--site', site,
                        f'service-worker.js={worker_source}',
                        *[f'{name}={os.path.join(site, name)}' for name in plain]], check=True)
        browser.tools.call('Page.reload', browser.session)
        wait_until(browser, "document.readyState === 'complete'", timeout, 'load again')
        title = evaluate(browser, 'document.title')
        check(f'the page built again shows at the next load, not {title!r}',
              title == 'intro, built again')
    finally:
        browser.close()
        stop_server(process)


def file_run(chromium, site, timeout):
    browser = Browser(chromium, 'about:blank')
    try:
        browser.tools.call('Page.navigate', browser.session,
                           url=f'file://{os.path.abspath(site)}/index.html')
        notice = "(document.getElementById('served-only') || {}).textContent || ''"
        if wait_until(browser, f"({notice}).includes('sh intro.sh web')", timeout,
                      'say how to serve it when opened as a file'):
            state = browser.state()
            check(f'opened as a file, the status is plain: {state}',
                  not state.get('error') and 'Loading' not in state.get('status', ''))
    finally:
        browser.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--site', required=True, help='the built site folder')
    parser.add_argument('--server', required=True)
    parser.add_argument('--make-site', required=True)
    parser.add_argument('--worker-source', required=True)
    parser.add_argument('--chromium', default='chromium')
    parser.add_argument('--timeout', type=float, default=60)
    args = parser.parse_args()
    root = tempfile.mkdtemp(prefix='intro-site-')
    try:
        copy = os.path.join(root, 'site')
        shutil.copytree(args.site, copy)
        offline_run(args.chromium, args.server, copy, args.timeout)
        rebuild_run(args.chromium, args.server, args.make_site, args.worker_source, copy,
                    args.timeout)
        file_run(args.chromium, copy, args.timeout)
    finally:
        shutil.rmtree(root)
    for failure in failures:
        print(f'FAILED: {failure}')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
