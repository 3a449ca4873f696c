// What the page's tests share, whatever browser drives the page: the headless
// runner's pictures to compare the page's frames with, and the page's files
// served from a folder by the test itself (so that a test can take the
// network away, or put a new build in place).
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const http = require('node:http');
const { execFileSync } = require('node:child_process');
const { PNG } = require('pngjs');

const BIN = process.env.BOBBLEKIN_BIN || path.join(__dirname, '..', '..', 'build', 'bobblekin');
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'bobblekin-web-'));
process.on('exit', () => fs.rmSync(tmp, { recursive: true, force: true }));

// The headless runner's picture after a script: 320 x 200, RGBA.
function reference(name, lines, machineArgs = []) {
  const script = path.join(tmp, name + '.txt'), shot = path.join(tmp, name + '.png');
  fs.writeFileSync(script, lines.concat(['screenshot ' + shot, '']).join('\n'));
  execFileSync(BIN, ['--headless', '--script', script, ...machineArgs], { stdio: 'inherit' });
  const png = PNG.sync.read(fs.readFileSync(shot));
  return { width: png.width, height: png.height, data: png.data };
}

// The keys of examples/build_a_face.txt, as a child types them after the
// title: the face that example builds.
const FACE_KEYS = ['Space', 'y', 'n', 'Enter', 'Space', 'Space', 'Enter', 'Enter', 'Space', 'Enter', 'Enter', 'Escape',
                   'Space', 'Enter', 'Enter', 'Enter', 'Enter', 'Space', 'Space', 'Enter'];
function faceReference() {
  return reference('face', fs.readFileSync(path.join(__dirname, '..', '..', 'examples', 'build_a_face.txt'), 'utf8')
    .split('\n').filter((l) => !l.startsWith('screenshot')));
}

// Run in the page: the screen as it last drew it, before any scaling, as
// base64 RGBA in JSON (or null before the first frame).
function frameInPage() {
  const f = window.bobblekin && window.bobblekin.frame;
  if (!f) return null;
  let s = '';
  for (let i = 0; i < f.data.length; i += 0x8000) s += String.fromCharCode.apply(null, f.data.subarray(i, i + 0x8000));
  return JSON.stringify({ width: f.width, height: f.height, data: btoa(s) });
}

// Run in the page: its layout shift so far, as the browser adds it up.
function layoutShiftInPage() {
  return new Promise((resolve) => {
    let sum = 0;
    new PerformanceObserver((list) => { for (const e of list.getEntries()) if (!e.hadRecentInput) sum += e.value; })
      .observe({ type: 'layout-shift', buffered: true });
    setTimeout(() => resolve(sum), 100);
  });
}

function decodeFrame(json) {
  if (!json) return null;
  const f = JSON.parse(json);
  return { width: f.width, height: f.height, data: Buffer.from(f.data, 'base64') };
}

function differingPixels(a, b) {
  if (!a || a.width !== b.width || a.height !== b.height) return Infinity;
  let differ = 0;
  for (let i = 0; i < a.width * a.height * 4; i += 4)
    if (a.data[i] !== b.data[i] || a.data[i + 1] !== b.data[i + 1] || a.data[i + 2] !== b.data[i + 2]) ++differ;
  return differ;
}

// Waits (up to `ms`) until `grab()` gives the reference exactly; else fails,
// keeping the last frame as a PNG to look at.
async function expectFrame(grab, want, what, ms = 5000) {
  const until = Date.now() + ms;
  let differ = Infinity, frame = null;
  while (Date.now() < until) {
    frame = await grab();
    differ = differingPixels(frame, want);
    if (differ === 0) return;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  const kept = path.join(os.tmpdir(), 'web_test_' + what + '.png');
  if (frame) {
    const png = new PNG({ width: frame.width, height: frame.height });
    frame.data.copy(png.data);
    fs.writeFileSync(kept, PNG.sync.write(png));
  }
  throw new Error(`${what}: the page's ${frame ? frame.width + 'x' + frame.height : 'missing'} frame differs from the ` +
                  `headless runner's 320x200 picture in ${differ} pixels (kept as ${kept})`);
}

// The page's files from `folder`, on a free localhost port; close() ends
// every connection at once, as a network gone would.
function serveFolder(folder) {
  const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                  '.webmanifest': 'application/manifest+json', '.png': 'image/png' };
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname).replace(/^\/$/, '/index.html');
    const file = path.join(folder, path.basename(name));
    if (!fs.existsSync(file)) { response.writeHead(404); response.end(); return; }
    response.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    response.end(fs.readFileSync(file));
  });
  const sockets = new Set();
  server.on('connection', (s) => { sockets.add(s); s.on('close', () => sockets.delete(s)); });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    url: `http://127.0.0.1:${server.address().port}/`,
    close: () => new Promise((done) => { server.close(done); for (const s of sockets) s.destroy(); }),
  })));
}

// Forgets the session kept and loads the page again, at the title. (In
// one task, so that the page cannot keep it again between; the old page is
// marked, so that only a new one at the title will do.)
async function startAfresh(page, settings = {}) {
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  await page.evaluate((kept) => {
    window.bobblekinBeforeReload = true;
    localStorage.removeItem('bobblekin.session');
    for (const [name, value] of Object.entries(kept)) localStorage.setItem('bobblekin.' + name, value);
    setTimeout(() => location.reload(), 0);
  }, settings);
  await sleep(1000);
  const fresh = () => !window.bobblekinBeforeReload && window.bobblekin && window.bobblekin.frames > 0 &&
                      !window.bobblekin.pastTitle;
  for (const until = Date.now() + 10000; !(await page.evaluate(fresh).catch(() => false));) {
    if (Date.now() > until) throw new Error('the page did not start again at the title');
    await sleep(100);
  }
}

// The engines' sound path, the same in each (`page` as engine_drivers.js
// opens it), from the title afresh (a page the browser kept a session for
// would go on from it): Choices, then Program mode, where W is typed eight
// times, a second and a half apart, over the title tune, each W cutting
// the sound made ahead. Then the worklet's own counts: the quanta it ran
// dry since sound started (`dry`) and over the Ws (`dryOverWs`), the cuts
// that came after it had played past them and what the least of them
// still had to play (ms; below 0, late), and a message's round trip to it
// as sound began.
async function cutsPath(page) {
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  await startAfresh(page);
  await sleep(1500);
  for (const key of ['Space', 'y', 'n', '2']) { await page.press(key); await sleep(700); }
  const dryBefore = await page.evaluate(() => window.bobblekin.dryBlocks);
  for (let n = 0; n < 8; ++n) { await page.press('w'); await sleep(1500); }
  return page.evaluate((before) => {
    const s = window.bobblekin;
    return { dry: s.dryBlocks, dryOverWs: s.dryBlocks - before, cuts: s.cuts, late: s.lateCuts,
             least: Math.min(...s.cutMargins), rtt: s.roundTripMs, base: s.baseLatency };
  }, dryBefore);
}

module.exports = { tmp, reference, FACE_KEYS, faceReference, frameInPage, layoutShiftInPage, decodeFrame, differingPixels,
                   expectFrame, serveFolder, startAfresh, cutsPath };
