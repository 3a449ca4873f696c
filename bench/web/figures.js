// The page's figures in headless Chromium, printed, never judged: the first
// frame after the request, the layout shift before it, the CPU the tab
// takes while the program waits for a key (on the title before any sound, on
// the Build screen with the tune, and after the tune), and the delay from a
// key to its sound; and
// before them the floor under those: what the browser itself costs for a
// page with a running AudioContext and nothing of ours (floor.js).
//
//   node figures.js http://127.0.0.1:PORT/   (bench/web_figures.sh serves the page and runs it)
// MACHINES=pc,pcjr chooses the machines; FIGURES=floor,cpu,key which figures;
// KEYS=shown measures with the keys on the screen switched on.
'use strict';
const { chromium } = require('playwright-core');
const { cpuOver } = require('./cpu.js');
const { printFloor } = require('./floor.js');
const { recordAudio, measureWink } = require('./key_to_sound.js');
const { layoutShiftInPage } = require('../../tests/web/page_checks.js');

const base = process.argv[2] || 'http://127.0.0.1:8000/';

// The layout shift from the first paint to the title, as the browser adds
// it up, on a phone and a laptop; the program comes 500 ms late, as on a
// slow network, so that the page is painted before it starts.
async function printLayoutShift(browser, url) {
  for (const [name, options] of [['phone', { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true }],
                                 ['laptop', { viewport: { width: 1280, height: 800 } }]]) {
    const context = await browser.newContext(options);
    await context.route('**/bobblekin.js', async (route) => { await new Promise((r) => setTimeout(r, 500)); await route.continue(); });
    const page = await context.newPage();
    await page.goto(url + '?phase=0');
    await page.waitForFunction(() => window.bobblekin && window.bobblekin.frames > 0);
    await page.waitForTimeout(500);
    const shift = await page.evaluate(layoutShiftInPage);
    console.log(`${name}: layout shift ${shift.toFixed(3)} from the first paint to the title (0.1 is "good")`);
    await context.close();
  }
}

(async () => {
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
  const wanted = (process.env.FIGURES || 'floor,shift,cpu,key').split(',');
  if (wanted.includes('floor')) await printFloor(browser, base, ['interactive', 0], 10);
  if (wanted.includes('shift')) await printLayoutShift(browser, base);
  for (const machine of (process.env.MACHINES || 'pc,pcjr').split(',')) {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.addInitScript(recordAudio);
    if (process.env.KEYS === 'shown') await page.addInitScript(() => localStorage.setItem('bobblekin.keys', 'on'));
    const t0 = Date.now();
    await page.goto(base + '?machine=' + machine);
    await page.waitForFunction(() => window.bobblekin && window.bobblekin.frames > 0);
    const first = await page.evaluate(() => window.bobblekin.firstFrameAt);
    console.log(`${machine}: first frame ${first.toFixed(0)} ms after the navigation began (${Date.now() - t0} ms as the test saw it)`);
    await page.waitForTimeout(2000);
    if (wanted.includes('cpu')) console.log(`${machine}: title, no sound started yet:`, await cpuOver(process.pid, page, 10));
    for (const key of ['Space', 'y', 'n']) { await page.keyboard.press(key); await page.waitForTimeout(500); }
    await page.waitForTimeout(1500);
    if (wanted.includes('cpu')) {
      console.log(`${machine}: Build screen waiting for a key, the tune playing:`, await cpuOver(process.pid, page, 10));
      await page.click('#sound');
      await page.waitForTimeout(5000);
      console.log(`${machine}: the same, muted:`, await cpuOver(process.pid, page, 10));
      await page.click('#sound');
    }
    // Key to sound: Program mode, then W; the wink's C7 without its twelfth below.
    await page.keyboard.press('2');
    await page.waitForTimeout(1000);
    // Then again half a second after the page's thread was held up for
    // 100 ms, as a busy computer may hold it: the output runs dry meanwhile.
    for (let n = 0; wanted.includes('key') && n < 8; ++n) {
      const stalled = n >= 5;
      if (stalled) {
        await page.evaluate(() => { const t = performance.now(); while (performance.now() - t < 100); });
        await page.waitForTimeout(500);
      }
      const d = await measureWink(page);
      const what = `${machine}: key to sound${stalled ? ' after a stall' : ''}`;
      if (!d) { console.log(`${what}: the wink was not found`); continue; }
      console.log(`${what} ${d.total.toFixed(1)} ms = handed over after ${d.handed.toFixed(1)}` +
                  ` + ${d.queued.toFixed(1)} in our queue + ${d.output.toFixed(1)} the browser's output (base + device)`);
    }
    // A key cuts the sound made ahead where the worklet will not yet have
    // played: what it still had to play when the cut came, and how often it
    // had played past it already (the start of the key's sound then skipped).
    const cuts = await page.evaluate(() => {
      const s = window.bobblekin;
      return s.cutMargins ? { cuts: s.cuts, late: s.lateCuts, margins: s.cutMargins } : null;  // null: a page before cuts
    });
    if (wanted.includes('key') && cuts) {
      const margins = cuts.margins.slice().sort((a, b) => a - b);
      console.log(`${machine}: ${cuts.cuts} cuts, ${cuts.late} too late; left to play when the cut came:` +
                  ` least ${margins.length ? margins[0].toFixed(1) : '-'} ms,` +
                  ` median ${margins.length ? margins[margins.length >> 1].toFixed(1) : '-'} ms`);
    }
    // Once the tune is over (it plays for 80 s from the start), the program
    // waits for a key in silence: the floor a page that was started sits on.
    if (wanted.includes('cpu')) {
      await page.waitForTimeout(Math.max(0, 84000 - (Date.now() - t0)));
      console.log(`${machine}: Program screen waiting for a key after the tune:`, await cpuOver(process.pid, page, 10));
    }
    await page.close();
  }
  await browser.close();
})();
