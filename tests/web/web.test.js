// The web front end in headless Chromium: the page loads cleanly, shows the
// title, answers keys and taps, builds a face whose picture is the headless
// runner's to the pixel, and hands the expressions' sound to WebAudio; on a
// phone and a tablet with touch alone, and on a laptop; with its panel, its
// manifest, and its worker starting it offline and taking a new build whole.
//
//   BOBBLEKIN_URL=http://127.0.0.1:PORT/ BOBBLEKIN_BIN=build/bobblekin \
//   BOBBLEKIN_SITE=build-web/site node --test web.test.js
// (without BOBBLEKIN_SITE, the tests of a new build and of the page's size
// are skipped)
// CHROMIUM names the browser (else the chromium on PATH).
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { PNG } = require('pngjs');
const checks = require('./page_checks.js');
const { reference, differingPixels } = checks;

const URL_BASE = process.env.BOBBLEKIN_URL || 'http://127.0.0.1:8000/';
const { tmp } = checks;

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    const candidate = path.join(dir, 'chromium');
    if (fs.existsSync(candidate)) return candidate;
  }
  throw new Error('no chromium on PATH (apt-get install chromium)');
}

// The screen as the page last drew it, before any scaling: RGBA.
async function pageFrame(page) {
  return checks.decodeFrame(await page.evaluate(checks.frameInPage));
}

// Waits (up to `ms`) for the page's frame to be the reference exactly.
function expectFrame(page, want, what, ms = 5000) {
  return checks.expectFrame(() => pageFrame(page), want, what, ms);
}

// Records every block of samples the page hands to its audio worklet, with the
// moment it was handed over and the count of its first sample: what reaches
// WebAudio, as the page sends it. __played() puts them together as the
// worklet plays them: a block takes the place of what was handed before from
// its first sample on (what a key's cut dropped).
function recordHandedSamples() {
  window.__handed = [];
  const post = MessagePort.prototype.postMessage;
  MessagePort.prototype.postMessage = function (message, ...rest) {
    if (message && message.samples instanceof Int16Array) {
      window.__handed.push({ at: performance.now(), index: message.at, samples: Array.from(message.samples),
                             ahead: message.ask > 0 });
    } else if (message && message.cut !== undefined) {
      window.__handed.push({ at: performance.now(), cut: message.cut });
    }
    return post.call(this, message, ...rest);
  };
  window.__played = () => {
    const handed = window.__handed.filter((b) => b.samples);
    if (!handed.length) return { first: 0, samples: [] };
    const first = handed[0].index;
    const samples = [];
    for (const b of handed) {
      const at = b.index - first;
      while (samples.length < at) samples.push(0);  // skipped while the output rested
      for (let i = 0; i < b.samples.length; ++i) samples[at + i] = b.samples[i];
    }
    return { first, samples };
  };
}

// Amplitude of `hz` in samples[start, start + length), as the window test measures it.
function amplitude(samples, start, length, hz) {
  const k = 2 * Math.cos(2 * Math.PI * hz / 48000);
  let s1 = 0, s2 = 0;
  for (let i = start; i < start + length; ++i) { const s = samples[i] + k * s1 - s2; s2 = s1; s1 = s; }
  return Math.sqrt(Math.max(s1 * s1 + s2 * s2 - k * s1 * s2, 0)) / length;
}

// Presses W through `pressW` and finds the wink's C7 in what the page hands
// to WebAudio after it. The speaker has one voice: the tune's notes are
// square waves, whose third harmonic can sit at C7 too, but then under a
// fundamental three times as strong a twelfth below; the wink's C7 has none.
async function expectWink(page, t, pressW) {
  // Where the worklet plays as W goes down: what was handed out ahead of it
  // may still be dropped by the key's cut.
  const before = await page.evaluate(() => window.bobblekin.playingSample() - window.__played().first);
  await pressW();
  const handed = await page.evaluate(() => window.__handed);
  const { first, samples } = await page.evaluate(() => window.__played());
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
  return { handed, winkStart: first + winkStart };
}

let browser;
const problems = [];

const LAPTOP = { viewport: { width: 1280, height: 800 } };
// The two touch devices the page must serve with no keyboard at all.
const DEVICES = [
  { name: 'phone', options: { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true, deviceScaleFactor: 3 } },
  { name: 'tablet', options: { viewport: { width: 1024, height: 768 }, hasTouch: true, isMobile: true, deviceScaleFactor: 2 } },
];

// A page in a browser context of its own (its own storage and worker);
// closing the page closes the context.
async function openPage(query, options = LAPTOP, seen = problems) {
  const context = await browser.newContext(options);
  const page = await context.newPage();
  page.on('pageerror', (e) => seen.push('page error: ' + e.message));
  page.on('console', (m) => { if (m.type() === 'error') seen.push('console error: ' + m.text()); });
  page.on('requestfailed', (r) => seen.push('request failed: ' + r.url()));
  page.on('close', () => context.close().catch(() => {}));
  await page.addInitScript(recordHandedSamples);
  await page.goto(URL_BASE + query);
  await page.waitForFunction(() => window.bobblekin && window.bobblekin.frames > 0, null, { timeout: 5000 });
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
});

test('the PC: title, keys, a face to the pixel, and the wink heard', async (t) => {
  const title = reference('title', ['wait 1s']);
  const face = checks.faceReference();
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
  for (const key of checks.FACE_KEYS.slice(1)) await press(page, key);
  await expectFrame(page, face, 'face');

  // Program mode: W alone acts the wink at once, its C7 over the title tune.
  await press(page, '2', 500);
  const loudBefore = await page.evaluate(() => window.bobblekin.nonSilentSamples);
  const { handed, winkStart } = await expectWink(page, t, () => press(page, 'w', 1500));
  const keyAt = await page.evaluate(() => window.bobblekin.lastKeyAt);
  const loudAfter = await page.evaluate(() => window.bobblekin.nonSilentSamples);
  assert.ok(loudAfter - loudBefore > 24000, `the worklet played only ${loudAfter - loudBefore} non-silent samples`);

  // When the block holding the tone's start was handed over, and how much
  // waited ahead of it then: the delay from the key to the speakers.
  // (The tone's first window may begin in what was made ahead before the
  // key, so the block is the first after the key to reach into it.)
  const handedAt = handed.find((b) => b.samples && b.at >= keyAt && b.index + b.samples.length > winkStart).at;
  // The tune was made ahead while the program waited, and W cut it where
  // the key was taken: the key's sound begins at the very sample cut.
  assert.ok(handed.some((b) => b.ahead), 'no sound was made ahead while the tune played');
  const cut = handed.findIndex((b) => b.cut !== undefined && b.at >= keyAt - 50);
  assert.ok(cut >= 0, 'W did not cut the sound made ahead');
  const after = handed.slice(cut + 1).find((b) => b.samples);
  assert.strictEqual(after && after.index, handed[cut].cut, "the key's sound does not begin where it was cut");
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
// layout made of it, and the locks (modifierCapsLock, modifierNumLock) on.
async function keydown(page, code, key, pause = 500, locks = {}) {
  await page.evaluate(([code, key, locks]) => document.body.dispatchEvent(
    new KeyboardEvent('keydown', { code, key, bubbles: true, cancelable: true, ...locks })), [code, key, locks]);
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

// In Program mode, Numpad 1 is the Build key's digit with Num Lock on, and
// End, which the program ignores, with Caps Lock alone: each on a page of
// its own, the Program screen still there half a second after End.
test('the locks reach the machine as themselves: Numpad 1 is the digit with Num Lock, not with Caps Lock', async () => {
  const program = ['wait 1s', 'key space', 'wait 500ms', 'key y', 'key n', 'wait 500ms', 'key 2', 'wait 500ms'];
  for (const [key, locks, script, what] of [['1', { modifierNumLock: true }, ['key 1', 'wait 500ms'], 'numpad-1-num-lock'],
                                            ['End', { modifierCapsLock: true }, [], 'numpad-1-caps-lock']]) {
    const want = reference(what, program.concat(script));
    const page = await openPage('?phase=0');
    for (const typed of ['Space', 'y', 'n']) await press(page, typed, 500);
    await press(page, '2', 500);
    await keydown(page, 'Numpad1', key, 500, locks);
    if (script.length) await expectFrame(page, want, what);
    else assert.strictEqual(differingPixels(await pageFrame(page), want), 0, what + ': the key was not ignored');
    await page.close();
  }
  assert.deepStrictEqual(problems, []);
});

// The browser's own shortcuts stay the browser's: the page neither cancels
// them nor hands them to the machine; the keys with Ctrl that the program
// reads (Ctrl+M for Enter, Ctrl+[ for Esc) and plain keys are the machine's.
test("the browser's shortcuts are the browser's; the keys the program reads are the machine's", async () => {
  const page = await openPage('?phase=0');
  const cases = [['Equal', '=', { ctrlKey: true }, 'browser'], ['Minus', '-', { ctrlKey: true }, 'browser'],
                 ['Digit0', '0', { ctrlKey: true }, 'browser'], ['KeyR', 'r', { ctrlKey: true }, 'browser'],
                 ['F5', 'F5', {}, 'browser'], ['KeyL', 'l', { ctrlKey: true }, 'browser'], ['F6', 'F6', {}, 'browser'],
                 ['KeyF', 'f', { ctrlKey: true }, 'browser'], ['KeyD', 'd', { ctrlKey: true }, 'browser'],
                 ['KeyW', 'w', { altKey: true }, 'browser'],
                 ['KeyM', 'm', { ctrlKey: true }, 'machine'], ['BracketLeft', '[', { ctrlKey: true }, 'machine'],
                 ['KeyY', 'y', {}, 'machine'], ['Space', ' ', {}, 'machine']];
  for (const [code, key, mods, whose] of cases) {
    const seen = await page.evaluate(([code, key, mods]) => {
      const before = window.bobblekin.keysPressed;
      const e = new KeyboardEvent('keydown', { code, key, bubbles: true, cancelable: true, ...mods });
      document.body.dispatchEvent(e);
      return { cancelled: e.defaultPrevented, pressed: window.bobblekin.keysPressed - before };
    }, [code, key, mods]);
    const want = whose === 'browser' ? { cancelled: false, pressed: 0 } : { cancelled: true, pressed: 1 };
    assert.deepStrictEqual(seen, want, `${JSON.stringify(mods)} ${code} should be the ${whose}'s`);
  }
  await page.close();
  assert.deepStrictEqual(problems, []);
});

// Before the first gesture nothing can be heard, and nothing changes on the
// title until its wait ends: the page sleeps through the wait and the tune's
// notes, waking only as often as it sleeps at the longest (a second), not at
// every tick of the tune's timer (53 a second) nor at every note.
test('before the first key or touch, the title lets the page sleep', async () => {
  const page = await openPage('?phase=0');
  await page.waitForTimeout(500);
  const before = await page.evaluate(() => window.bobblekin.waits);
  await page.waitForTimeout(2000);
  const woke = (await page.evaluate(() => window.bobblekin.waits)) - before;
  assert.ok(woke <= 3, `the page woke ${woke} times in 2 s on the title`);
  assert.ok(!(await page.evaluate(() => window.bobblekin.pastTitle)), 'the title went by itself within 2.5 s');
  await page.close();
  assert.deepStrictEqual(problems, []);
});

// Where sound cannot start, the hint says why in one line, and stays.
test('without an AudioWorklet the page says there is no sound, and why', async () => {
  const context = await browser.newContext(LAPTOP);
  await context.addInitScript(() => { delete window.AudioWorkletNode; });
  const page = await context.newPage();
  await page.goto(URL_BASE + '?phase=0');
  await page.waitForFunction(() => window.bobblekin && window.bobblekin.frames > 0);
  await press(page, 'Space', 300);
  assert.ok(await page.isVisible('#hint'), 'the hint went with no sound');
  assert.strictEqual(await page.textContent('#hint'), 'No sound: this browser has no AudioWorklet');
  await context.close();
});

// A browser that lets sound start only after a person's gesture, and a key
// sent by a script, which is none: the context stays suspended, and the
// line says the browser blocks it (not that there is no device); a real key
// then starts the sound and the line goes. The page is never evaluated
// before the real key, as that alone would count as a gesture: it tells the
// test what its hint says through the console.
test('where the browser blocks sound the page says so, and the line goes once a real key starts it', async () => {
  const strict = await chromium.launch({ executablePath: chromiumPath(),
                                         args: ['--disable-gpu', '--autoplay-policy=document-user-activation-required'] });
  try {
    const context = await strict.newContext(LAPTOP);
    await context.addInitScript(() => {
      const poll = setInterval(() => {
        const hint = document.getElementById('hint');
        if (!(window.bobblekin && window.bobblekin.frames > 0)) return;
        clearInterval(poll);
        new MutationObserver(() => console.log(`hint: ${hint.hidden ? '' : hint.textContent} (${window.bobblekin.audio})`))
          .observe(hint, { attributes: true, childList: true, subtree: true, characterData: true });
        document.dispatchEvent(new KeyboardEvent('keydown', { code: 'Space', key: ' ', bubbles: true }));
      }, 50);
    });
    const page = await context.newPage();
    const line = (ms) => page.waitForEvent('console', { predicate: (m) => m.text().startsWith('hint: '), timeout: ms })
      .then((m) => m.text().slice('hint: '.length));
    const blocked = line(15000);
    await page.goto(URL_BASE + '?phase=0');
    assert.strictEqual(await blocked, 'No sound: the browser blocks sound on this page (starting)');
    const gone = line(5000);
    await page.keyboard.press('y');
    assert.strictEqual(await gone, ' (running)', 'the line stays once sound runs');
  } finally {
    await strict.close();
  }
});

// Which machine the panel shows as running.
function machineShown(page) {
  return page.getAttribute('#machine button[aria-pressed="true"]', 'data-machine');
}

test('the machine by the address, in any case; a name unknown is said and the PC starts', async () => {
  const pcjr = reference('title-pcjr', ['wait 1s'], ['--machine', 'pcjr']);
  const pc = reference('title-pc', ['wait 1s']);
  for (const [query, want, machine] of [['?machine=pcjr&phase=0', pcjr, 'pcjr'], ['?machine=PCJR&phase=0', pcjr, 'pcjr'],
                                        ['?machine=Pc&phase=0', pc, 'pc'], ['?machine=xt&phase=0', pc, 'pc']]) {
    const page = await openPage(query);
    await expectFrame(page, want, 'title-' + machine);
    assert.strictEqual(await machineShown(page), machine, query);
    const unknown = query.includes('xt');
    assert.strictEqual(await page.isVisible('#notice'), unknown, query + ': the line about the name');
    if (unknown) assert.match(await page.textContent('#notice'), /"xt".*\?machine=pc or \?machine=pcjr/);
    await page.close();
  }
  assert.deepStrictEqual(problems, []);
});

// Where the page's parts stand, in CSS pixels.
function boxes(page) {
  return page.evaluate(() => {
    const box = (el) => { const r = el.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; };
    const room = document.getElementById('screen');
    return {
      view: { w: innerWidth, h: innerHeight },
      room: box(room),
      picture: box(document.getElementById('canvas')),
      keys: Array.from(document.querySelectorAll('#keypad [data-key]'))
        .map((k) => Object.assign(box(k), { code: k.dataset.key, shown: k.offsetParent !== null })),
    };
  });
}

// The picture at the monitor's 4:3, as large as its room holds: it fills the
// room's width or its height.
function assertFills(b, what) {
  const p = b.picture, r = b.room;
  assert.ok(Math.abs(p.w * 3 - p.h * 4) <= 4, `${what}: the picture is ${p.w} x ${p.h}, not 4:3`);
  assert.ok(p.w <= r.w + 0.5 && p.h <= r.h + 0.5, `${what}: the picture (${p.w} x ${p.h}) overflows its room (${r.w} x ${r.h})`);
  assert.ok(r.w - p.w < 2 || r.h - p.h < 2, `${what}: the picture (${p.w} x ${p.h}) could be larger in ${r.w} x ${r.h}`);
}

const KEY_CODES = ['Digit1', 'Digit2', 'Digit3', 'Digit4', 'KeyY', 'KeyN', 'Space', 'Enter', 'Escape',
                   'KeyW', 'KeyC', 'KeyS', 'KeyF', 'KeyT', 'KeyE', 'Minus'];

function overlaps(a, b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

for (const device of DEVICES) {
  test(`a ${device.name} with touch alone: every key in view and large, taps build, the wink heard`, async (t) => {
    const build = reference('build', ['wait 1s', 'key space', 'wait 300ms', 'key y', 'key n', 'wait 100ms']);
    const page = await openPage('?phase=0', device.options);
    const b = await boxes(page);
    assert.deepStrictEqual(b.keys.map((k) => k.code).sort(), KEY_CODES.slice().sort(), 'the keys on the screen');
    for (const k of b.keys) {
      assert.ok(k.shown, `${k.code} is hidden`);
      assert.ok(k.w >= 48 && k.h >= 48, `${k.code} is ${k.w} x ${k.h}`);
      assert.ok(k.x >= 0 && k.y >= 0 && k.x + k.w <= b.view.w && k.y + k.h <= b.view.h, `${k.code} is out of view`);
      assert.ok(!overlaps(k, b.picture), `${k.code} covers the picture`);
    }
    assertFills(b, device.name);
    if (device.name === 'phone') assert.ok(b.picture.w >= b.view.w - 1, `the picture is ${b.picture.w} wide on the phone`);
    t.diagnostic(`the picture ${b.picture.w} x ${b.picture.h} in ${b.view.w} x ${b.view.h}`);

    // Taps, as a child's finger makes them, through the path keys take.
    for (const code of ['Space', 'KeyY', 'KeyN']) {
      await page.tap(`[data-key="${code}"]`);
      await page.waitForTimeout(code === 'Space' ? 300 : 150);
    }
    await expectFrame(page, build, 'build-' + device.name);
    assert.strictEqual(await page.evaluate(() => window.bobblekin.audio), 'running', 'the first tap starts the sound');
    await page.tap('[data-key="Digit2"]');
    await page.waitForTimeout(500);
    await expectWink(page, t, async () => { await page.tap('[data-key="KeyW"]'); await page.waitForTimeout(1500); });

    // A turn of the device: the picture follows, the machine goes on.
    const frames = await page.evaluate(() => window.bobblekin.frames);
    await page.setViewportSize({ width: device.options.viewport.height, height: device.options.viewport.width });
    await page.waitForTimeout(300);
    const turned = await boxes(page);
    assertFills(turned, device.name + ' turned');
    for (const k of turned.keys) assert.ok(!overlaps(k, turned.picture), `${k.code} covers the turned picture`);
    assert.ok(await page.evaluate((n) => window.bobblekin.frames >= n && window.bobblekin.firstFrameAt > 0, frames));
    await page.close();
    assert.deepStrictEqual(problems, []);
  });
}

// Sizes a child's device may have, upright and on its side, 1:1 too, each
// with a notch's or a home bar's safe area: every key in view and not over
// the picture, the settings' one button in view and a clear gap from every
// key, and once opened every control of theirs reachable (in view, or
// scrolled to) and not covered.
const SIZES = [[320, 480], [480, 320], [360, 640], [375, 667], [390, 844], [844, 390], [600, 600], [768, 1024],
               [1024, 768], [1366, 1024]];

function gapBetween(a, b) {
  const dx = Math.max(b.x - (a.x + a.w), a.x - (b.x + b.w), 0), dy = Math.max(b.y - (a.y + a.h), a.y - (b.y + b.h), 0);
  return Math.hypot(dx, dy);
}

test('every size from 320 x 480 up, both ways round, inside the safe area: keys, picture and settings', async (t) => {
  for (const [width, height] of SIZES) {
    const what = `${width} x ${height}`;
    const page = await openPage('?phase=0', { viewport: { width, height }, hasTouch: true, isMobile: true });
    const cdp = await page.context().newCDPSession(page);
    const inset = width > height ? { top: 0, bottom: 21, left: 47, right: 47 } : { top: 47, bottom: 34, left: 0, right: 0 };
    await cdp.send('Emulation.setSafeAreaInsetsOverride', { insets: inset });
    await page.waitForTimeout(200);
    const safe = { x: inset.left, y: inset.top, w: width - inset.left - inset.right, h: height - inset.top - inset.bottom };
    const inside = (r) => r.x >= safe.x - 0.5 && r.y >= safe.y - 0.5 && r.x + r.w <= safe.x + safe.w + 0.5 &&
                          r.y + r.h <= safe.y + safe.h + 0.5;
    const b = await boxes(page);
    for (const k of b.keys) {
      assert.ok(k.shown && inside(k), `${what}: ${k.code} (${JSON.stringify(k)}) is not in the safe area`);
      assert.ok(k.w >= 44 && k.h >= 44, `${what}: ${k.code} is ${k.w} x ${k.h}`);
      assert.ok(!overlaps(k, b.picture), `${what}: ${k.code} covers the picture`);
    }
    assert.ok(inside(b.picture), `${what}: the picture leaves the safe area`);
    assertFills(b, what);

    const fold = await page.locator('#settings > summary').boundingBox();
    const fold_ = { x: fold.x, y: fold.y, w: fold.width, h: fold.height };
    assert.ok(inside(fold_), `${what}: the settings' button is not in view`);
    const nearest = Math.min(...b.keys.map((k) => gapBetween(k, fold_)));
    assert.ok(nearest >= 16, `${what}: the settings' button is ${nearest.toFixed(0)} px from a key`);
    await page.tap('#settings > summary');
    for (const id of ['#machine [data-machine="pc"]', '#machine [data-machine="pcjr"]', '#sound', '#show-keys', '#fullscreen']) {
      const reached = await page.evaluate((sel) => {
        const el = document.querySelector(sel);
        if (el.hidden) return 'hidden';
        el.scrollIntoView({ block: 'nearest' });
        const r = el.getBoundingClientRect();
        const hit = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
        return { x: r.x, y: r.y, w: r.width, h: r.height, hit: hit === el || el.contains(hit) || hit.control === el };
      }, id);
      if (reached === 'hidden') continue;  // no full screen in this browser
      assert.ok(reached.hit && inside(reached), `${what}: ${id} cannot be reached (${JSON.stringify(reached)})`);
    }
    if (width === 1366) {
      const small = await page.evaluate(() => Math.min(...Array.from(document.querySelectorAll('#keypad small'))
        .map((e) => parseFloat(getComputedStyle(e).fontSize))));
      for (const k of b.keys) assert.ok(k.w >= 72 && k.h >= 72, `${what}: ${k.code} is only ${k.w} x ${k.h}`);
      assert.ok(small >= 12, `${what}: the keys' labels are ${small} px`);
    }
    t.diagnostic(`${what}: the picture ${b.picture.w.toFixed(0)} x ${b.picture.h.toFixed(0)}, keys from ` +
                 `${Math.min(...b.keys.map((k) => k.h)).toFixed(0)} px high`);
    await page.close();
  }
  assert.deepStrictEqual(problems, []);
});

// Two fingers drawn apart, as a pinch.
async function pinch(page, x, y) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: x - 10, y, id: 1 }, { x: x + 10, y, id: 2 }] });
  for (let i = 1; i <= 20; ++i) {
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove',
      touchPoints: [{ x: x - 10 - 8 * i, y: y - 4 * i, id: 1 }, { x: x + 10 + 8 * i, y: y + 4 * i, id: 2 }] });
    await page.waitForTimeout(16);
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await page.waitForTimeout(300);
}

test('no pinch zooms the page, on the picture or on the settings', async () => {
  const page = await openPage('?phase=0', DEVICES[0].options);
  const fold = await page.locator('#settings > summary').boundingBox();
  for (const [where, x, y] of [['the picture', 195, 150], ['the settings', fold.x + fold.width / 2, fold.y + fold.height / 2]]) {
    await pinch(page, x, y);
    assert.strictEqual(await page.evaluate(() => visualViewport.scale), 1, `a pinch on ${where} zoomed the page`);
  }
  await page.close();
  assert.deepStrictEqual(problems, []);
});

// The page's layout shift from its first paint to the title shown, as the
// browser adds it up; the program comes late, as on a slow network, so that
// the page is painted before it starts.
test('the picture is in its place and at its size from the first paint', async (t) => {
  for (const [name, options] of [['phone', DEVICES[0].options], ['laptop', LAPTOP]]) {
    const context = await browser.newContext(options);
    await context.route('**/bobblekin.js', async (route) => { await new Promise((r) => setTimeout(r, 500)); await route.continue(); });
    const page = await context.newPage();
    page.on('close', () => context.close().catch(() => {}));
    await page.goto(URL_BASE + '?phase=0');
    await page.waitForFunction(() => window.bobblekin && window.bobblekin.frames > 0, null, { timeout: 5000 });
    await page.waitForTimeout(500);
    const shift = await page.evaluate(checks.layoutShiftInPage);
    t.diagnostic(`${name}: layout shift ${shift.toFixed(4)}`);
    assert.ok(shift < 0.01, `${name}: the layout shifted by ${shift.toFixed(3)}`);
    await page.close();
  }
  assert.deepStrictEqual(problems, []);
});

// The picture under a finger: at the title it is Space, as any key is; on
// a touch screen whose keys were switched off, it brings them back.
test('a tap on the picture: Space at the title, and the keys back where they were hidden', async () => {
  const choices = reference('tap-title', ['wait 1s', 'key space', 'wait 500ms']);
  let page = await openPage('?phase=0', DEVICES[0].options);
  await page.tap('#canvas');
  await page.waitForTimeout(500);
  await expectFrame(page, choices, 'tap-title');
  await page.close();

  page = await openPage('?phase=0', DEVICES[0].options);
  await page.evaluate(() => localStorage.setItem('bobblekin.keys', 'off'));
  await page.reload();
  await page.waitForFunction(() => window.bobblekin && window.bobblekin.frames > 0);
  assert.ok(!(await page.isVisible('[data-key="KeyY"]')), 'the keys switched off still show');
  await page.tap('#canvas');
  await page.waitForTimeout(200);
  assert.ok(await page.isVisible('[data-key="KeyY"]'), 'a tap on the picture did not bring the keys back');
  assert.strictEqual(await page.evaluate(() => localStorage.getItem('bobblekin.keys')), 'on');
  await page.close();
  assert.deepStrictEqual(problems, []);
});

test('fingers: two at once are two keys in the order they touched; one held is one key', async () => {
  const build = reference('build', ['wait 1s', 'key space', 'wait 300ms', 'key y', 'key n', 'wait 100ms']);
  const page = await openPage('?phase=0', DEVICES[0].options);
  const centre = async (code) => {
    const r = await page.locator(`[data-key="${code}"]`).boundingBox();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  };
  const cdp = await page.context().newCDPSession(page);
  const space = await centre('Space'), y = await centre('KeyY'), n = await centre('KeyN');
  // Space held for a second: the title goes, and no second key follows.
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ ...space, id: 1 }] });
  await page.waitForTimeout(1000);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await page.waitForTimeout(300);
  assert.strictEqual(await page.evaluate(() => window.bobblekin.keysPressed), 1, 'a held finger repeated its key');
  // Y, then N while Y is still down: Y answers the sound, N the background.
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ ...y, id: 2 }] });
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ ...y, id: 2 }, { ...n, id: 3 }] });
  await page.waitForTimeout(100);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await expectFrame(page, build, 'build-two-fingers');
  assert.strictEqual(await page.evaluate(() => window.bobblekin.keysPressed), 3);
  assert.strictEqual(await page.evaluate(() => getSelection().toString()), '', 'the taps selected text');
  await page.close();
  assert.deepStrictEqual(problems, []);
});

test('a laptop: the picture fills its room at 4:3, keys shown by the switch', async (t) => {
  const page = await openPage('?phase=0');
  let b = await boxes(page);
  assert.ok(b.keys.every((k) => !k.shown), 'keys on the screen shown without a touch screen');
  assertFills(b, 'laptop');
  t.diagnostic(`the picture ${b.picture.w} x ${b.picture.h} at 1280 x 800`);
  assert.ok(b.picture.w > 900, `the picture is only ${b.picture.w} wide at 1280 x 800`);
  await page.click('#show-keys');
  await page.waitForTimeout(200);
  b = await boxes(page);
  assert.ok(b.keys.every((k) => k.shown && !overlaps(k, b.picture)), 'the switched-on keys');
  assertFills(b, 'laptop with keys');
  // Kept for the next visit, with the sound switch.
  await page.click('#sound');
  await page.reload();
  await page.waitForFunction(() => window.bobblekin && window.bobblekin.frames > 0);
  assert.ok(await page.isChecked('#show-keys'), 'the keys switch was forgotten');
  assert.ok(!(await page.isChecked('#sound')), 'the sound switch was forgotten');
  await page.close();
  assert.deepStrictEqual(problems, []);
});

test('the panel: it asks before a machine switch loses a face, never keeps the keys, and Tab comes and goes', async () => {
  const build = reference('build', ['wait 1s', 'key space', 'wait 300ms', 'key y', 'key n', 'wait 100ms']);
  const choices = reference('choices-again', ['wait 1s', 'key space', 'wait 300ms', 'key y', 'key n', 'wait 100ms',
                                              'key 4', 'wait 100ms']);
  // On the title nothing is lost: the switch is at once, and kept.
  let page = await openPage('?phase=0');
  const dialogs = [];
  page.on('dialog', (d) => { dialogs.push(d.message()); d.dismiss(); });
  await Promise.all([page.waitForNavigation(), page.click('#machine [data-machine="pcjr"]')]);
  await page.waitForFunction(() => window.bobblekin && window.bobblekin.frames > 0);
  assert.deepStrictEqual(dialogs, []);
  assert.strictEqual(await machineShown(page), 'pcjr');
  await page.goto(URL_BASE + '?phase=0');  // the kept choice wins over the default
  await page.waitForFunction(() => window.bobblekin && window.bobblekin.frames > 0);
  assert.strictEqual(await machineShown(page), 'pcjr');
  await page.goto(URL_BASE + '?machine=pc&phase=0');  // and the address over the kept choice
  await page.waitForFunction(() => window.bobblekin && window.bobblekin.frames > 0);
  assert.strictEqual(await machineShown(page), 'pc');

  // Past the title: it asks, and "no" keeps the machine and what is on it.
  for (const key of ['Space', 'y', 'n']) await press(page, key, 300);
  await expectFrame(page, build, 'build-before-switch');
  await page.click('#machine [data-machine="pcjr"]');
  await page.waitForTimeout(300);
  assert.deepStrictEqual(dialogs, ['Start again on the PCjr? The face will be lost.']);
  assert.strictEqual(await machineShown(page), 'pc');
  assert.strictEqual(new URL(page.url()).searchParams.get('machine'), 'pc');

  // After every control used, the keys go to the machine: 4 reaches Choices.
  await page.click('#sound');
  await page.click('#sound');
  await page.click('#show-keys');
  await page.click('#show-keys');
  await press(page, '4', 300);
  await expectFrame(page, choices, 'choices-after-panel');

  // Tab reaches the panel's controls, Esc leaves them, and a key then goes on
  // to the machine again.
  const focused = () => page.evaluate(() => document.activeElement.id || document.activeElement.dataset.machine ||
                                            document.activeElement.tagName);
  await page.keyboard.press('Tab');
  assert.notStrictEqual(await focused(), 'BODY', 'Tab reaches nothing');
  assert.ok(await page.evaluate(() => document.getElementById('panel').contains(document.activeElement)));
  await page.keyboard.press('Escape');
  assert.strictEqual(await focused(), 'BODY', 'Esc leaves the panel');
  await press(page, 'y', 100);
  await press(page, 'n', 300);
  await expectFrame(page, build, 'build-after-tab');

  // Said yes to, it starts the other machine afresh.
  page.removeAllListeners('dialog');
  page.on('dialog', (d) => { dialogs.push(d.message()); d.accept(); });
  await Promise.all([page.waitForNavigation(), page.click('#machine [data-machine="pcjr"]')]);
  await page.waitForFunction(() => window.bobblekin && window.bobblekin.frames > 0);
  assert.strictEqual(await machineShown(page), 'pcjr');
  await expectFrame(page, reference('title-pcjr', ['wait 1s'], ['--machine', 'pcjr']), 'title-after-switch');
  await page.close();
  assert.deepStrictEqual(problems, []);
});

// Every key the page had, and whether the page kept it from the browser.
function recordKeptKeys() {
  window.__keys = [];
  // After the page's own listeners, which were there first.
  addEventListener('keydown', (e) => window.__keys.push({ code: e.code, kept: e.defaultPrevented }));
}

// A finger on the screen at (x, y) for `ms`.
async function holdFinger(page, cdp, x, y, ms) {
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y, id: 7 }] });
  await page.waitForTimeout(ms);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await page.waitForTimeout(200);
}

async function holdCtrlAltQ(page, ms) {
  for (const key of ['Control', 'Alt', 'q']) await page.keyboard.down(key);
  await page.waitForTimeout(ms);
  for (const key of ['q', 'Alt', 'Control']) await page.keyboard.up(key);
  await page.waitForTimeout(200);
}

const locked = (page) => page.evaluate(() => window.bobblekin.childLock);

test('the child lock: full screen, every key the page\'s and Esc the program\'s, asked before leaving; held keys or a held corner let it go', async () => {
  const esc = reference('lock-esc', ['wait 1s', 'key space', 'wait 300ms', 'key y', 'key n', 'wait 300ms', 'key esc',
                                     'wait 300ms']);
  const page = await openPage('?phase=0&lock=1', { ...LAPTOP, hasTouch: true });
  await page.evaluate(recordKeptKeys);
  assert.ok(await locked(page), '?lock=1 did not lock the page');
  assert.ok(!(await page.isVisible('#panel')), 'the panel is in reach under the lock');
  // Full screen needs a gesture: the first key makes it, and Keyboard Lock then holds every key.
  await press(page, 'Space', 300);
  await page.waitForFunction(() => !!document.fullscreenElement, null, { timeout: 3000 });
  await page.waitForFunction(() => window.bobblekin.keyboardLock === 'every key', null, { timeout: 3000 });
  for (const key of ['y', 'n']) await press(page, key, 300);

  // The browser's own combinations stay with the page, and so does the page.
  const combinations = ['Control+w', 'Control+r', 'F5', 'Alt+ArrowLeft', 'Control+t', 'Control+n', 'Control+Tab',
                        'Control+Shift+q', 'Alt+F4', 'Tab', 'F11', 'Control+l', 'Meta'];
  await page.evaluate(() => { window.__stayed = true; });
  for (const key of combinations) await press(page, key, 50);
  const notKept = await page.evaluate(() => window.__keys.filter((k) => !k.kept).map((k) => k.code));
  assert.deepStrictEqual(notKept, [], 'keys the browser had under the lock');
  assert.ok(await page.evaluate(() => window.__stayed && !!document.fullscreenElement), 'the page was left or reloaded');
  // Esc goes to the program: another colour for the feature.
  await press(page, 'Escape', 300);
  await expectFrame(page, esc, 'lock-esc');
  assert.ok(await page.evaluate(() => !!document.fullscreenElement), 'Esc left full screen under the lock');

  // It asks before the page is left.
  const dialogs = [];
  page.on('dialog', (d) => { dialogs.push(d.type()); d.dismiss(); });
  await page.close({ runBeforeUnload: true });
  await page.waitForTimeout(500);
  assert.deepStrictEqual(dialogs, ['beforeunload']);
  assert.ok(!page.isClosed(), 'the locked page closed without asking');

  // Held too short, neither the keys nor the corner does anything; then held
  // long enough the corner leaves the lock, and the page is as before it.
  const cdp = await page.context().newCDPSession(page);
  const picture = await page.locator('#canvas').boundingBox();
  await holdCtrlAltQ(page, 1000);
  await holdFinger(page, cdp, picture.x + 10, picture.y + 10, 1500);
  assert.ok(await locked(page), 'a short hold left the lock');
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: picture.x + 10, y: picture.y + 10, id: 8 }] });
  await page.waitForTimeout(1500);
  assert.match(await page.textContent('#says'), /unlocked in 1\.\d s/, 'no countdown while the corner is held');
  await page.waitForTimeout(2100);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await page.waitForTimeout(300);
  assert.ok(!(await locked(page)), 'three seconds on the corner did not leave the lock');
  assert.ok(await page.isVisible('#panel'), 'the panel is still hidden after the lock');
  assert.ok(await page.evaluate(() => !document.fullscreenElement), 'the page stayed full screen after the lock');

  // The switch locks it again (the settings opened first where they fold
  // away from the keys), and Ctrl+Alt+Q held two seconds leaves.
  if (!(await page.isVisible('#child-lock'))) await page.click('#settings > summary');
  await page.click('#child-lock');
  assert.ok(await locked(page), 'the switch did not lock the page');
  await page.waitForFunction(() => !!document.fullscreenElement, null, { timeout: 3000 });
  await holdCtrlAltQ(page, 2700);
  assert.ok(!(await locked(page)), 'Ctrl+Alt+Q held two seconds did not leave the lock');
  assert.ok(!(await page.isChecked('#child-lock')), 'the switch still shows the lock on');
  await page.close();
  assert.deepStrictEqual(problems, []);
});

test('full screen and Esc without the lock: Esc is the program\'s where Keyboard Lock is offered, and said where not', async () => {
  let page = await openPage('?phase=0');
  await page.click('#fullscreen');
  await page.waitForFunction(() => window.bobblekin.keyboardLock === 'Escape', null, { timeout: 3000 });
  assert.ok(!(await page.isVisible('#says')), 'full screen with Keyboard Lock said Esc leaves it');
  await page.close();
  // A browser without it (its Keyboard Lock taken away before the page starts).
  const context = await browser.newContext(LAPTOP);
  await context.addInitScript(() => Object.defineProperty(Navigator.prototype, 'keyboard', { get: () => undefined }));
  page = await context.newPage();
  await page.goto(URL_BASE + '?phase=0');
  await page.waitForFunction(() => window.bobblekin && window.bobblekin.frames > 0, null, { timeout: 5000 });
  assert.match(await page.textContent('#lock-note'), /keeps some keys for itself.*Esc leaves full screen/);
  await page.click('#fullscreen');
  await page.waitForFunction(() => !!document.fullscreenElement, null, { timeout: 3000 });
  // The element is full screen a moment before the page hears of it.
  await page.waitForFunction(() => /Esc leaves full screen/.test(document.getElementById('says').textContent),
                             null, { timeout: 3000 }).catch(() => {});
  assert.match(await page.textContent('#says'), /Esc leaves full screen.*the Esc key on the screen/);
  await context.close();
  assert.deepStrictEqual(problems, []);
});

test('an app that stays: its manifest and icons, and a start with no network', async () => {
  const title = reference('title-offline', ['wait 1s']);
  const seen = [];
  const page = await openPage('?phase=0', DEVICES[1].options, seen);
  const manifest = await page.evaluate(async () => {
    const link = document.querySelector('link[rel="manifest"]');
    const response = await fetch(link.href);
    return { type: response.headers.get('content-type'), body: await response.json(), url: response.url };
  });
  assert.strictEqual(manifest.body.name, 'bobblekin');
  assert.match(await page.getAttribute('meta[name="description"]', 'content'), /cartoon face/, 'the meta description');
  assert.strictEqual(manifest.body.short_name, 'bobblekin');
  assert.strictEqual(manifest.body.display, 'standalone');
  assert.match(manifest.body.theme_color, /^#[0-9a-f]{6}$/i);
  assert.deepStrictEqual(manifest.body.icons.map((i) => i.purpose + ' ' + i.sizes).sort(),
                         ['any 192x192', 'any 512x512', 'maskable 192x192', 'maskable 512x512']);
  for (const icon of manifest.body.icons) {
    const bytes = await page.evaluate(async (href) => Array.from(new Uint8Array(await (await fetch(href)).arrayBuffer())),
                                      new URL(icon.src, manifest.url).href);
    const png = PNG.sync.read(Buffer.from(bytes));
    assert.strictEqual(`${png.width}x${png.height}`, icon.sizes, icon.src);
    if (icon.purpose !== 'maskable') continue;
    // Cut to a phone's shape: opaque to every edge, and the face within the
    // circle every shape keeps (80 % across), its background all round it.
    const n = png.width, at = (x, y) => png.data.readUInt32BE((y * n + x) * 4);
    for (let y = 0; y < n; ++y) {
      for (let x = 0; x < n; ++x) {
        assert.strictEqual(png.data[(y * n + x) * 4 + 3], 255, `${icon.src}: (${x}, ${y}) is not opaque`);
        if (Math.hypot(x + 0.5 - n / 2, y + 0.5 - n / 2) > 0.4 * n)
          assert.strictEqual(at(x, y), at(0, 0), `${icon.src}: (${x}, ${y}) is outside the safe circle`);
      }
    }
  }

  // Kept by the worker once visited: with the network cut, the page starts
  // all the same, and shows the title as the headless runner does.
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 10000 });
  await page.context().setOffline(true);
  await page.reload();
  await page.waitForFunction(() => window.bobblekin && window.bobblekin.frames > 0, null, { timeout: 5000 });
  await expectFrame(page, title, 'title-offline');
  assert.strictEqual(await page.title(), 'bobblekin');

  await page.close();
  assert.deepStrictEqual(seen.filter((p) => !/service-worker\.js/.test(p)), []);
});

async function keptFiles(page) {
  return page.evaluate(async () => {
    const kept = {};
    for (const name of await caches.keys()) kept[name] = (await (await caches.open(name)).keys()).length;
    return kept;
  });
}

test('a new build on the server replaces every kept file at the next visit', { skip: !process.env.BOBBLEKIN_SITE }, async () => {
  const folder = path.join(tmp, 'site');
  fs.cpSync(process.env.BOBBLEKIN_SITE, folder, { recursive: true });
  const server = await checks.serveFolder(folder);
  const base = server.url;
  const context = await browser.newContext(LAPTOP);
  try {
    const page = await context.newPage();
    await page.goto(base + '?phase=0');
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 10000 });
    // The page itself ('./') and every file served but the worker.
    const files = fs.readdirSync(folder).filter((f) => f !== 'service-worker.js').length + 1;
    const before = await keptFiles(page);
    assert.deepStrictEqual(Object.values(before), [files], JSON.stringify(before));

    // The new build: another page, and so another name for its worker's cache.
    const index = path.join(folder, 'index.html'), worker = path.join(folder, 'service-worker.js');
    fs.writeFileSync(index, fs.readFileSync(index, 'utf8').replace('</body>', '<p id="newer" hidden></p>\n</body>'));
    fs.writeFileSync(worker, fs.readFileSync(worker, 'utf8').replace(/CONTENT_KEY = '[^']*'/, "CONTENT_KEY = 'newer'"));
    await page.reload();
    let after = {};
    for (const until = Date.now() + 10000; Date.now() < until; await page.waitForTimeout(100)) {
      after = await keptFiles(page);
      if (Object.keys(after).join() === 'bobblekin-newer') break;
    }
    assert.deepStrictEqual(after, { 'bobblekin-newer': files });
    await page.reload();
    await page.waitForFunction(() => window.bobblekin && window.bobblekin.frames > 0, null, { timeout: 5000 });
    assert.ok(await page.$('#newer'), "the new build's page is not the one kept");
  } finally {
    await context.close();
    server.close();
  }
});

// The session the page keeps, as the headless runner draws it a second
// after its end: the screen the page is to show when it goes on.
async function keptScreen(page, name) {
  const text = await page.evaluate(() => localStorage.getItem('bobblekin.session'));
  assert.ok(text && /^press /m.test(text), name + ': no session with keys is kept');
  return reference(name, text.split('\n').filter((l) => l).concat(['wait 1s']));
}

// A face made and a program written, back on Build, as a child leaves it.
async function makeAFace(page) {
  for (const key of ['Space', 'y', 'n', 'Enter', 'Space', 'Enter', '2', 'Space', 'w', 'c', 's', 'Space', '1'])
    await press(page, key, 300);
  await page.waitForTimeout(1500);  // kept at least once since the last key
}

test('going on: the face is there again after a reload and after the browser is closed, on the PC and the PCjr; Start again gives the title', async () => {
  for (const machine of ['pc', 'pcjr']) {
    const title = reference('title-again-' + machine, ['wait 1s'], ['--machine', machine]);
    const profile = fs.mkdtempSync(path.join(tmp, 'profile-'));
    const launch = () => chromium.launchPersistentContext(profile, {
      executablePath: chromiumPath(), args: ['--disable-gpu', '--no-first-run'], ...LAPTOP });
    let context = await launch();
    let page = context.pages()[0] || await context.newPage();
    page.on('pageerror', (e) => problems.push('page error: ' + e.message));
    await page.goto(URL_BASE + '?machine=' + machine);
    await page.waitForFunction(() => window.bobblekin && window.bobblekin.frames > 0, null, { timeout: 5000 });
    await makeAFace(page);
    const left = await keptScreen(page, 'left-' + machine);
    await expectFrame(page, left, 'left-' + machine);

    await page.reload();
    await expectFrame(page, left, 'after-reload-' + machine);
    await context.close();  // the browser closed, as a tablet puts a page away

    context = await launch();
    page = context.pages()[0] || await context.newPage();
    page.on('pageerror', (e) => problems.push('page error: ' + e.message));
    await page.goto(URL_BASE + '?machine=' + machine);
    await expectFrame(page, left, 'after-closing-' + machine);
    // The keys that follow act on it, and are kept in turn.
    await press(page, '2', 1500);
    await expectFrame(page, await keptScreen(page, 'went-on-' + machine), 'went-on-' + machine);
    assert.notStrictEqual(differingPixels(await pageFrame(page), left), 0, 'the key after going on changed nothing');

    // Start again asks first, then gives the title, and nothing is kept of the face.
    const dialogs = [];
    page.on('dialog', (d) => { dialogs.push(d.message()); d.accept(); });
    await Promise.all([page.waitForNavigation(), page.click('#start-again')]);
    await page.waitForFunction(() => window.bobblekin && window.bobblekin.frames > 0, null, { timeout: 5000 });
    assert.deepStrictEqual(dialogs, ['Start again? The face will be lost.']);
    await expectFrame(page, title, 'started-again-' + machine);
    await page.reload();
    await expectFrame(page, title, 'started-again-reloaded-' + machine);
    await context.close();
  }
  assert.deepStrictEqual(problems, []);
});

test('a face sent as a link opens on another page at its screen; a link that cannot be read starts afresh, saying so', async (t) => {
  const sender = await openPage('?machine=pcjr');
  await makeAFace(sender);
  const made = await keptScreen(sender, 'sent');
  await sender.click('#send-face');
  await sender.waitForFunction(() => !document.getElementById('face-link').hidden);
  const link = await sender.inputValue('#face-link');
  assert.match(link, /#face=pcjr\.d\.[A-Za-z0-9_-]+$/);
  t.diagnostic(`the link of a face with a program written: ${link.length} characters`);
  await sender.close();

  // Another browser, with nothing kept: the link's face, on its machine.
  const page = await openPage(link.slice(link.indexOf('?') >= 0 ? link.indexOf('?') : link.indexOf('#')));
  await expectFrame(page, made, 'opened-link');
  assert.strictEqual(await machineShown(page), 'pcjr');
  assert.strictEqual(new URL(page.url()).hash, '', 'the link stays in the address');
  assert.ok(!(await page.isVisible('#notice')));
  // From there the child goes on, and a reload goes on from where they got to.
  await press(page, '2', 1500);
  const on = await keptScreen(page, 'link-went-on');
  await page.reload();
  await expectFrame(page, on, 'link-reloaded');
  await page.close();

  for (const broken of ['#face=pc.d.AAAA', '#face=pc.p.bm90IGEgc2Vzc2lvbg', '#face=pc.x.AAAA']) {
    const bad = await openPage('?phase=0' + broken);
    await expectFrame(bad, reference('title-bad-link', ['wait 1s']), 'bad-link');
    assert.ok(await bad.isVisible('#notice'), broken + ': no line about the link');
    assert.match(await bad.textContent('#notice'), /could not be (read|gone on from).*this is the title/);
    await bad.close();
  }
  assert.deepStrictEqual(problems, []);
});

// The page's size in docs/web.md is the built page's: its index.html, its
// WebAssembly and every script but the worker, as served and through
// gzip -9 file by file, each figure within 3 % of the build.
test('the page is as large as docs/web.md says', { skip: !process.env.BOBBLEKIN_SITE }, () => {
  const zlib = require('node:zlib');
  const doc = fs.readFileSync(path.join(__dirname, '..', '..', 'docs', 'web.md'), 'utf8');
  const said = doc.match(/about\s+([\d,]+)\s+kB\s+\(([\d,]+)\s+kB\s+through\s+gzip\s+-9/);
  assert.ok(said, 'docs/web.md gives the page\'s size as "about N kB (M kB through gzip -9"');
  let plain = 0, packed = 0;
  const site = process.env.BOBBLEKIN_SITE;
  const page = fs.readdirSync(site).filter(
      (name) => name === 'index.html' || name === 'bobblekin.wasm' || (name.endsWith('.js') && name !== 'service-worker.js'));
  assert.ok(page.includes('bobblekin.wasm') && page.includes('bobblekin.js'), page.join());
  for (const name of page) {
    const bytes = fs.readFileSync(path.join(site, name));
    plain += bytes.length;
    packed += zlib.gzipSync(bytes, { level: 9 }).length;
  }
  const near = (kb, bytes) => Math.abs(kb * 1000 - bytes) <= 0.03 * bytes;
  const figures = `the build: ${plain} bytes, ${packed} through gzip -9`;
  assert.ok(near(Number(said[1].replace(/,/g, '')), plain), `docs/web.md says about ${said[1]} kB; ${figures}`);
  assert.ok(near(Number(said[2].replace(/,/g, '')), packed), `docs/web.md says ${said[2]} kB compressed; ${figures}`);
});
