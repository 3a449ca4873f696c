// The three browser engines behind the same few calls, for the page's test
// in all three (engines.test.js) and its figures (bench/web/engines.js):
// each opens headed, on the X display and the sound server it is given
// (scripts/with-display-and-sound.sh), and open(url) gives a page with
// evaluate(fn, arg), press(key), tapAt(x, y), reload() and close().
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { startSession } = require('./webdriver_classic.js');

function onPath(name) {
  for (const dir of (process.env.PATH || '').split(':')) if (fs.existsSync(path.join(dir, name))) return path.join(dir, name);
  throw new Error(`no ${name} on PATH (scripts/install-packages.sh engines)`);
}

const DRIVERS = {
  async chromium() {
    const { chromium } = require('playwright-core');
    const browser = await chromium.launch({
      executablePath: process.env.CHROMIUM || onPath('chromium'), headless: false,
      args: ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
             '--disable-sync'],
    });
    return {
      close: () => browser.close(),
      async open(url, { touch = false } = {}) {
        const context = await browser.newContext(touch
          ? { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true, deviceScaleFactor: 3 }
          : { viewport: { width: 1280, height: 800 } });
        const page = await context.newPage();
        await page.goto(url);
        return {
          evaluate: (fn, arg) => page.evaluate(fn, arg),
          press: (key) => page.keyboard.press(key),
          tapAt: (x, y) => (touch ? page.touchscreen.tap(x, y) : page.mouse.click(x, y)),
          reload: () => page.reload(),
          close: () => context.close(),
        };
      },
    };
  },

  // Over WebDriver BiDi; puppeteer-core brings no browser of its own.
  // `env` is added to the browser's environment.
  async firefox({ env = {} } = {}) {
    const puppeteer = require('puppeteer-core');
    const browser = await puppeteer.launch({
      browser: 'firefox', executablePath: process.env.FIREFOX || onPath('firefox-esr'), headless: false,
      protocol: 'webDriverBiDi', defaultViewport: { width: 1280, height: 800 }, env: { ...process.env, ...env },
    });
    return {
      close: () => browser.close(),
      async open(url, { touch = false } = {}) {
        const page = await browser.newPage();
        await page.goto(url);
        return {
          evaluate: (fn, arg) => page.evaluate(fn, arg),
          press: (key) => page.keyboard.press(key === 'Space' ? ' ' : key),  // BiDi names it by its character
          tapAt: (x, y) => (touch ? page.touchscreen.tap(x, y) : page.mouse.click(x, y)),
          reload: () => page.reload(),
          close: () => page.close(),
        };
      },
    };
  },

  // WebKitGTK's MiniBrowser, over WebDriver classic. One window: a page
  // opened replaces the last.
  async webkit() {
    const session = await startSession(process.env.WEBKIT_DRIVER || onPath('WebKitWebDriver'), {
      browserName: 'MiniBrowser',
      'webkitgtk:browserOptions': { binary: process.env.MINIBROWSER || miniBrowser(), args: ['--automation'] },
    });
    return {
      close: () => session.close(),
      async open(url, { touch = false } = {}) {
        await session.setWindowSize(touch ? 390 : 1280, touch ? 844 : 800);
        await session.goto(url);
        return {
          evaluate: (fn, arg) => session.evaluate(fn, arg),
          press: (key) => session.press(key),
          // WebKitGTK's driver takes no touch: the mouse's pointer stands in.
          tapAt: (x, y) => session.tap(x, y, 'mouse'),
          reload: () => session.refresh(),
          close: async () => {},
        };
      },
    };
  },
};

function miniBrowser() {
  for (const dir of fs.readdirSync('/usr/lib')) {
    const candidate = path.join('/usr/lib', dir, 'webkit2gtk-4.1', 'MiniBrowser');
    if (fs.existsSync(candidate)) return candidate;
  }
  throw new Error('no MiniBrowser (scripts/install-packages.sh engines)');
}

module.exports = { DRIVERS };
