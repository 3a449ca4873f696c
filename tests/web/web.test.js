// The web front end in headless Chromium: the page loads cleanly, shows the
// title, answers keys, builds a face whose picture is the headless runner's
// to the pixel, and hands the expressions' sound to WebAudio.
//
//   BOBBLEKIN_URL=http://127.0.0.1:PORT/ BOBBLEKIN_BIN=build/bobblekin node --test web.test.js
// CHROMIUM names the browser (else the chromium on PATH).
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { chromium } = require('playwright-core');
const { PNG } = require('pngjs');

const URL_BASE = process.env.BOBBLEKIN_URL || 'http://127.0.0.1:8000/';
const BIN = process.env.BOBBLEKIN_BIN || path.join(__dirname, '..', '..', 'build', 'bobblekin');
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'bobblekin-web-'));

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    const candidate = path.join(dir, 'chromium');
    if (fs.existsSync(candidate)) return candidate;
  }
  throw new Error('no chromium on PATH (apt-get install chromium)');
}

// The headless runner's picture after a script: 320 x 200, RGBA.
function reference(name, lines, machineArgs = []) {
  const script = path.join(tmp, name + '.txt'), shot = path.join(tmp, name + '.png');
  fs.writeFileSync(script, lines.concat(['screenshot ' + shot, '']).join('\n'));
  execFileSync(BIN, ['--headless', '--script', script, ...machineArgs], { stdio: 'inherit' });
  const png = PNG.sync.read(fs.readFileSync(shot));
  return { width: png.width, height: png.height, data: png.data };
}

// The screen as the page last drew it, before any scaling: RGBA.
async function pageFrame(page) {
  const b64 = await page.evaluate(() => {
    const f = window.bobblekin.frame;
    if (!f) return null;
    let s = '';
    for (let i = 0; i < f.data.length; i += 0x8000) s += String.fromCharCode.apply(null, f.data.subarray(i, i + 0x8000));
    return JSON.stringify({ width: f.width, height: f.height, data: btoa(s) });
  });
  if (!b64) return null;
  const f = JSON.parse(b64);
  return { width: f.width, height: f.height, data: Buffer.from(f.data, 'base64') };
}

function differingPixels(a, b) {
  if (!a || a.width !== b.width || a.height !== b.height) return Infinity;
  let differ = 0;
  for (let i = 0; i < a.width * a.height * 4; i += 4)
    if (a.data[i] !== b.data[i] || a.data[i + 1] !== b.data[i + 1] || a.data[i + 2] !== b.data[i + 2]) ++differ;
  return differ;
}

// Waits (up to `ms`) for the page's frame to be the reference exactly.
async function expectFrame(page, want, what, ms = 5000) {
  const until = Date.now() + ms;
  let differ = Infinity, frame = null;
  while (Date.now() < until) {
    frame = await pageFrame(page);
    differ = differingPixels(frame, want);
    if (differ === 0) return;
    await page.waitForTimeout(100);
  }
  if (frame) {
    const png = new PNG({ width: frame.width, height: frame.height });
    frame.data.copy(png.data);
    fs.writeFileSync(path.join(os.tmpdir(), 'web_test_' + what + '.png'), PNG.sync.write(png));
  }
  assert.fail(`${what}: the page's ${frame ? frame.width + 'x' + frame.height : 'missing'} frame differs from the ` +
              `headless runner's 320x200 picture in ${differ} pixels (kept as ${os.tmpdir()}/web_test_${what}.png)`);
}

// Records every block of samples the page hands to its audio worklet, with the
// moment it was handed over: what reaches WebAudio, as the page sends it.
function recordHandedSamples() {
  window.__handed = [];
  const post = MessagePort.prototype.postMessage;
  MessagePort.prototype.postMessage = function (message, ...rest) {
    if (message instanceof Int16Array) window.__handed.push({ at: performance.now(), samples: Array.from(message) });
    return post.call(this, message, ...rest);
  };
}

// Amplitude of `hz` in samples[start, start + length), as the window test measures it.
function amplitude(samples, start, length, hz) {
  const k = 2 * Math.cos(2 * Math.PI * hz / 48000);
  let s1 = 0, s2 = 0;
  for (let i = start; i < start + length; ++i) { const s = samples[i] + k * s1 - s2; s2 = s1; s1 = s; }
  return Math.sqrt(Math.max(s1 * s1 + s2 * s2 - k * s1 * s2, 0)) / length;
}

let browser;
const problems = [];

async function openPage(query) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  page.on('pageerror', (e) => problems.push('page error: ' + e.message));
  page.on('console', (m) => { if (m.type() === 'error') problems.push('console error: ' + m.text()); });
  page.on('requestfailed', (r) => problems.push('request failed: ' + r.url()));
  await page.addInitScript(recordHandedSamples);
  await page.goto(URL_BASE + query);
  return page;
}

async function press(page, key, pause = 250) {
  await page.keyboard.press(key);
  await page.waitForTimeout(pause);
}

test.before(async () => {
  browser = await chromium.launch({
    executablePath: chromiumPath(),
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
});
test.after(async () => {
  if (browser) await browser.close();
  fs.rmSync(tmp, { recursive: true, force: true });
});

test('the PC: title, keys, a face to the pixel, and the wink heard', async (t) => {
  const title = reference('title', ['wait 1s']);
  const face = reference('face', fs.readFileSync(path.join(__dirname, '..', '..', 'examples', 'build_a_face.txt'), 'utf8')
    .split('\n').filter((l) => !l.startsWith('screenshot')));
  const page = await openPage('?phase=0');
  assert.strictEqual(await page.title(), 'bobblekin');
  await page.waitForFunction(() => window.bobblekin && window.bobblekin.frames > 0, null, { timeout: 5000 });
  const firstFrame = await page.evaluate(() => window.bobblekin.firstFrameAt);
  t.diagnostic(`first frame ${firstFrame.toFixed(0)} ms after the request`);
  await expectFrame(page, title, 'title');
  assert.match(await page.textContent('#keys'), /Build, Program, Game/);
  assert.ok(await page.isVisible('#hint'), 'the hint about sound shows until sound starts');

  // The keys of examples/build_a_face.txt, typed with pauses as a child would.
  await press(page, 'Space', 500);
  assert.strictEqual(await page.evaluate(() => window.bobblekin.audio), 'running', 'the first key starts the sound');
  assert.ok(!(await page.isVisible('#hint')), 'the hint goes once sound runs');
  for (const key of ['y', 'n']) await press(page, key);
  await page.waitForTimeout(200);
  for (const key of ['Enter', 'Space', 'Space', 'Enter', 'Enter', 'Space', 'Enter', 'Enter', 'Escape', 'Space',
                     'Enter', 'Enter', 'Enter', 'Enter', 'Space', 'Space', 'Enter'])
    await press(page, key);
  await expectFrame(page, face, 'face');

  // Program mode: W alone acts the wink at once, its C7 over the title tune.
  await press(page, '2', 500);
  const before = await page.evaluate(() => window.__handed.reduce((n, b) => n + b.samples.length, 0));
  const loudBefore = await page.evaluate(() => window.bobblekin.nonSilentSamples);
  await press(page, 'w', 1500);
  const handed = await page.evaluate(() => window.__handed);
  const keyAt = await page.evaluate(() => window.bobblekin.lastKeyAt);
  const samples = [].concat(...handed.map((b) => b.samples));
  // The speaker has one voice: the tune's notes are square waves, whose third
  // harmonic can sit at C7 too, but then under a fundamental three times as
  // strong a twelfth below; the wink's C7 has none.
  const step = 480;
  const winkAt = (i) => {
    const c7 = amplitude(samples, i, step, 2093.3);
    return c7 > 1500 && c7 > 2 * amplitude(samples, i, step, 2093.3 / 3) ? c7 : 0;
  };
  let tuneAlone = 0, wink = 0, winkStart = -1;
  for (let i = Math.max(0, before - 3 * 48000); i + step <= before; i += step / 4) tuneAlone = Math.max(tuneAlone, winkAt(i));
  for (let i = before; i + step <= samples.length; i += step / 4) {
    const a = winkAt(i);
    wink = Math.max(wink, a);
    if (winkStart < 0 && a > 0) winkStart = i;
  }
  t.diagnostic(`C7 alone: ${wink.toFixed(0)} after W, ${tuneAlone.toFixed(0)} in the 3 s before`);
  assert.strictEqual(tuneAlone, 0, 'the tune alone sounded like the wink');
  assert.ok(wink > 0, "the wink's tone is not in the samples handed to WebAudio");
  const loudAfter = await page.evaluate(() => window.bobblekin.nonSilentSamples);
  assert.ok(loudAfter - loudBefore > 24000, `the worklet played only ${loudAfter - loudBefore} non-silent samples`);

  // When the block holding the tone's start was handed over, and how much
  // waited ahead of it then: the delay from the key to the speakers.
  let seen = 0, handedAt = 0;
  for (const b of handed) {
    if (seen + b.samples.length > winkStart) { handedAt = b.at; break; }
    seen += b.samples.length;
  }
  const lat = await page.evaluate(() => ({ base: window.bobblekin.baseLatency, out: window.bobblekin.outputLatency }));
  t.diagnostic(`key to sound: handed over ${(handedAt - keyAt).toFixed(1)} ms after the key; ` +
               `the browser's output adds ${(lat.base * 1000).toFixed(1)} ms (base), ${(lat.out * 1000).toFixed(1)} ms (device)`);

  // The sound switch: muted, nothing more is handed over.
  await page.click('#sound');
  await page.waitForTimeout(300);
  const mutedFrom = await page.evaluate(() => window.__handed.length);
  await press(page, 'w', 800);
  assert.strictEqual(await page.evaluate(() => window.__handed.length), mutedFrom, 'sound went on while muted');
  await page.close();
  assert.deepStrictEqual(problems, []);
});

// A key as the browser reports it on another layout: its place and what the
// layout made of it.
async function keydown(page, code, key, pause = 500) {
  await page.evaluate(([code, key]) => document.body.dispatchEvent(
    new KeyboardEvent('keydown', { code, key, bubbles: true, cancelable: true })), [code, key]);
  await page.waitForTimeout(pause);
}

test('keys as the keyboard is labelled: Y on a German keyboard, W on a French one', async () => {
  const page = await openPage('?phase=0');
  await page.waitForFunction(() => window.bobblekin && window.bobblekin.frames > 0, null, { timeout: 5000 });
  await press(page, 'Space', 500);
  // The German Y stands where the US Z does: it answers Yes.
  await keydown(page, 'KeyZ', 'y');
  await expectFrame(page, reference('german-y', ['wait 1s', 'key space', 'wait 500ms', 'key y', 'wait 500ms']),
                    'german-y');
  // The French W stands there too: in Program mode, writing, it writes W.
  await press(page, 'n');
  await press(page, '2', 500);
  await press(page, 'Space', 500);
  await keydown(page, 'KeyZ', 'w');
  await expectFrame(page, reference('french-w', ['wait 1s', 'key space', 'wait 500ms', 'key y', 'key n', 'wait 250ms',
                                                 'key 2', 'wait 500ms', 'key space', 'wait 500ms', 'key w', 'wait 500ms']),
                    'french-w');
  await page.close();
  assert.deepStrictEqual(problems, []);
});

test('the PCjr, chosen by the address', async () => {
  const title = reference('title-pcjr', ['wait 1s'], ['--machine', 'pcjr']);
  const page = await openPage('?machine=pcjr&phase=0');
  await expectFrame(page, title, 'title-pcjr');
  assert.strictEqual(await page.inputValue('#machine'), 'pcjr');
  await page.close();
  assert.deepStrictEqual(problems, []);
});
