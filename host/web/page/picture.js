// The picture: the screen in the monitor's 4:3, as large as fits.
import { status } from './status.js';

const canvas = document.getElementById('canvas');
const view = canvas.getContext('2d', { alpha: false });
const frameCanvas = document.createElement('canvas');
let frameContext = null;
const bigCanvas = document.createElement('canvas'), bigContext = bigCanvas.getContext('2d');
let shown = null;

// The picture's place and size are the page's style's, from the first
// paint on (the largest 4:3 its room holds); the canvas takes as many
// device pixels as that covers, and paint() keeps any size sharp.
export function layout() {
  const box = canvas.getBoundingClientRect();
  const ratio = window.devicePixelRatio || 1;
  const width = Math.max(4, Math.round(box.width * ratio));
  const height = Math.max(3, Math.round(width * 3 / 4));
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
  }
  paint();
}

// A turn of the device, the keys shown or hidden, full screen: the room
// changes, the picture follows.
export function followRoom() {
  addEventListener('resize', layout);
  if (window.ResizeObserver) new ResizeObserver(layout).observe(canvas.parentElement);
}

// Pixels are repeated a whole number of times, to at least the picture's
// size, and only that is smoothed down to it (the 200 lines into 240 rows
// a unit): every edge stays sharp and no line shows thicker than another.
function paint() {
  if (!shown) { view.fillStyle = '#000'; view.fillRect(0, 0, canvas.width, canvas.height); return; }
  const w = shown.width, h = shown.height, W = canvas.width, H = canvas.height;
  const fx = Math.ceil(W / w), fy = Math.ceil(H / h);
  view.imageSmoothingEnabled = false;
  if (w * fx === W && h * fy === H) { view.drawImage(frameCanvas, 0, 0, W, H); return; }
  if (bigCanvas.width !== w * fx || bigCanvas.height !== h * fy) {
    bigCanvas.width = w * fx;
    bigCanvas.height = h * fy;
  }
  bigContext.imageSmoothingEnabled = false;
  bigContext.drawImage(frameCanvas, 0, 0, w * fx, h * fy);
  view.imageSmoothingEnabled = true;
  view.imageSmoothingQuality = 'low';
  view.drawImage(bigCanvas, 0, 0, W, H);
}

// The title is printed onto a clear screen and only ever added to; the
// first screen after it begins by clearing it. So a pixel lit in one frame
// and back to the background in the next means the title has gone.
let pastTitle = false;
export const isPastTitle = () => pastTitle;
function erased(before, after) {
  const r = before[0], g = before[1], b = before[2];
  for (let p = 0; p < before.length; p += 4) {
    const lit = before[p] !== r || before[p + 1] !== g || before[p + 2] !== b;
    if (lit && after[p] === r && after[p + 1] === g && after[p + 2] === b) return true;
  }
  return false;
}

// A frame from the module: `rgba` of width x height.
export function draw(rgba, width, height) {
  if (frameCanvas.width !== width || frameCanvas.height !== height) {
    frameCanvas.width = width;
    frameCanvas.height = height;
    frameContext = frameCanvas.getContext('2d', { alpha: false });
  }
  const next = new ImageData(new Uint8ClampedArray(rgba), width, height);
  if (!pastTitle && shown && erased(shown.data, next.data)) pastTitle = status.pastTitle = true;
  shown = next;
  frameContext.putImageData(shown, 0, 0);
  paint();
  status.frame = shown;
  status.frames += 1;
  if (status.firstFrameAt < 0) status.firstFrameAt = performance.now();
}
