// The page in the three browser engines a child may meet it in, headed, with
// a real sound output (scripts/web_engines_test.sh gives them an X display
// and a sound server of their own): Chromium, Firefox and WebKit (the engine
// of Safari on an iPad or an iPhone). In each: the child's path by keys to a
// face the headless runner draws to the pixel, the whole of the wink's sound
// played for a letter after the tune and for one after six seconds of
// quiet, a path of cuts where no more than a couple come late, taps on the
// keys on the screen, and a start with no network. Then WebKit's dry
// quanta against Chromium's over that path, and Firefox with no sound
// device saying so.
//
//   BOBBLEKIN_SITE=build-web/site BOBBLEKIN_BIN=build/bobblekin ENGINES=chromium,firefox,webkit \
//   DISPLAY=... node --test engines.test.js
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const checks = require('./page_checks.js');
const { DRIVERS } = require('./engine_drivers.js');

const SITE = process.env.BOBBLEKIN_SITE || path.join(__dirname, '..', '..', 'build-web', 'site');
const ENGINES = (process.env.ENGINES || 'chromium,firefox,webkit').split(',');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// How many of the headless runner's samples are sound, from a W typed in
// Program mode after the title tune: the whole of the wink's two tones.
function winkSamples() {
  const script = path.join(checks.tmp, 'wink.txt'), wav = path.join(checks.tmp, 'wink.wav');
  fs.writeFileSync(script, ['wait 1s', 'key space', 'wait 500ms', 'key y', 'key n', 'wait 200ms', 'key 2', 'wait 85s',
                            'key w', 'wait 3s', ''].join('\n'));
  execFileSync(process.env.BOBBLEKIN_BIN || path.join(__dirname, '..', '..', 'build', 'bobblekin'),
               ['--headless', '--script', script, '--wav', wav]);
  const data = fs.readFileSync(wav);
  const start = 44 + Math.round(85.5 * 48000) * 2;
  let loud = 0;
  for (let i = start; i + 1 < data.length; i += 2) if (data.readInt16LE(i) !== 0) ++loud;
  return loud;
}

async function waitFor(page, fn, what, ms = 5000, arg = undefined) {
  const until = Date.now() + ms;
  for (;;) {
    const v = await page.evaluate(fn, arg);
    if (v) return v;
    if (Date.now() > until) throw new Error(`${what} (waited ${ms} ms)`);
    await sleep(100);
  }
}

const frameOf = (page) => async () => checks.decodeFrame(await page.evaluate(checks.frameInPage));
const status = (page) => page.evaluate(() => {
  const s = window.bobblekin;
  return { audio: s.audio, loud: s.nonSilentSamples, dry: s.dryBlocks, late: s.lateCuts, frames: s.frames,
           hint: !document.getElementById('hint').hidden };
});

// The samples the worklet played that were sound, from the key on, once
// they stop growing.
async function soundAfter(page, key) {
  const before = (await status(page)).loud;
  await page.press(key);
  let last = before, still = 0;
  for (const until = Date.now() + 6000; Date.now() < until && still < 8; await sleep(100)) {
    const now = (await status(page)).loud;
    still = now === last && now !== before ? still + 1 : 0;
    last = now;
  }
  return last - before;
}

// Over the cuts' path, per engine: the quanta run dry and the cuts late.
const paths = {};
// Measured on a 15-core machine, idle and (most runs) with every core
// loaded by other work, nineteen runs an engine: late cuts 0 but for 1 in
// seven runs of the three engines' 57 and 2 in one (the page before,
// sixteen runs: Firefox 0 to 2, WebKit 0 to 7, 3 or more in nine, 6 in
// each of three idle runs); WebKit's dry quanta over Chromium's, -7 to 8
// (the page before: -4 to 141, over 12 in eleven of sixteen).
const LATE_CUTS = 2;
const MORE_DRY_THAN_CHROMIUM = 12;

for (const engine of ENGINES) {
  test(`${engine}: keys, the whole wink after the tune and after quiet, taps, and a start offline`, async (t) => {
    const title = checks.reference('title', ['wait 1s']);
    const face = checks.faceReference();
    const build = checks.reference('build', ['wait 1s', 'key space', 'wait 300ms', 'key y', 'key n', 'wait 100ms']);
    const wink = winkSamples();
    const server = await checks.serveFolder(SITE);
    const browser = await DRIVERS[engine]();
    try {
      // The child's path by keys: the first key starts the sound.
      const openedAt = Date.now();
      let page = await browser.open(server.url + '?phase=0');
      await waitFor(page, () => window.bobblekin && window.bobblekin.frames > 0, 'no frame');
      await checks.expectFrame(frameOf(page), title, `${engine}-title`);
      assert.ok((await status(page)).hint, 'the hint about sound shows until sound starts');
      for (const [n, key] of checks.FACE_KEYS.entries()) {
        await page.press(key);
        await sleep(n === 0 ? 500 : 250);
        if (n === 0) {
          await waitFor(page, () => window.bobblekin.audio === 'running', 'the first key did not start the sound', 3000);
          assert.ok(!(await status(page)).hint, 'the hint stays once sound runs');
        }
      }
      await checks.expectFrame(frameOf(page), face, `${engine}-face`);
      await page.press('2');

      // The tune ends 80 s after the machine starts: the wink's sound after
      // it, with the output resting, is all played, and so it is after six
      // seconds of quiet, when the output has been let go to sleep.
      await sleep(Math.max(0, openedAt + 81000 - Date.now()));
      let last = -1;
      for (;;) {  // no new sound for a second and a half
        const loud = (await status(page)).loud;
        if (loud === last) break;
        last = loud;
        await sleep(1500);
      }
      const afterTune = await soundAfter(page, 'w');
      await sleep(6000);
      const afterQuiet = await soundAfter(page, 'w');
      const s = await status(page);
      t.diagnostic(`the wink: ${afterTune} samples after the tune, ${afterQuiet} after 6 s of quiet, of ${wink}; ` +
                   `${s.dry} blocks ran dry, ${s.late} cuts late`);
      for (const [what, played] of [['after the tune', afterTune], ['after 6 s of quiet', afterQuiet]])
        assert.ok(Math.abs(played - wink) <= wink / 50, `${what}, the worklet played ${played} of the wink's ${wink} samples`);
      await page.close();

      // The same path in every engine, W cutting the sound made ahead over
      // the tune: the cuts reach the worklet before it plays past them (a
      // loaded machine may hold one message up past the latency the page
      // timed as sound began, so LATE_CUTS is allowed), and its dry quanta
      // are kept for the engines' comparison below.
      page = await browser.open(server.url + '?phase=0');
      await waitFor(page, () => window.bobblekin && window.bobblekin.frames > 0, 'no frame');
      const cuts = await checks.cutsPath(page);
      paths[engine] = cuts;
      t.diagnostic(`the cuts' path: ${cuts.dry} quanta ran dry (${cuts.dryOverWs} over the Ws), ${cuts.late} of ${cuts.cuts} cuts late ` +
                   `(the least left to play ${cuts.least.toFixed(1)} ms)`);
      assert.ok(cuts.cuts >= 8, `only ${cuts.cuts} cuts on the cuts' path`);
      assert.ok(cuts.late <= LATE_CUTS, `${cuts.late} of ${cuts.cuts} cuts came after the worklet played past them`);
      await page.close();

      // The Full-screen button as the first click: full screen, and sound.
      page = await browser.open(server.url + '?phase=0');
      await waitFor(page, () => window.bobblekin && window.bobblekin.frames > 0, 'no frame');
      const button = await page.evaluate(() => {
        const b = document.getElementById('fullscreen'), r = b.getBoundingClientRect();
        return b.hidden ? null : { x: r.x + r.width / 2, y: r.y + r.height / 2 };
      });
      if (button) {
        await page.tapAt(button.x, button.y);
        await waitFor(page, () => document.fullscreenElement !== null, 'the first click on Full screen got none', 3000);
        await waitFor(page, () => window.bobblekin.audio === 'running', 'the first click did not start the sound', 3000);
        // Left again (without waiting on it: with no window manager, a
        // browser may never say it is done).
        await page.evaluate(() => { document.exitFullscreen().catch(() => {}); });
      } else {
        t.diagnostic('no full screen in this browser');
      }
      await page.close();

      // Taps on the keys on the screen, a finger's where the engine takes one.
      page = await browser.open(server.url + '?phase=0', { touch: true });
      await waitFor(page, () => window.bobblekin && window.bobblekin.frames > 0, 'no frame');
      // A session of its own, from the title (the page goes on from the one
      // it kept), with the keys on the screen shown.
      await checks.startAfresh(page, { keys: 'on' });
      for (const code of ['Space', 'KeyY', 'KeyN']) {
        const r = await page.evaluate((c) => {
          const b = document.querySelector(`[data-key="${c}"]`).getBoundingClientRect();
          return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
        }, code);
        await page.tapAt(r.x, r.y);
        await sleep(code === 'Space' ? 400 : 200);
      }
      await checks.expectFrame(frameOf(page), build, `${engine}-build-by-taps`);
      await waitFor(page, () => window.bobblekin.audio === 'running', 'the first tap did not start the sound', 3000);

      // Kept by the worker: with the server gone, the page starts all the
      // same, and goes on from the session it kept.
      await waitFor(page, () => navigator.serviceWorker.controller !== null, 'no worker keeps the page', 10000);
      await server.close();
      await page.reload();
      await waitFor(page, () => window.bobblekin && window.bobblekin.frames > 0, 'no start offline', 10000);
      await checks.expectFrame(frameOf(page), build, `${engine}-build-offline`);
      await page.close();
    } finally {
      await browser.close();
      await server.close();
    }
  });
}

// Firefox with no sound device (no sound server to reach, and ALSA told of
// no device): its audio context never runs, and the line under the picture
// says so instead of asking, again, for the key the child already pressed.
test('firefox with no sound device: the line says so', { skip: !ENGINES.includes('firefox') }, async () => {
  const server = await checks.serveFolder(SITE);
  const browser = await DRIVERS.firefox({ env: { PULSE_SERVER: 'unix:/nonexistent', ALSA_CONFIG_PATH: '/dev/null' } });
  try {
    const page = await browser.open(server.url + '?phase=0');
    await waitFor(page, () => window.bobblekin && window.bobblekin.frames > 0, 'no frame');
    await page.press('Space');
    const said = await waitFor(page, () => {
      const hint = document.getElementById('hint');
      return !hint.hidden && hint.textContent.startsWith('No sound') && hint.textContent;
    }, 'the hint never said why there is no sound', 5000);
    assert.strictEqual(said, 'No sound: no sound device');
    assert.notStrictEqual((await status(page)).audio, 'running', 'sound ran with no device');
  } finally {
    await browser.close();
    await server.close();
  }
});

// WebKit renders in bursts and takes messages between them: sound made
// ahead covers that, so that it runs dry no more often than Chromium over
// the same path (within what either moves from run to run on a busy machine).
test('webkit runs dry no more often than chromium over the same path',
     { skip: !(ENGINES.includes('webkit') && ENGINES.includes('chromium')) }, () => {
  assert.ok(paths.webkit && paths.chromium, 'an engine did not get through the cuts\' path');
  assert.ok(paths.webkit.dry <= paths.chromium.dry + MORE_DRY_THAN_CHROMIUM,
            `WebKit ran dry ${paths.webkit.dry} times, Chromium ${paths.chromium.dry}`);
});
