#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The intro's effect in a web page and in the native window, side by side.

The page (build/web/site) runs in headless Chromium without a GPU, on the real
clock, with sound allowed to start without a click. Once the effect is up
(mode 13h) it measures for some seconds:
- the CPU of all of Chromium's processes (utime + stime from /proc, summed
  over the browser and every process under it), in per cent of one core;
- the page's requestAnimationFrame intervals over the same span, which the
  page keeps in `introFrameIntervals`.
Then the native intro runs in its SDL window under Xvfb with SDL's dummy
audio driver, as window_cpu.sh runs it, and its SDL trace gives its CPU and
frame intervals during the effect. The two run one after the other so that
neither takes the other's cores.

Usage: python3 bench/hosts/web_cpu.py [--page build/web/site] [--native build/release/entry/intro]
                                      [--seconds 15]
Needs chromium and xvfb (Debian packages chromium, xvfb).
"""
import argparse
import functools
import http.server
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / 'tests' / 'hosts' / 'web'))
from browser_run_test import Browser, QuietHandler, wait_for  # noqa: E402

CLOCK_TICKS = os.sysconf('SC_CLK_TCK')
# The native run's key ends the effect; the page is measured for as long.
NATIVE_KEY_AT = 20


def descendants(root):
    """The pid of root and of every process under it."""
    children = {}
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open(f'/proc/{entry}/stat') as stat:
                fields = stat.read().rsplit(')', 1)[1].split()
        except OSError:
            continue  # ended while we looked
        children.setdefault(int(fields[1]), []).append(int(entry))
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def process_kind(pid):
    """Chromium's --type of the process (renderer, gpu-process, ...), or browser."""
    try:
        with open(f'/proc/{pid}/cmdline', 'rb') as cmdline:
            # Chromium rewrites its children's titles, spaces instead of NULs.
            arguments = cmdline.read().decode(errors='replace').replace('\0', ' ').split()
    except OSError:
        return 'gone'
    for argument in arguments:
        if argument.startswith('--type='):
            kind = argument[len('--type='):]
            for service in arguments:
                if service.startswith('--utility-sub-type='):
                    kind += ' ' + service.rsplit('.', 1)[-1]
            return kind
    return 'browser'


def cpu_ticks(root):
    """utime + stime of each process of the tree, by pid."""
    ticks = {}
    for pid in descendants(root):
        try:
            with open(f'/proc/{pid}/stat') as stat:
                fields = stat.read().rsplit(')', 1)[1].split()
        except OSError:
            continue
        ticks[pid] = int(fields[11]) + int(fields[12])
    return ticks


def spread(intervals):
    ordered = sorted(intervals)
    p95 = ordered[min(len(ordered) - 1, int(0.95 * len(ordered)))]
    return (f'mean {statistics.fmean(ordered):6.2f}  median {statistics.median(ordered):6.2f}  '
            f'p95 {p95:6.2f}  max {ordered[-1]:6.2f} ms  ({len(ordered)} intervals)')


def page_run(chromium, page, seconds):
    server = http.server.ThreadingHTTPServer(
        ('127.0.0.1', 0), functools.partial(QuietHandler, directory=page))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f'http://127.0.0.1:{server.server_address[1]}/index.html'
    browser = Browser(chromium, url, ['--autoplay-policy=no-user-gesture-required'])
    try:
        wait_for(browser, lambda s: s.get('width') == 320, 120, 'show the effect (mode 13h)')
        time.sleep(1)  # past the mode change and the first palette
        evaluate = functools.partial(browser.tools.call, 'Runtime.evaluate', browser.session,
                                     returnByValue=True)
        before = cpu_ticks(browser.process.pid)
        wall0 = time.monotonic()
        kept0 = evaluate(expression='introFrameIntervals.length')['result']['value']
        time.sleep(seconds)
        intervals = evaluate(expression=f'introFrameIntervals.slice({kept0})')['result']['value']
        wall = time.monotonic() - wall0
        after = cpu_ticks(browser.process.pid)
        kinds_of = {pid: process_kind(pid) for pid in after}
        status = browser.state()
        audio = evaluate(expression="typeof audio === 'object' && audio ? "
                         "audio.context.state + ' at ' + audio.context.sampleRate + ' Hz' : 'none'"
                         )['result']['value']
    finally:
        browser.close()
        server.shutdown()
    if status.get('width') != 320:
        sys.exit(f'web_cpu.py: the effect ended before the measure did ({status})')
    if len(intervals) < 2:
        sys.exit('web_cpu.py: the page drew no frames while measured')
    # A process that ended during the span is left out (its last ticks are
    # gone with it); one that began counts from zero.
    used = {pid: t - before.get(pid, 0) for pid, t in after.items()}
    kinds = {}
    for pid, ticks in used.items():
        kinds[kinds_of[pid]] = kinds.get(kinds_of[pid], 0) + ticks / CLOCK_TICKS / wall * 100
    return sum(used.values()) / CLOCK_TICKS / wall * 100, kinds, intervals, len(after), audio


def native_run(native, work):
    trace = os.path.join(work, 'trace')
    env = dict(os.environ, SDL_AUDIODRIVER='dummy', INTRO_SDL_TRACE=trace)
    done = subprocess.run(['xvfb-run', '-a', '-s', '-screen 0 1024x768x24 -nolisten tcp',
                           native, '--seed', '1', '--key-at', str(NATIVE_KEY_AT),
                           '--dir', work], env=env, capture_output=True, text=True,
                          check=False)
    if done.returncode != 0:
        sys.exit(f'web_cpu.py: the native intro failed ({done.returncode}): {done.stderr}')
    # frames.tsv: machine ns, mode, wall ns and CPU ns at each frame, as
    # window_cpu.sh reads it; the effect is the mode 13h frames before the key.
    rows = []
    with open(os.path.join(trace, 'frames.tsv')) as frames:
        next(frames)
        for line in frames:
            fields = line.rstrip('\n').split('\t')
            if fields[1] == '13h' and int(fields[2]) < NATIVE_KEY_AT * 1_000_000_000:
                rows.append((int(fields[3]), int(fields[4])))
    if len(rows) < 2:
        sys.exit('web_cpu.py: the native run showed no effect')
    intervals = [(b[0] - a[0]) / 1e6 for a, b in zip(rows, rows[1:])]
    cpu = (rows[-1][1] - rows[0][1]) / (rows[-1][0] - rows[0][0]) * 100
    return cpu, intervals, (rows[-1][0] - rows[0][0]) / 1e9


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--page', default='build/web/site', help='folder of the built page')
    parser.add_argument('--native', default='build/release/entry/intro')
    parser.add_argument('--chromium', default='chromium')
    parser.add_argument('--seconds', type=float, default=15)
    args = parser.parse_args()
    if not os.path.exists(os.path.join(args.page, 'index.html')):
        sys.exit(f'web_cpu.py: no page in {args.page} (cmake --build --preset web)')
    if not os.access(args.native, os.X_OK):
        sys.exit(f'web_cpu.py: no {args.native} (cmake --build --preset release)')
    for program in (args.chromium, 'xvfb-run'):
        if not shutil.which(program):
            sys.exit(f'web_cpu.py: {program} not found')

    print(f'the page in headless Chromium, no GPU (software drawing), real clock, '
          f'{args.seconds:g} s of the effect ...')
    page_cpu, kinds, page_intervals, processes, audio = page_run(args.chromium, args.page,
                                                                 args.seconds)
    print(f'the native window under Xvfb, SDL dummy audio, effect until the key at '
          f'{NATIVE_KEY_AT} s ...')
    with tempfile.TemporaryDirectory(prefix='intro-web-cpu-') as work:
        native_cpu, native_intervals, native_seconds = native_run(args.native, work)

    print()
    print(f'page:   {page_cpu:6.2f} % of one core, all {processes} Chromium processes, '
          f'over {args.seconds:g} s; Web Audio {audio}')
    busy = sorted((item for item in kinds.items() if item[1] >= 0.05), key=lambda item: -item[1])
    print('        of which ' + ', '.join(f'{kind} {cpu:.2f} %' for kind, cpu in busy))
    print(f'        animation frames: {spread(page_intervals)}')
    print(f'native: {native_cpu:6.2f} % of one core, the intro process, over '
          f'{native_seconds:.1f} s of the effect')
    print(f'        window frames:    {spread(native_intervals)}')
    return 0


if __name__ == '__main__':
    sys.exit(main())
