// The page's child lock, for a child left alone at the keyboard: the page
// full screen, every key the page's (with Keyboard Lock, Esc and the
// browser's own combinations too), the panel out of reach, and a question
// before the page is left or reloaded. A grown-up leaves it by holding
// Ctrl, Alt and Q together, and nothing else, for HOLD_KEYS_MS, or a finger
// on the picture's top-left corner for HOLD_CORNER_MS; a countdown is said
// over the picture meanwhile, and letting go early does nothing.
import { keepEveryKey } from './keys.js';
import { enterFullScreen, leaveFullScreen, holdEveryKey } from './full_screen.js';
import { say } from './says.js';
import { status } from './status.js';

export const HOLD_KEYS_MS = 2000, HOLD_CORNER_MS = 3000;
// The corner: this share of the picture's width and height, never less
// than a fingertip.
const CORNER_SHARE = 0.12, CORNER_LEAST_PX = 48;

let locked = false, fullBefore = false;
let holdTimer = 0;
const listeners = [];

export const isLocked = () => locked;
// Told when the lock goes on or off (the panel's switch).
export function onLockChange(listener) { listeners.push(listener); }

function askBeforeLeaving(e) {
  e.preventDefault();
  e.returnValue = '';  // the browser asks in words of its own
}

// Full screen wants a person's gesture: asked at once, and at every key or
// touch after while the page is not (the browser's held Esc left it).
function keepFullScreen() {
  if (locked && !document.fullscreenElement) enterFullScreen();
}

export function lock() {
  if (locked) return;
  locked = status.childLock = true;
  fullBefore = !!document.fullscreenElement;
  keepEveryKey(true);
  holdEveryKey(true);
  document.body.classList.add('child-locked');
  const active = document.activeElement;
  if (active && active !== document.body && active.blur) active.blur();
  addEventListener('beforeunload', askBeforeLeaving);
  keepFullScreen();
  say('Child lock on', 3000);
  for (const listener of listeners) listener(true);
}

function unlock() {
  stopHold();
  locked = status.childLock = false;
  keepEveryKey(false);
  holdEveryKey(false);
  document.body.classList.remove('child-locked');
  removeEventListener('beforeunload', askBeforeLeaving);
  if (!fullBefore) leaveFullScreen();
  say('Child lock off', 3000);
  for (const listener of listeners) listener(false);
}

// A hold under way counts down each tenth of a second, and opens the lock
// at its end.
function startHold(ms) {
  if (holdTimer) return;
  const end = performance.now() + ms;
  const tick = () => {
    const left = end - performance.now();
    if (left <= 0) { unlock(); return; }
    say('Keep holding: unlocked in ' + (Math.ceil(left / 100) / 10).toFixed(1) + ' s');
    holdTimer = setTimeout(tick, Math.min(100, left));
  };
  tick();
}
function stopHold() {
  if (!holdTimer) return;
  clearTimeout(holdTimer);
  holdTimer = 0;
  say('');
}

// Ctrl, Alt and Q (as the keyboard is labelled), by their places as held.
const held = new Set();
let qAt = null;
function keysHeld() {
  let ctrl = false, alt = false, other = false;
  for (const code of held) {
    if (code === 'ControlLeft' || code === 'ControlRight') ctrl = true;
    else if (code === 'AltLeft' || code === 'AltRight') alt = true;
    else if (code !== qAt) other = true;
  }
  return ctrl && alt && qAt !== null && !other;
}
function lookAtKeys() {
  if (!locked || corner.id !== null) return;
  if (keysHeld()) startHold(HOLD_KEYS_MS);
  else stopHold();
}

// The finger on the corner, by its pointer.
const corner = { id: null };
function inCorner(e) {
  const canvas = document.getElementById('canvas');
  if (!canvas) return false;
  const r = canvas.getBoundingClientRect();
  const w = Math.max(CORNER_LEAST_PX, r.width * CORNER_SHARE), h = Math.max(CORNER_LEAST_PX, r.height * CORNER_SHARE);
  return e.clientX >= r.left && e.clientX < r.left + w && e.clientY >= r.top && e.clientY < r.top + h;
}
function letGoOfCorner(e) {
  if (e.pointerId !== corner.id) return;
  corner.id = null;
  stopHold();
}

export function setUpChildLock(params) {
  addEventListener('keydown', (e) => {
    keepFullScreen();
    if (e.repeat) return;
    held.add(e.code);
    if (typeof e.key === 'string' && e.key.toLowerCase() === 'q') qAt = e.code;
    lookAtKeys();
  }, true);
  addEventListener('keyup', (e) => {
    held.delete(e.code);
    if (e.code === qAt) qAt = null;
    lookAtKeys();
  }, true);
  addEventListener('blur', () => { held.clear(); qAt = null; lookAtKeys(); });
  addEventListener('pointerdown', (e) => {
    if (!locked || corner.id !== null || !inCorner(e)) return;
    corner.id = e.pointerId;
    stopHold();  // the corner's hold from now on, whatever the keys were doing
    startHold(HOLD_CORNER_MS);
  }, true);
  addEventListener('pointermove', (e) => { if (e.pointerId === corner.id && !inCorner(e)) letGoOfCorner(e); }, true);
  addEventListener('pointerup', (e) => { letGoOfCorner(e); keepFullScreen(); }, true);
  addEventListener('pointercancel', letGoOfCorner, true);
  if (params.get('lock') === '1') lock();
}
