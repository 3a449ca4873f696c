// The keys typed, queued for the module as USB usages with their lock and
// shift states and the character the layout made of them.
import { USAGE } from './usb_usages.js';
import { status } from './status.js';
import { wake } from './waiting.js';

const queue = [];
let keyCharacter = 0;

// The next key as the module packs it: the usage in the low 16 bits, then
// Shift, Ctrl, Caps Lock and Num Lock; -1 when none waits.
export function nextKey() {
  if (!queue.length) return -1;
  const key = queue.shift();
  keyCharacter = key.character;
  return key.packed;
}
// The character of the key nextKey() gave last (0 for none).
export const lastKeyCharacter = () => keyCharacter;
export const keyWaiting = () => queue.length > 0;

// A key pressed, by the keyboard or by a finger on the page's keys: its
// KeyboardEvent code (its place), its KeyboardEvent key (what the layout
// made of it: a character, or a name such as 'Enter' or 'Dead'), and the
// modifiers held. A key that types a character is taken by that character,
// as the keyboard is labelled. Both ways in come through here, so a tap is
// exactly a key. False for a key the machine has no use for.
export function pressKey(k) {
  const usage = USAGE[k.code];
  if (usage === undefined) return false;
  let character = 0;
  if (typeof k.key === 'string' && k.key.length > 0) {
    const point = k.key.codePointAt(0);
    if (String.fromCodePoint(point).length === k.key.length) character = point;  // one character, not a name
  }
  queue.push({ packed: usage | (k.shift ? 1 << 16 : 0) | (k.ctrl ? 1 << 17 : 0) |
                       (k.capsLock ? 1 << 18 : 0) | (k.numLock ? 1 << 19 : 0),
               character });
  status.lastKeyAt = performance.now();
  status.keysPressed += 1;
  wake(1);
  return true;
}

// Under the child lock (child_lock.js) every key is the page's: none goes
// on to the browser, and those without Ctrl, Alt or the system key go to
// the machine as ever. The rules below for the browser's keys and the
// panel's ask this first.
let everyKeyKept = false;
export function keepEveryKey(on) { everyKeyKept = on; }

const typed = (e) => ({ code: e.code, key: e.key, shift: e.shiftKey, ctrl: e.ctrlKey,
                        capsLock: e.getModifierState('CapsLock'), numLock: e.getModifierState('NumLock') });

// Which keys are the browser's and the desktop's, outside the child lock:
// every key with Alt or the system key, every key with Ctrl but the two the
// program reads (Ctrl+M is Enter, Ctrl+[ is Esc), and the function keys,
// which it does not read: zoom, reload, the address bar, find stay the
// browser's.
function isBrowsers(e) {
  if (e.altKey || e.metaKey) return true;
  if (e.ctrlKey) return e.code !== 'KeyM' && e.code !== 'BracketLeft';
  return /^F\d+$/.test(e.code);
}

// The keyboard's keys, except those that belong to the browser, the desktop
// or the panel. `beforeAny` runs first for every key (sound may start only
// on a person's gesture).
export function listenToKeyboard(panel, beforeAny) {
  addEventListener('keydown', (e) => {
    beforeAny();
    if (everyKeyKept) {
      e.preventDefault();
      if (!e.ctrlKey && !e.altKey && !e.metaKey) pressKey(typed(e));
      return;
    }
    if (isBrowsers(e)) return;
    // Tab moves through the panel's controls, and a control reached so takes
    // its keys; Esc there, or using it, gives the keys back to the machine.
    if (e.code === 'Tab') return;
    if (panel && e.target !== document.body && panel.contains(e.target)) {
      if (e.code === 'Escape') { e.target.blur(); e.preventDefault(); }
      return;
    }
    if (pressKey(typed(e))) e.preventDefault();
  });
}
