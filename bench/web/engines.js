// The page's sound in each browser engine over the same path, printed,
// never judged: headed, with real sound output (bench/web_figures.sh gives
// them a display and a sound server of their own). The path is the one the
// engines' test holds (cutsPath in tests/web/page_checks.js): W typed eight
// times over the title tune, each cutting the sound made ahead; then the
// worklet's own counts: the quanta it ran dry (since sound started, and
// over the Ws), the cuts that came after it had played past them, and a
// message's round trip to it as sound began.
//
//   node engines.js http://127.0.0.1:PORT/    ENGINES=chromium,firefox,webkit RUNS=3
'use strict';
const { DRIVERS } = require('../../tests/web/engine_drivers.js');
const { cutsPath } = require('../../tests/web/page_checks.js');

const base = process.argv[2] || 'http://127.0.0.1:8000/';

(async () => {
  for (const engine of (process.env.ENGINES || 'chromium,firefox,webkit').split(',')) {
    const browser = await DRIVERS[engine]();
    try {
      for (let run = 0; run < +(process.env.RUNS || 3); ++run) {
        const page = await browser.open(base + '?phase=0');
        const r = await cutsPath(page);
        const rtt = r.rtt ? `round trip to the worklet median ${r.rtt.median.toFixed(1)} ms, most ${r.rtt.most.toFixed(1)} ms` : 'no round trip timed';
        console.log(`${engine}: ${r.dry} quanta ran dry (${r.dryOverWs} over the Ws), ${r.late} of ${r.cuts} cuts late (the least left to play ` +
                    `${Number.isFinite(r.least) ? r.least.toFixed(1) : '-'} ms); ${rtt}; base latency ${((r.base || 0) * 1000).toFixed(1)} ms`);
        await page.close();
      }
    } finally {
      await browser.close();
    }
  }
})();
