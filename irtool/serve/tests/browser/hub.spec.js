const fs = require('fs');
const path = require('path');
const { test, expect, pageBlock, enter, downloaded, pageReady } = require('./fixtures');
const { ledAnalytics, Workbench } = require('./serve_process');

test('apply from the page writes the editor\'s block to the hub, after a dry run, and shows the read-back', async ({ bench: page, workbench }) => {
  const before = workbench.run(['read', '-o', '-']).stdout;
  await page.keyboard.press('Alt+2');
  await enter(page, 'mTopRight.mAmbientSelection', 2);
  await enter(page, 'mSwipeHighThreshold', 900);
  const expected = await pageBlock(page);
  expect(Buffer.compare(expected, before), 'the edit changes the block').not.toBe(0);

  await page.keyboard.press('Alt+3');
  await page.click('#hub-versions');
  await expect(page.locator('.hub-results')).toContainText(`detected hub:      /dev/${workbench.hub}`);
  await page.click('#hub-dry-run');
  await expect(page.locator('.hub-results')).toContainText('mSwipeHighThreshold');
  await expect(page.locator('#hub-apply-confirm')).toBeFocused();
  expect(Buffer.compare(workbench.run(['read', '-o', '-']).stdout, before), 'a dry run writes nothing').toBe(0);

  await page.keyboard.press('Enter');
  await expect(page.locator('.hub-results')).toContainText('Read back from the hub');
  await expect(page.locator('.hub-results')).toHaveAttribute('data-applied', '0');
  const read = workbench.run(['read', '-o', '-']);
  expect(read.status, read.stderr).toBe(0);
  expect(Buffer.compare(read.stdout, expected)).toBe(0);
  const shown = await page.locator('.hub-results .hex-byte').allTextContents();
  expect(shown.map((b) => parseInt(b, 16))).toEqual([...read.stdout]);
  await expect(page.locator('.bus-log')).toContainText('IR_CONFIG_SET');
  // The apply's mark, for the plot of the readings.
  await page.keyboard.press('Alt+4');
  await expect(page.locator('#live-plot')).toHaveAttribute('data-marks', '1');
});

test('the block the Hub view reads goes on the bench in the Block view', async ({ bench: page, workbench }) => {
  // The hub's block changed by another process since the page read it.
  fs.writeFileSync(path.join(workbench.dir, 'other.json'),
    JSON.stringify({ format: 'ambrix-ir-tuning', formatVersion: 1, tuningVersion: 7, mSwipeCount: 5 }));
  const applied = workbench.run(['apply', 'other.json']);
  expect(applied.status, applied.stderr).toBe(0);
  const swipes = page.locator('#view-block .map-box[data-field="mSwipeCount"]');
  await expect(swipes).toHaveText('0');

  await page.keyboard.press('Alt+3');
  await page.click('#hub-read');
  await page.click('.hub-results button');
  await expect(page.locator('#view-block')).toBeVisible();
  await expect(swipes).toHaveText('5');
  const read = workbench.run(['read', '-o', '-']);
  const shown = await page.locator('#view-block .hex-byte').allTextContents();
  expect(shown.map((b) => parseInt(b, 16))).toEqual([...read.stdout]);
});

test('the live plot takes samples as another process changes the readings, and pauses', async ({ bench: page, workbench }) => {
  const hub = workbench.hub;
  // The readings the page asks the server for, counted in the page as it asks.
  await page.evaluate(() => {
    window.readingsAsked = 0;
    const fetched = window.fetch;
    window.fetch = (resource, ...rest) => {
      if (String(resource).startsWith('/api/hub/readings')) window.readingsAsked++;
      return fetched(resource, ...rest);
    };
  });
  const asked = () => page.evaluate(() => window.readingsAsked);
  const plot = page.locator('#live-plot');
  const samples = async () => Number(await plot.getAttribute('data-samples'));

  workbench.setRegisters({ [hub]: { 0x50: ledAnalytics([100, 200]) } });
  await page.keyboard.press('Alt+4');
  const latest = page.locator('[data-value="mAmbientMinRead"]');
  await expect(latest).toHaveText('100');
  await expect(page.locator('[data-value="mAmbientMaxRead"]')).toHaveText('200');

  workbench.setRegisters({ [hub]: { 0x50: ledAnalytics([4660, 200]) } });
  await expect(latest).toHaveText('4660');
  // The time a sample takes while the plot runs: the page asks 200 ms after
  // the last answer came.
  const [from, fromSamples] = [Date.now(), await samples()];
  await expect.poll(samples, 'three more samples').toBeGreaterThanOrEqual(fromSamples + 3);
  const period = (Date.now() - from) / (await samples() - fromSamples);

  const csv = (await downloaded(page, () => page.click('#live-csv'))).toString().trim().split('\n');
  const column = csv[0].split(',').indexOf('mAmbientMinRead');
  const values = csv.slice(1).map((line) => Number(line.split(',')[column]));
  expect(values).toContain(100);
  expect(values[values.length - 1]).toBe(4660);
  expect(values.indexOf(4660), 'the change comes after the old values').toBeGreaterThan(values.lastIndexOf(100));

  await page.click('#live-pause');
  await expect(page.locator('#live-pause')).toHaveAttribute('aria-pressed', 'true');
  const [askedAtPause, samplesAtPause] = [await asked(), await samples()];
  // That a paused plot asks for nothing more can only be shown by waiting:
  // ten of the periods it took a sample in while running (2 s at least), in
  // which a running plot asks about ten times. The one reading asked for
  // before the pause may still land in the plot.
  await page.waitForTimeout(Math.max(2000, 10 * period));
  expect(await asked(), 'readings asked for while paused').toBe(askedAtPause);
  expect(await samples(), 'samples taken while paused').toBeLessThanOrEqual(samplesAtPause + 1);
});

test('with a slow hub, Versions says what it waits for, keeps its button disabled, and does not wait behind the page\'s polls', async ({ page, hub }, testInfo) => {
  test.skip(hub !== 'kovish', 'the waiting does not depend on the hub kind');
  // Each exchange holds the server 1.5 s; versions makes two.
  const EXCHANGE_MS = 1500;
  const workbench = new Workbench(hub, testInfo.outputPath('slow'));
  workbench.env.AMBRIX_SIM_DELAY_MS = String(EXCHANGE_MS);
  await workbench.start();
  try {
    const inFlight = new Set();
    page.on('request', (r) => { if (r.url().includes('/api/hub/readings')) inFlight.add(r); });
    const settled = (r) => inFlight.delete(r);
    page.on('requestfinished', settled);
    page.on('requestfailed', settled);
    await page.goto(workbench.url);
    await pageReady(page);
    // The live view polls the hub while it is shown; hidden, it stops, and
    // the reading it asked for last is answered.
    await page.keyboard.press('Alt+4');
    await expect(page.locator('#live-plot')).toHaveAttribute('data-samples', /[1-9]/, { timeout: 30000 });
    await page.keyboard.press('Alt+3');
    await expect.poll(() => inFlight.size, { timeout: 30000 }).toBe(0);

    const versions = page.locator('#hub-versions');
    const started = Date.now();
    await versions.click();
    await expect(versions).toBeDisabled();
    await expect(page.locator('#view-hub .action-message')).toContainText(/versions: waiting for the hub… \d+\.\d s/);
    await expect(page.locator('.hub-results')).toContainText('firmware version', { timeout: 30000 });
    const took = Date.now() - started;
    await expect(versions).toBeEnabled();
    expect(inFlight.size, 'readings asked for while the live view was hidden').toBe(0);
    // Its own two exchanges, and less than one more: no reading in between.
    expect(took).toBeGreaterThanOrEqual(2 * EXCHANGE_MS);
    expect(took).toBeLessThan(3 * EXCHANGE_MS);
  } finally {
    await workbench.stop();
  }
});
