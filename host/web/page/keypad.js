// The keys on the screen: each finger down is one key pressed (and
// released, as a key typed is), in the order the fingers touched; holding
// repeats nothing.
import { pressKey } from './keys.js';
import { layout } from './picture.js';

const PALETTE = { 1: '#55ffff', 2: '#ff55ff', 3: '#ffffff' };

// A key's picture, as the program draws the letter's feature, above its label.
function drawPicture(key, picture) {
  const c = document.createElement('canvas'), h = picture.rows.length;
  c.width = picture.width;
  c.height = h;
  const g = c.getContext('2d');
  for (let y = 0; y < h; ++y) {
    for (let x = 0; x < picture.width; ++x) {
      const colour = PALETTE[picture.rows[y][x]];
      if (!colour) continue;
      g.fillStyle = colour;
      g.fillRect(x, y, 1, 1);
    }
  }
  // A pixel of the screen shows 1.2 times as tall as it is wide; a wide
  // picture shrinks to its key.
  c.style.width = 'min(' + (20 * picture.width / (1.2 * h)).toFixed(1) + 'px, 100%)';
  c.style.height = 'auto';
  c.style.aspectRatio = picture.width + ' / ' + (1.2 * h);
  c.setAttribute('aria-hidden', 'true');
  key.insertBefore(c, key.firstChild);
}

// `pictures` by name, as the module gives them; `beforeAny` runs for every
// touch (sound may start only on a person's gesture).
export function setUpKeypad(pictures, beforeAny) {
  const pad = document.getElementById('keypad');
  if (!pad) return;
  for (const key of pad.querySelectorAll('.key')) {
    if (key.dataset.picture && pictures[key.dataset.picture]) drawPicture(key, pictures[key.dataset.picture]);
  }
  pad.addEventListener('pointerdown', (e) => {
    const key = e.target.closest('.key');
    e.preventDefault();  // no focus, no selection, no emulated mouse
    beforeAny();
    if (!key) return;
    key.classList.add('down');
    pressKey({ code: key.dataset.key, key: key.dataset.char, shift: false, ctrl: false, capsLock: false,
               numLock: false });
  });
  const up = (e) => {
    const key = e.target.closest && e.target.closest('.key');
    if (key) key.classList.remove('down');
  };
  pad.addEventListener('pointerup', up);
  pad.addEventListener('pointercancel', up);
  pad.addEventListener('pointerout', up);
  pad.addEventListener('contextmenu', (e) => e.preventDefault());
}

// Shown by themselves where the pointer is a finger; the panel's switch
// shows or hides them anywhere, and is remembered once used.
export function showKeypad(on) {
  document.body.classList.toggle('keys-shown', on);
  const box = document.getElementById('show-keys');
  if (box) box.checked = on;
  layout();
}
