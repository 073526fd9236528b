// The workbench in Debian's Chromium, headless, against both hub kinds.
const path = require('path');
const { defineConfig } = require('@playwright/test');
const { chromiumPath, chromiumArgs } = require('./serve_process');

module.exports = defineConfig({
  testDir: __dirname,
  outputDir: process.env.BROWSER_TEST_OUTPUT || path.join(require('os').tmpdir(), 'ambrix-ir-browser-tests'),
  workers: 2,
  fullyParallel: true,
  timeout: 30000,
  expect: { timeout: 5000 },
  reporter: [['list']],
  use: {
    headless: true,
    viewport: { width: 1280, height: 800 },
    acceptDownloads: true,
    launchOptions: { executablePath: chromiumPath(), args: chromiumArgs },
  },
  projects: [
    { name: 'kovish', use: { hub: 'kovish' } },
    { name: 'stm401', use: { hub: 'stm401' } },
  ],
});
