// The page's sound in each browser engine over the same path, printed,
// never judged: headed, with real sound output (bench/web_figures.sh gives
// them a display and a sound server of their own). The path: the title,
// Choices, then Program mode, where W is typed eight times, a second and a
// half apart, over the title tune: each W cuts the sound made ahead. Then
// the worklet's own counts: the quanta it ran dry, the cuts that came after
// it had played past them, and a message's round trip to it as sound began.
//
//   node engines.js http://127.0.0.1:PORT/    ENGINES=chromium,firefox,webkit RUNS=3
'use strict';
const { DRIVERS } = require('../../tests/web/engine_drivers.js');

const base = process.argv[2] || 'http://127.0.0.1:8000/';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function path(page) {
  for (const key of ['Space', 'y', 'n', '2']) { await page.press(key); await sleep(700); }
  for (let n = 0; n < 8; ++n) { await page.press('w'); await sleep(1500); }
  return page.evaluate(() => {
    const s = window.bobblekin;
    return { dry: s.dryBlocks, cuts: s.cuts, late: s.lateCuts, rtt: s.roundTripMs, base: s.baseLatency };
  });
}

(async () => {
  for (const engine of (process.env.ENGINES || 'chromium,firefox,webkit').split(',')) {
    const browser = await DRIVERS[engine]();
    try {
      for (let run = 0; run < +(process.env.RUNS || 3); ++run) {
        const page = await browser.open(base + '?phase=0');
        await sleep(1500);
        const r = await path(page);
        const rtt = r.rtt ? `round trip to the worklet median ${r.rtt.median.toFixed(1)} ms, most ${r.rtt.most.toFixed(1)} ms` : 'no round trip timed';
        console.log(`${engine}: ${r.dry} quanta ran dry, ${r.late} of ${r.cuts} cuts late; ${rtt};` +
                    ` base latency ${((r.base || 0) * 1000).toFixed(1)} ms`);
        await page.close();
      }
    } finally {
      await browser.close();
    }
  }
})();
