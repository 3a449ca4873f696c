// Lighthouse's scores for the page, as a phone and as a desktop, printed,
// never judged: run from its npm package on Debian's Chromium, headless,
// with no network but the page's own server.
//
//   node lighthouse.js http://127.0.0.1:PORT/
'use strict';
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const url = process.argv[2] || 'http://127.0.0.1:8000/';
const cli = path.join(__dirname, 'node_modules', '.bin', 'lighthouse');
const out = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'bobblekin-lighthouse-')), 'report.json');
for (const preset of ['mobile', 'desktop']) {
  execFileSync(cli, [url, '--quiet', '--output=json', `--output-path=${out}`,
                     '--only-categories=performance,accessibility,best-practices,seo',
                     '--chrome-flags=--headless=new --no-sandbox --disable-gpu',
                     ...(preset === 'desktop' ? ['--preset=desktop'] : [])],
               { env: { ...process.env, CHROME_PATH: process.env.CHROMIUM || '/usr/bin/chromium' }, stdio: ['ignore', 'ignore', 'inherit'] });
  const report = JSON.parse(fs.readFileSync(out, 'utf8'));
  const scores = Object.values(report.categories).map((c) => `${c.title} ${Math.round(c.score * 100)}`).join(', ');
  console.log(`lighthouse (${preset}): ${scores}; layout shift ${report.audits['cumulative-layout-shift'].numericValue.toFixed(3)}`);
}
fs.rmSync(path.dirname(out), { recursive: true, force: true });
