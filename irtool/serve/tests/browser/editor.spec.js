const fs = require('fs');
const path = require('path');
const { test, expect, downloaded, enter } = require('./fixtures');

test('a member edited on the page downloads as the very block encode writes for its tuning file', async ({ bench: page, workbench }) => {
  await page.click('#block-zeros');
  await expect(page.locator('#view-block h2')).toHaveText('Block · zeros, version 7');
  await page.keyboard.press('Alt+2');
  await enter(page, 'mTopRight.mAmbientOffsetHP', 288);
  await enter(page, 'mSwipeCount', '0x2a');
  await expect(page.locator('#view-editor .map-box[data-field="mTopRight.mAmbientOffsetHP"]')).toHaveText('288');
  await expect(page.locator('#view-editor .map-box[data-field="mSwipeCount"]')).toHaveText('42');

  const tuning = await downloaded(page, () => page.click('#editor-save-tuning'));
  const block = await downloaded(page, () => page.click('button[data-form=raw]'));
  fs.writeFileSync(path.join(workbench.dir, 'edited.json'), tuning);
  const cli = workbench.run(['encode', 'edited.json', '-o', 'cli.bin']);
  expect(cli.status, cli.stderr).toBe(0);
  expect(block.length).toBe(255);
  expect(Buffer.compare(block, fs.readFileSync(path.join(workbench.dir, 'cli.bin')))).toBe(0);
  // ... and the member sits where this hub's layout puts it.
  const offset = workbench.hub === 'kovish' ? 14 : 11;
  expect([...block.subarray(offset, offset + 2)]).toEqual([0x20, 0x01]);

  // The C array holds the same 255 bytes.
  const cArray = (await downloaded(page, () => page.click('button[data-form=c-array]'))).toString();
  const initializer = cArray.slice(cArray.indexOf('{'));
  expect(initializer.match(/0x[0-9a-f]{2}/g).map((b) => parseInt(b, 16))).toEqual([...block]);
});

test('the editor by keyboard: from the map, steps, Escape, a refused value, Enter, Tab', async ({ bench: page }) => {
  await page.click('#view-block .map-box[data-field="mSwipeCount"]');
  await expect(page.locator('#view-editor')).toBeVisible();
  const swipe = page.locator('input[data-field="mSwipeCount"]');
  const cell = page.locator('.field-cell', { has: swipe });
  const box = page.locator('#view-editor .map-box[data-field="mSwipeCount"]');
  await expect(swipe).toBeFocused();

  for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowUp');
  await page.keyboard.press('Shift+ArrowUp');
  await expect(swipe).toHaveValue('19');
  await expect(box).toHaveText('19');
  await expect(cell).toHaveClass(/changed/);
  await expect(box).toHaveClass(/changed/);

  await page.keyboard.press('Escape');
  await expect(swipe).toHaveValue('0');
  await expect(box).toHaveText('0');
  await expect(cell).not.toHaveClass(/changed/);

  await page.keyboard.press('Control+a');
  await page.keyboard.type('300');
  await expect(cell.locator('.refusal')).toHaveText('mSwipeCount: 300 does not fit 1 byte (0 to 255); the hub would receive 0x2c (44)');
  await expect(swipe).toHaveAttribute('aria-invalid', 'true');
  await page.keyboard.press('Escape');
  await expect(cell.locator('.refusal')).toBeHidden();
  await expect(swipe).toHaveAttribute('aria-invalid', 'false');

  await page.keyboard.press('Control+a');
  await page.keyboard.type('7');
  await page.keyboard.press('Enter');
  await page.keyboard.press('Escape');
  await expect(swipe, 'Escape goes back to the value Enter committed').toHaveValue('7');
  await expect(box).toHaveText('7');

  await page.keyboard.press('Tab');
  const next = await page.evaluate(() => document.activeElement.dataset.field);
  expect(next).toBeTruthy();
  expect(next).not.toBe('mSwipeCount');
  await page.keyboard.press('Shift+Tab');
  await expect(swipe).toBeFocused();
});
