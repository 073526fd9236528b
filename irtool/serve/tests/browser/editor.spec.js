const fs = require('fs');
const path = require('path');
const { test, expect, downloaded, enter, GOLDEN_TRACE } = require('./fixtures');

// Two bases: zeros in the hub's own layout, and the block a trace's exchange
// carried (kovish's, whatever the hub), whose other bytes must stay.
const BASES = [
  { name: 'zeros', load: (page) => page.click('#block-zeros'), heading: 'zeros, version 7' },
  {
    name: 'a trace\'s exchange',
    load: async (page) => {
      await page.selectOption('#block-trace-file', 'scenario-x86_64.jsonl');
      await page.fill('#block-trace-seq', '20');
      await page.click('#block-load-trace');
    },
    heading: 'scenario-x86_64.jsonl#20',
    hub: 'kovish',
    base: `${GOLDEN_TRACE}#20`,
  },
];

for (const base of BASES) {
  test(`members edited over ${base.name} download as the very block encode writes for the tuning file`, async ({ bench: page, workbench }) => {
    const hub = base.hub || workbench.hub;
    await base.load(page);
    await expect(page.locator('#view-block h2')).toHaveText(`Block · ${base.heading}`);
    await page.keyboard.press('Alt+2');
    // A tuning file of one member, loaded over the base, then two members typed.
    const loaded = path.join(workbench.dir, 'one-member.json');
    fs.writeFileSync(loaded, JSON.stringify({ format: 'ambrix-ir-tuning', formatVersion: 1, tuningVersion: 7, mBottomLeft: { mAmbientSelection: 9 } }));
    await page.setInputFiles('#editor-tuning-file', loaded);
    await expect(page.locator('input[data-field="mBottomLeft.mAmbientSelection"]')).toHaveValue('9');
    await enter(page, 'mTopRight.mAmbientOffsetHP', 288);
    await enter(page, 'mSwipeCount', '0x2a');
    await expect(page.locator('#view-editor .map-box[data-field="mTopRight.mAmbientOffsetHP"]')).toHaveText('288');
    await expect(page.locator('#view-editor .map-box[data-field="mSwipeCount"]')).toHaveText('42');

    const tuning = await downloaded(page, () => page.click('#editor-save-tuning'));
    const block = await downloaded(page, () => page.click('button[data-form=raw]'));
    const baseArgs = base.base ? `--base ${path.basename(base.base)} ` : '';
    await expect(page.locator('#run-list li').first()).toContainText(
      `ambrix-ir encode workbench.json ${baseArgs}--hub ${hub} --format raw -o block.bin`);
    fs.writeFileSync(path.join(workbench.dir, 'edited.json'), tuning);
    const cli = workbench.run(['encode', 'edited.json', ...(base.base ? ['--base', base.base] : []), '-o', 'cli.bin']);
    expect(cli.status, cli.stderr).toBe(0);
    expect(block.length).toBe(255);
    expect(Buffer.compare(block, fs.readFileSync(path.join(workbench.dir, 'cli.bin')))).toBe(0);
    // The tuning file alone makes the same block: it holds the base's header and other bytes.
    const alone = workbench.run(['encode', 'edited.json', '-o', 'alone.bin']);
    expect(alone.status, alone.stderr).toBe(0);
    expect(Buffer.compare(block, fs.readFileSync(path.join(workbench.dir, 'alone.bin')))).toBe(0);
    // ... and the members sit where the layout puts them.
    const offset = hub === 'kovish' ? 14 : 11;
    expect([...block.subarray(offset, offset + 2)]).toEqual([0x20, 0x01]);
    expect(block[hub === 'kovish' ? 56 : 52]).toBe(9);

    // The C array holds the same 255 bytes.
    const cArray = (await downloaded(page, () => page.click('button[data-form=c-array]'))).toString();
    const initializer = cArray.slice(cArray.indexOf('{'));
    expect(initializer.match(/0x[0-9a-f]{2}/g).map((b) => parseInt(b, 16))).toEqual([...block]);
  });
}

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

test('Ctrl+Z and Ctrl+Shift+Z step across fields, a field\'s typing is one step, revert all is one more, and none of it reaches the hub', async ({ bench: page, workbench }) => {
  const hubBefore = workbench.run(['read', '-o', '-']).stdout;
  await page.keyboard.press('Alt+2');
  const names = ['mSwipeCount', 'mTopRight.mAmbientSelection', 'mSwipeHighThreshold'];
  const values = () => Promise.all(names.map((n) => page.locator(`input[data-field="${n}"]`).inputValue()));
  await enter(page, names[0], 4);
  await enter(page, names[1], 2);
  // Typed key by key: one step, not three.
  await page.click(`input[data-field="${names[2]}"]`);
  await page.keyboard.press('Control+a');
  await page.keyboard.type('900');
  await page.keyboard.press('Enter');
  await expect.poll(values).toEqual(['4', '2', '900']);

  // Each row: the keys pressed, then what the three fields hold.
  const steps = [
    ['Control+z', ['4', '2', '0']],
    ['Control+z', ['4', '0', '0']],
    ['Control+Shift+z', ['4', '2', '0']],
    ['Control+Shift+z', ['4', '2', '900']],
    ['Control+Shift+z', ['4', '2', '900']],  // nothing more to redo
    ['revert all', ['0', '0', '0']],
    ['Control+z', ['4', '2', '900']],
  ];
  for (const [keys, wanted] of steps) {
    if (keys === 'revert all') await page.click('#editor-revert-all');
    else await page.keyboard.press(keys);
    await expect.poll(values, `after ${keys}`).toEqual(wanted);
  }
  // The map shows what encode made of the fields after the last step.
  await expect(page.locator('#view-editor .map-box[data-field="mSwipeHighThreshold"]')).toHaveText('900');
  await expect(page.locator('.field-cell.changed')).toHaveCount(3);

  // Escape takes back one field's typing and leaves no step of it.
  await page.click(`input[data-field="${names[0]}"]`);
  await page.keyboard.press('Control+a');
  await page.keyboard.type('77');
  await page.keyboard.press('Escape');
  await expect.poll(values).toEqual(['4', '2', '900']);
  await page.keyboard.press('Control+z');
  await expect.poll(values, 'the undo after Escape').toEqual(['4', '2', '0']);

  const log = await (await workbench.api('/api/hub/log?after=0')).json();
  expect(log.entries.filter((e) => e.request === 'IR_CONFIG_SET'), 'exchanges that write the hub').toEqual([]);
  expect(Buffer.compare(workbench.run(['read', '-o', '-']).stdout, hubBefore), 'the hub\'s block').toBe(0);
});
