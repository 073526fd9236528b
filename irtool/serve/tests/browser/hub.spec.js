const { test, expect, pageBlock, enter, downloaded } = require('./fixtures');
const { ledAnalytics } = require('./serve_process');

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

test('the live plot takes samples as another process changes the readings, and pauses', async ({ bench: page, workbench }) => {
  const hub = workbench.hub;
  workbench.setRegisters({ [hub]: { 0x50: ledAnalytics([100, 200]) } });
  await page.keyboard.press('Alt+4');
  const latest = page.locator('[data-value="mAmbientMinRead"]');
  await expect(latest).toHaveText('100');
  await expect(page.locator('[data-value="mAmbientMaxRead"]')).toHaveText('200');

  workbench.setRegisters({ [hub]: { 0x50: ledAnalytics([4660, 200]) } });
  await expect(latest).toHaveText('4660');
  await expect.poll(async () => Number(await page.locator('#live-plot').getAttribute('data-samples'))).toBeGreaterThan(3);

  const csv = (await downloaded(page, () => page.click('#live-csv'))).toString().trim().split('\n');
  const column = csv[0].split(',').indexOf('mAmbientMinRead');
  const values = csv.slice(1).map((line) => Number(line.split(',')[column]));
  expect(values).toContain(100);
  expect(values[values.length - 1]).toBe(4660);
  expect(values.indexOf(4660), 'the change comes after the old values').toBeGreaterThan(values.lastIndexOf(100));

  await page.click('#live-pause');
  await page.waitForTimeout(300);
  const paused = await page.locator('#live-plot').getAttribute('data-samples');
  await page.waitForTimeout(700);
  await expect(page.locator('#live-plot')).toHaveAttribute('data-samples', paused);
});
