// SPDX-License-Identifier: GPL-2.0-or-later
'use strict';
// The page as a site: served, it installs its service worker (which keeps
// the page for starting with no network); opened as a file, where a browser
// lets no page fetch its own WebAssembly, it says how to serve it instead of
// waiting for a program that cannot come.

if (location.protocol === 'file:') {
  const notice = document.createElement('p');
  notice.id = 'served-only';
  notice.textContent =
    'This page cannot run from a file: a browser lets a page load its program only from a ' +
    'web server. In the intro\'s folder, run "sh intro.sh web" and open ' +
    'http://127.0.0.1:8080/ (or put this folder on any web server).';
  Object.assign(notice.style, {
    position: 'fixed', inset: '0 0 1.6em 0', margin: '0', padding: '2em', display: 'flex',
    alignItems: 'center', justifyContent: 'center', textAlign: 'center',
    background: '#000', color: '#fff', fontSize: '18px', lineHeight: '1.5',
  });
  document.body.append(notice);
  document.getElementById('status').textContent = 'Opened as a file: it must be served.';
  // The program is not fetched at all, so nothing waits on it.
  Module.instantiateWasm = () => ({});
} else if ('serviceWorker' in navigator) {
  // Once the program has arrived, so that the worker's fetches never share
  // a slow link with the first start. The browser looks for a new worker by
  // itself when the page is loaded again.
  const programArrived = () =>
    performance.getEntriesByType('resource').some((entry) => entry.name.endsWith('/intro.wasm'));
  const register = () => {
    navigator.serviceWorker.register('service-worker.js').catch((error) => {
      console.warn(`The page will not start offline: ${error}`);
    });
  };
  if (programArrived()) {
    register();
  } else {
    new PerformanceObserver((entries, observer) => {
      if (!programArrived()) return;
      observer.disconnect();
      register();
    }).observe({ type: 'resource' });
  }
}
