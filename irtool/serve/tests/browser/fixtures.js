// Each test's own server and simulated hub, and a page on it that fails the
// test on any console error, page error or failed request.
const fs = require('fs');
const path = require('path');
const { test: base, expect } = require('@playwright/test');
const { Workbench } = require('./serve_process');

const READY_MS = 15000;
const GOLDEN_TRACE = path.resolve(__dirname, '../../../../tests/trace/golden/scenario-x86_64.jsonl');

const test = base.extend({
  hub: ['kovish', { option: true }],

  workbench: async ({ hub }, use, testInfo) => {
    const workbench = new Workbench(hub, testInfo.outputPath('bench'));
    await test.step('ambrix-ir serve starts', () => workbench.start(['--trace', GOLDEN_TRACE]));
    await use(workbench);
    await test.step('ambrix-ir serve ends on SIGTERM', () => workbench.stop());
  },

  bench: async ({ page, workbench }, use) => {
    const problems = [];
    page.on('console', (m) => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
    page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
    page.on('requestfailed', (r) => problems.push(`failed: ${r.url()} ${r.failure()?.errorText}`));
    page.on('response', (r) => { if (r.status() >= 400) problems.push(`HTTP ${r.status()}: ${r.url()}`); });
    await page.goto(workbench.url);
    await pageReady(page);
    await use(page);
    expect(problems, 'console errors and failed requests').toEqual([]);
  },
});

// The page loaded: the session, the tables and the first block fetched, the
// map drawn and the editor filled (body[data-ready]). On two busy cores that
// takes a median of 0.6 s after the navigation (the worst seen 1.5 s); the
// ceiling is 25 times that.
async function pageReady(page) {
  await page.waitForSelector('body[data-ready]', { timeout: READY_MS });
}

// Two animation frames: what the page drew on the last frame is on screen,
// and what it changes in answer to the size of a view just shown (a
// ResizeObserver's callback, a redraw it asked for) happened in between.
async function nextFrames(page) {
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

// Saves what a click downloads; resolves with its bytes.
async function downloaded(page, click) {
  const [download] = await Promise.all([page.waitForEvent('download'), click()]);
  return fs.readFileSync(await download.path());
}

// The block the page's editor holds now, as the raw download gives it.
async function pageBlock(page) {
  await page.keyboard.press('Alt+2');
  return downloaded(page, () => page.click('button[data-form=raw]'));
}

// Types a value into a member's field and commits it, as an engineer would.
async function enter(page, member, value) {
  const field = page.locator(`input[data-field="${member}"]`);
  await field.fill(String(value));
  await field.press('Enter');
}

module.exports = { test, expect, downloaded, pageBlock, enter, pageReady, nextFrames, GOLDEN_TRACE };
