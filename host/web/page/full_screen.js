// Full screen, and the keys in it. Where the browser offers Keyboard Lock
// (navigator.keyboard.lock, Chromium's), Esc in full screen goes to the
// program, and holding it still leaves full screen, as the browser says;
// under the child lock every key does (the browser's own combinations
// too). Where it is not offered, the page says as full screen starts that
// Esc leaves it, and that the Esc key on the screen gives another colour.
import { say } from './says.js';
import { status } from './status.js';

export const keyboardLockOffered = () => !!(navigator.keyboard && navigator.keyboard.lock);
let everyKey = false;

function holdKeys() {
  if (!keyboardLockOffered() || !document.fullscreenElement) return;
  // All keys, or Esc alone; the browser lets them go as full screen ends.
  navigator.keyboard.lock(everyKey ? [] : ['Escape'])
    .then(() => { status.keyboardLock = everyKey ? 'every key' : 'Escape'; })
    .catch(() => { status.keyboardLock = 'refused'; });
}

// Full screen asked for (on a person's gesture, or it is refused): resolves
// whether the page is full screen.
export function enterFullScreen() {
  if (document.fullscreenElement) return Promise.resolve(true);
  if (!document.fullscreenEnabled) return Promise.resolve(false);
  return document.documentElement.requestFullscreen().then(() => true, () => false);
}
export function leaveFullScreen() {
  if (document.fullscreenElement) document.exitFullscreen().catch(() => { /* already left */ });
}

// The child lock holds every key in full screen, or only Esc again.
export function holdEveryKey(on) {
  everyKey = on;
  holdKeys();
}

document.addEventListener('fullscreenchange', () => {
  if (!document.fullscreenElement) { status.keyboardLock = 'none'; return; }
  holdKeys();
  if (!keyboardLockOffered() && !everyKey)
    say('Esc leaves full screen in this browser; the Esc key on the screen gives another colour', 5000);
});
