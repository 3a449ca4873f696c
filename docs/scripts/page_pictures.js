// The manual's pictures of the web page (docs/web.md): a phone upright and
// a tablet on its side, each with touch alone, a face built by tapping the
// keys on the screen (the keys of examples/build_a_face.txt), the tablet then
// writing a little program. Run by make_images.sh with the page served:
//
//   node docs/scripts/page_pictures.js http://127.0.0.1:PORT/ docs/images
'use strict';
const path = require('node:path');
const { chromium } = require(path.join(__dirname, '..', '..', 'tests', 'web', 'node_modules', 'playwright-core'));

const [base, folder] = process.argv.slice(2);
const FACE = ['Space', 'KeyY', 'KeyN', 'Enter', 'Space', 'Space', 'Enter', 'Enter', 'Space', 'Enter', 'Enter',
              'Escape', 'Space', 'Enter', 'Enter', 'Enter', 'Enter', 'Space', 'Space', 'Enter'];
const SHOTS = [
  { name: 'page_phone', options: { viewport: { width: 390, height: 844 }, deviceScaleFactor: 2 }, then: [] },
  { name: 'page_tablet', options: { viewport: { width: 1024, height: 768 }, deviceScaleFactor: 1 },
    then: ['Digit2', 'Space', 'KeyW', 'KeyC', 'KeyS', 'KeyT', 'KeyE'] },
];

(async () => {
  const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
                                          args: ['--disable-gpu', '--no-first-run'] });
  for (const shot of SHOTS) {
    const context = await browser.newContext({ ...shot.options, hasTouch: true, isMobile: true });
    const page = await context.newPage();
    await page.goto(base + '?phase=0');
    await page.waitForFunction(() => window.bobblekin && window.bobblekin.frames > 0);
    await page.waitForTimeout(500);
    for (const code of FACE.concat(shot.then)) {
      await page.tap(`[data-key="${code}"]`);
      await page.waitForTimeout(code === 'Space' && shot.then.length === 0 ? 300 : 250);
    }
    await page.waitForTimeout(500);
    const file = path.join(folder, shot.name + '.png');
    await page.screenshot({ path: file });
    console.log(file);
    await context.close();
  }
  await browser.close();
})().catch((e) => { console.error('page_pictures: ' + e.message); process.exit(1); });
