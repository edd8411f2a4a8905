// SPDX-License-Identifier: GPL-2.0-or-later
'use strict';
// Keeps the page's files so that it starts with no network. Every file the
// page is made of is fetched when the worker is installed, into a cache of
// that build's own; the build fills in the files and a cache name made of
// their contents, so a rebuild that changes any of them is a new worker,
// which fetches the new files, takes over and removes the old cache. While
// the server answers, the page comes from it (asked whether it changed,
// which costs a few headers), so a rebuild shows at the next load; with no
// answer the cache serves the whole build it was filled with.

const kCacheName = 'intro-page-@SITE_HASH@';
const kPageFiles = ['@SITE_FILES@'];
const kCachePrefix = 'intro-page-';

self.addEventListener('install', (event) => {
  // Asked of the server again, never taken from the browser's own cache: it
  // may hold the build before.
  const requests = kPageFiles.map((name) => new Request(name, { cache: 'no-cache' }));
  event.waitUntil(
    caches
      .open(kCacheName)
      .then((cache) => cache.addAll(requests))
      .then(() => self.skipWaiting()),
  );
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((names) =>
        Promise.all(
          names
            .filter((name) => name.startsWith(kCachePrefix) && name !== kCacheName)
            .map((name) => caches.delete(name)),
        ),
      )
      .then(() => self.clients.claim()),
  );
});

// The page file a request names, or null: the folder itself is index.html,
// and an address's query is the page's options, not another file.
function pageFileOf(request) {
  const url = new URL(request.url);
  const scope = new URL(self.registration.scope);
  if (request.method !== 'GET' || url.origin !== scope.origin) return null;
  if (!url.pathname.startsWith(scope.pathname)) return null;
  const name = url.pathname.slice(scope.pathname.length) || 'index.html';
  return kPageFiles.includes(name) ? name : null;
}

self.addEventListener('fetch', (event) => {
  const name = pageFileOf(event.request);
  if (name === null) return;
  event.respondWith(
    fetch(event.request).catch((offline) =>
      caches
        .open(kCacheName)
        .then((cache) => cache.match(name))
        .then((kept) => kept || Promise.reject(offline)),
    ),
  );
});
