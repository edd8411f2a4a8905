#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The intro's page, a DOS emulator's page and the native window, side by side.

Everything runs in headless Chromium without a GPU (the compositor draws in
software), one page at a time in a fresh browser, on the real clock, each
measured for the same span once it is where it should be:
- the page at "Click to start" (before the first gesture, no sound allowed);
- the page in the effect on a 1280x720 screen and on a 1920x1080 one;
- the page after the intro's end (the space bar at --key-at s of machine time);
- js-dos 8 (npm's js-dos with its emulators: DOSBox in WebAssembly, 2D canvas)
  running the peer program, a DOS .COM file that does the effect's per-frame
  work, on the 1280x720 screen. The benchmark installs js-dos with npm into
  web-peer/ beside the page's folder (build/web/web-peer/) and assembles the
  peer program there with nasm; nothing of it goes into the page.
Then the native intro in its SDL window under Xvfb, as window_cpu.sh runs it.

For each: the CPU of all of Chromium's processes (utime + stime from /proc,
summed over the browser and every process and thread under it) in per cent of
one core, split by process and thread; for the page also the time its main
thread spent in the machine (the wake-ups of its waits) and in drawing (the
canvas calls of each new picture), timed in the page by wrappers this script
puts around them, and the new pictures a second.

Usage: python3 bench/hosts/web_cpu.py [--page build/web/site] [--native build/release/entry/intro]
           [--peer ../shared/peer/effect.asm] [--seconds 15] [--idle-seconds 5]
Needs chromium, xvfb, npm and nasm (Debian packages chromium, xvfb, npm, nasm).
"""
import argparse
import functools
import http.server
import json
import os
import pathlib
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import zipfile

CHECKOUT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(CHECKOUT / 'tests' / 'hosts' / 'web'))
from browser_run_test import Browser, QuietHandler, wait_for  # noqa: E402

CLOCK_TICKS = os.sysconf('SC_CLK_TCK')
# The native run's key ends the effect; the page is measured for as long.
NATIVE_KEY_AT = 20
PEER_NPM_PACKAGES = ['js-dos@8', 'emulators@8']

# Put into the page before it is measured: the machine's share of the main
# thread is the time in the wake-ups of its waits (it runs until it waits
# again) less the drawing it calls for in them, the drawing's the time in
# each call that draws a new picture.
PAGE_TIMERS = """(() => {
  window.benchTimes = { machine: 0, drawing: 0, newPictures: 0 };
  const sleep = introPage.sleep;
  introPage.sleep = (ms, wakeUp) => sleep(ms, () => {
    const start = performance.now();
    const drawing = benchTimes.drawing;
    wakeUp();
    benchTimes.machine += performance.now() - start - (benchTimes.drawing - drawing);
  });
  const present = introPage.present;
  introPage.present = () => {
    const start = performance.now();
    const drew = present();
    benchTimes.drawing += performance.now() - start;
    if (drew) benchTimes.newPictures += 1;
    return drew;
  };
})()"""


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


def thread_ticks(root):
    """utime + stime of every thread of the tree, by (pid, tid), with the
    thread's name (its digits dropped, so that a pool's threads add up)."""
    ticks = {}
    for pid in descendants(root):
        try:
            tids = os.listdir(f'/proc/{pid}/task')
        except OSError:
            continue
        for tid in tids:
            try:
                with open(f'/proc/{pid}/task/{tid}/stat') as stat:
                    text = stat.read()
            except OSError:
                continue
            name = re.sub(r'\d+', '', text[text.index('(') + 1:text.rindex(')')]).rstrip('/')
            fields = text.rsplit(')', 1)[1].split()
            ticks[(pid, int(tid))] = (name, int(fields[11]) + int(fields[12]))
    return ticks


def spread(intervals):
    ordered = sorted(intervals)
    p95 = ordered[min(len(ordered) - 1, int(0.95 * len(ordered)))]
    return (f'mean {statistics.fmean(ordered):6.2f}  median {statistics.median(ordered):6.2f}  '
            f'p95 {p95:6.2f}  max {ordered[-1]:6.2f} ms  ({len(ordered)} intervals)')


class Served:
    """A folder on 127.0.0.1, for as long as the with-block lasts."""

    def __init__(self, folder):
        self.server = http.server.ThreadingHTTPServer(
            ('127.0.0.1', 0), functools.partial(QuietHandler, directory=folder))

    def __enter__(self):
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        return f'http://127.0.0.1:{self.server.server_address[1]}/index.html'

    def __exit__(self, *exc):
        self.server.shutdown()


class Measure:
    """CPU of a browser over a span, by process kind and thread."""

    def __init__(self, browser):
        self.browser = browser

    def __enter__(self):
        self.before = thread_ticks(self.browser.process.pid)
        self.wall0 = time.monotonic()
        return self

    def __exit__(self, *exc):
        self.wall = time.monotonic() - self.wall0
        after = thread_ticks(self.browser.process.pid)
        kinds = {pid: process_kind(pid) for pid, _ in after}
        # A thread that ended during the span is left out (its last ticks are
        # gone with it); one that began counts from zero.
        self.by_thread = {}
        for key, (name, ticks) in after.items():
            used = ticks - self.before.get(key, (name, 0))[1]
            place = (kinds[key[0]], name)
            self.by_thread[place] = self.by_thread.get(place, 0) + self.percent(used)
        self.total = sum(self.by_thread.values())

    def percent(self, ticks):
        return ticks / CLOCK_TICKS / self.wall * 100

    def kinds(self):
        totals = {}
        for (kind, _), cpu in self.by_thread.items():
            totals[kind] = totals.get(kind, 0) + cpu
        return totals

    def lines(self, indent='        '):
        busy = sorted(((k, c) for k, c in self.kinds().items() if c >= 0.05), key=lambda i: -i[1])
        out = [indent + 'by process: ' + ', '.join(f'{k} {c:.1f} %' for k, c in busy)]
        threads = sorted(((p, c) for p, c in self.by_thread.items() if c >= 0.5),
                         key=lambda i: -i[1])
        out.append(indent + 'by thread:  ' + ', '.join(f'{k}/{n} {c:.1f} %'
                                                       for (k, n), c in threads))
        return out


def open_browser(chromium, url, size, sound_without_gesture=True):
    flags = ['--autoplay-policy=no-user-gesture-required'] if sound_without_gesture else []
    browser = Browser(chromium, 'about:blank', flags)
    width, height = size
    browser.tools.call('Emulation.setDeviceMetricsOverride', browser.session, width=width,
                       height=height, deviceScaleFactor=1, mobile=False)
    browser.tools.call('Page.navigate', browser.session, url=url)
    return browser


def page_effect(chromium, page, seconds, size):
    """The page in the effect: CPU, the machine's and the drawing's time, the
    new pictures a second and their intervals."""
    with Served(page) as url:
        browser = open_browser(chromium, url, size)
        try:
            wait_for(browser, lambda s: s.get('width') == 320, 120, 'show the effect (mode 13h)')
            # Past the picture's fade-in, whose colours change at the timer's
            # ticks only: then the effect makes a new picture every frame.
            time.sleep(5)
            browser.evaluate(PAGE_TIMERS)
            kept0 = browser.evaluate('introFrameIntervals.length')
            with Measure(browser) as cpu:
                time.sleep(seconds)
                times = browser.evaluate('JSON.stringify(benchTimes)')
            intervals = browser.evaluate(f'introFrameIntervals.slice({kept0})')
            status = browser.state()
            audio = browser.evaluate("audio ? audio.context.state + ' at ' + "
                                     "audio.context.sampleRate + ' Hz' : 'none'")
        finally:
            browser.close()
    if status.get('width') != 320:
        sys.exit(f'web_cpu.py: the effect ended before the measure did ({status})')
    if len(intervals) < 2:
        sys.exit('web_cpu.py: the page drew no new pictures while measured')
    return cpu, json.loads(times), intervals, audio


def page_idle(chromium, page, seconds, query, until, what, sound_without_gesture):
    """The page where it should rest: CPU over the span."""
    with Served(page) as url:
        browser = open_browser(chromium, url + query, (1280, 720), sound_without_gesture)
        try:
            wait_for(browser, until, 120, what)
            # For about three seconds after a page's sound stops, the browser
            # process itself keeps busy (its rasteriser and main thread; the
            # page's renderer is idle): that is left out.
            time.sleep(5)
            with Measure(browser) as cpu:
                time.sleep(seconds)
        finally:
            browser.close()
    return cpu


def prepare_peer(build, peer_asm):
    """js-dos and its emulators from npm, the peer program and a page for them,
    in web-peer/ of the folder `build`. Returns that folder."""
    folder = pathlib.Path(build) / 'web-peer'
    folder.mkdir(parents=True, exist_ok=True)
    if not (folder / 'node_modules' / 'js-dos' / 'dist' / 'js-dos.js').exists():
        print(f'installing {" ".join(PEER_NPM_PACKAGES)} from npm into {folder} ...')
        done = subprocess.run(['npm', 'install', '--no-audit', '--no-fund', '--loglevel=error',
                               '--prefix', str(folder), *PEER_NPM_PACKAGES],
                              capture_output=True, text=True, check=False)
        if done.returncode != 0:
            sys.exit(f'web_cpu.py: npm could not install js-dos: {done.stderr.strip()}')
    done = subprocess.run(['nasm', '-f', 'bin', '-o', str(folder / 'EFFECT.COM'), peer_asm],
                          capture_output=True, text=True, check=False)
    if done.returncode != 0:
        sys.exit(f'web_cpu.py: nasm could not assemble {peer_asm}: {done.stderr.strip()}')
    # DOSBox as one would set it up for a demo of the time: as fast as the
    # host allows, an OPL2, the program started at once and run for good.
    conf = ('[cpu]\ncore=auto\ncycles=max\n[sblaster]\nsbtype=sb16\noplmode=opl2\n'
            '[autoexec]\nmount c .\nc:\nEFFECT.COM 1000000\n')
    with zipfile.ZipFile(folder / 'effect.jsdos', 'w') as bundle:
        bundle.writestr('.jsdos/dosbox.conf', conf)
        bundle.write(folder / 'EFFECT.COM', 'EFFECT.COM')
    (folder / 'index.html').write_text(
        '<!doctype html>\n<html><head><meta charset="utf-8">\n'
        '<link rel="stylesheet" href="node_modules/js-dos/dist/js-dos.css">\n'
        '<script src="node_modules/js-dos/dist/js-dos.js"></script>\n'
        '<style>html, body { margin: 0; height: 100%; background: #000; }'
        ' #dos { width: 100%; height: 100%; }</style>\n'
        '</head><body><div id="dos"></div>\n<script>\n'
        "Dos(document.getElementById('dos'), { url: 'effect.jsdos',"
        " pathPrefix: 'node_modules/emulators/dist/', renderBackend: 'canvas',"
        ' autoStart: true, kiosk: true, noCloud: true });\n'
        '</script></body></html>\n')
    return str(folder)


def peer_effect(chromium, folder, seconds):
    with Served(folder) as url:
        browser = open_browser(chromium, url, (1280, 720))
        try:
            # The emulator shows the peer's 320x200 picture once the program runs.
            look = ("[...document.querySelectorAll('canvas')]"
                    ".some((c) => c.width === 320 && c.height === 200)")
            deadline = time.monotonic() + 120
            while not browser.evaluate(look):
                if time.monotonic() > deadline:
                    sys.exit('web_cpu.py: js-dos showed no 320x200 picture')
                time.sleep(0.25)
            time.sleep(3)  # past DOSBox's start and its first frames
            with Measure(browser) as cpu:
                time.sleep(seconds)
        finally:
            browser.close()
    return cpu


def native_run(native, work):
    trace = os.path.join(work, 'trace')
    env = dict(os.environ, SDL_AUDIODRIVER='dummy', INTRO_SDL_TRACE=trace)
    x_server = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests',
                            'support', 'with_x_server.sh')
    done = subprocess.run([x_server, '-screen 0 1024x768x24 -nolisten tcp', native,
                           '--seed', '1', '--key-at', str(NATIVE_KEY_AT), '--dir', work],
                          env=env, capture_output=True, text=True, check=False)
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


def display_frames_with_news(intervals, rate_hz=60):
    """Of the display's frames over the span of the pictures drawn, how many
    a second had a new picture drawn since the one before."""
    times, at = [], 0.0
    for interval in intervals:
        at += interval
        times.append(at)
    slot_ms = 1000 / rate_hz
    slots = {int(t // slot_ms) for t in times}
    return len(slots) / (times[-1] / 1000)


def report_effect(name, cpu, times, intervals, audio):
    wall_ms = cpu.wall * 1000
    print(f'{name}: {cpu.total:6.1f} % of one core, Web Audio {audio}; '
          f'{times["newPictures"] / cpu.wall:.1f} new pictures drawn a second, '
          f'{display_frames_with_news(intervals):.1f} of 60 display frames a second with one')
    print(f'        in the page\'s main thread: the machine {times["machine"] / wall_ms * 100:.1f} %, '
          f'drawing {times["drawing"] / wall_ms * 100:.1f} %')
    for line in cpu.lines():
        print(line)
    print(f'        between new pictures: {spread(intervals)}')


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--page', default='build/web/site', help='folder of the built page')
    parser.add_argument('--native', default='build/release/entry/intro')
    parser.add_argument('--peer', default=str(CHECKOUT.parent / 'shared' / 'peer' / 'effect.asm'),
                        help="the peer program's source (effect.asm)")
    parser.add_argument('--chromium', default='chromium')
    parser.add_argument('--seconds', type=float, default=15)
    parser.add_argument('--idle-seconds', type=float, default=5)
    parser.add_argument('--key-at', type=float, default=4,
                        help="machine time of the page's key, for its end")
    args = parser.parse_args()
    if not os.path.exists(os.path.join(args.page, 'index.html')):
        sys.exit(f'web_cpu.py: no page in {args.page} (cmake --build --preset web)')
    if not os.access(args.native, os.X_OK):
        sys.exit(f'web_cpu.py: no {args.native} (cmake --build --preset release)')
    if not os.path.exists(args.peer):
        sys.exit(f'web_cpu.py: no peer program at {args.peer} (give --peer)')
    for program in (args.chromium, 'Xvfb', 'npm', 'nasm'):
        if not shutil.which(program):
            sys.exit(f'web_cpu.py: {program} not found')
    peer = prepare_peer(os.path.dirname(os.path.abspath(args.page)), args.peer)

    print(f'headless Chromium, no GPU (software drawing), real clock, {args.seconds:g} s each '
          f'(the resting pages {args.idle_seconds:g} s) ...')
    before = page_idle(args.chromium, args.page, args.idle_seconds, '',
                       lambda s: s.get('prompt') == 'Click to start', 'ask for a click',
                       sound_without_gesture=False)
    effect_720 = page_effect(args.chromium, args.page, args.seconds, (1280, 720))
    effect_1080 = page_effect(args.chromium, args.page, args.seconds, (1920, 1080))
    after = page_idle(args.chromium, args.page, args.idle_seconds, f'?keyAt={args.key_at:g}',
                      lambda s: s.get('prompt') == 'Play again', 'end and offer to play again',
                      sound_without_gesture=True)
    peer_2d = peer_effect(args.chromium, peer, args.seconds)
    print(f'the native window under Xvfb, SDL dummy audio, effect until the key at '
          f'{NATIVE_KEY_AT} s ...')
    with tempfile.TemporaryDirectory(prefix='intro-web-cpu-') as work:
        native_cpu, native_intervals, native_seconds = native_run(args.native, work)

    print()
    report_effect('page, effect, 1280x720', *effect_720)
    report_effect('page, effect, 1920x1080', *effect_1080)
    print(f'js-dos, peer effect, 1280x720, 2D canvas: {peer_2d.total:6.1f} % of one core')
    for line in peer_2d.lines():
        print(line)
    print(f'        the page at 1280x720 takes {effect_720[0].total / peer_2d.total * 100:.0f} % '
          'of that')
    for name, cpu in (('page at "Click to start"', before), ('page after the end', after)):
        print(f'{name}: {cpu.total:6.2f} % of one core')
        for line in cpu.lines():
            print(line)
    print(f'native: {native_cpu:6.2f} % of one core, the intro process, over '
          f'{native_seconds:.1f} s of the effect')
    print(f'        window frames:    {spread(native_intervals)}')
    return 0


if __name__ == '__main__':
    sys.exit(main())
