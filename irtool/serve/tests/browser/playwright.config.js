// The workbench in Debian's Chromium, headless, against both hub kinds.
//
// The ceilings are sized for a machine of two cores, busy beside the suite
// (another test at full speed, builds at low priority), with the server
// sanitized in one build. Measured there (step_times.js; both cores shared
// with a busy loop each; host and sanitized builds, ten runs each), the
// waits the tests make take:
//   - a page's answer to one action (an expect, a click, a fill): a median
//     of 0.4 s for the slowest, the worst seen 0.8 s; three more live
//     samples (the page asks 200 ms after each answer): median 0.95 s,
//     worst 1.1 s;
//   - the page's load to body[data-ready]: median 0.6 s, worst 1.5 s;
//   - a test: median 7.3 s for the slowest (every view, worked), 16 s for a
//     million exchanges (the traces view's tests);
//   - the whole run: median 70 s, worst 83 s.
// Each ceiling below is ten times and more the median of what it bounds, and
// one that is reached fails naming what it waited for. No test is retried.
const path = require('path');
const { defineConfig } = require('@playwright/test');
const { chromiumPath, chromiumArgs } = require('./serve_process');

module.exports = defineConfig({
  testDir: __dirname,
  outputDir: process.env.BROWSER_TEST_OUTPUT || path.join(require('os').tmpdir(), 'ambrix-ir-browser-tests'),
  // Two at a time, on two cores too: each wait above stays far below its
  // ceiling so, and the run takes 70 s where one at a time takes 105 s.
  workers: 2,
  fullyParallel: true,
  retries: 0,
  // Every expect waits up to 15 s for its condition: 15 times the slowest
  // median (three live samples), 37 times the slowest answer's.
  expect: { timeout: 15000 },
  // A test's ceiling: 16 times the slowest test's median, and more than a
  // test whose server neither starts nor ends in time takes to fail by name
  // (serve_process.js: 30 s, 60 s).
  timeout: 120000,
  // The whole run's: 13 times its median. ctest's TIMEOUT for the suite
  // (CMakeLists.txt) lies above it, so that a run that reaches it still
  // reports which tests were left running.
  globalTimeout: 900000,
  reporter: [['list']],
  use: {
    headless: true,
    viewport: { width: 1280, height: 800 },
    acceptDownloads: true,
    // A click, a fill, a key press waiting for its element, and a page's
    // load: as an expect.
    actionTimeout: 15000,
    navigationTimeout: 15000,
    launchOptions: { executablePath: chromiumPath(), args: chromiumArgs },
  },
  projects: [
    { name: 'kovish', use: { hub: 'kovish' } },
    { name: 'stm401', use: { hub: 'stm401' } },
  ],
});
