// Keeps every file of the page, so that once visited it starts with no
// network exactly as with one. The files are kept under a name made from
// their contents (the build writes it below): a new build is a new name, its
// files are all fetched into a cache of their own before it takes over, and
// only then is the old one let go, so a visit never sees half of each.
'use strict';
const CONTENT_KEY = '@CONTENT_KEY@';
const CACHE = 'bobblekin-' + CONTENT_KEY;
// Every file of the page (scripts/build-web.sh stops when one is missing here).
const FILES = ['./', 'index.html', 'start.js', 'status.js', 'settings.js', 'waiting.js', 'usb_usages.js', 'keys.js',
               'sound.js', 'speaker_worklet.js', 'picture.js', 'keypad.js', 'panel.js', 'says.js', 'full_screen.js',
               'child_lock.js', 'kept.js', 'bobblekin.js', 'bobblekin.wasm', 'manifest.webmanifest', 'icon-192.png',
               'icon-512.png', 'icon-maskable-192.png', 'icon-maskable-512.png'];

self.addEventListener('install', (event) => {
  // Past the browser's own cache: the files of this build, not older ones.
  event.waitUntil(caches.open(CACHE)
    .then((cache) => cache.addAll(FILES.map((f) => new Request(f, { cache: 'reload' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('bobblekin-') && n !== CACHE)
                                      .map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// Kept files from this build's cache alone; the address's choices
// (?machine=, ?phase=) are the same page.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(request, { ignoreSearch: true }))
    .then((kept) => kept || fetch(request)));
});
