// Every view through axe-core, as the page's own CSP serves it: no critical
// or serious violation, empty, worked, and in the states between.
const { AxeBuilder } = require('@axe-core/playwright');
const { test, expect, enter, nextFrames } = require('./fixtures');
const { workedBench } = require('./worked_bench');

const VIEWS = ['block', 'editor', 'hub', 'live', 'compare', 'traces', 'verdict'];

test.skip(({ hub }) => hub !== 'kovish', 'what the page offers a reader does not depend on the hub kind');

// The critical and serious violations on the page as it is now, each with
// the elements it was found on.
async function violations(page) {
  await nextFrames(page);
  const { violations: found } = await new AxeBuilder({ page }).analyze();
  return found.filter((v) => v.impact === 'critical' || v.impact === 'serious')
    .map((v) => `${v.impact} ${v.id}: ${v.nodes.slice(0, 3).map((n) => n.target.join(' ')).join(' | ')}`);
}

async function everyView(page, state) {
  const found = [];
  for (const [i, view] of VIEWS.entries()) {
    await page.keyboard.press(`Alt+${i + 1}`);
    await expect(page.locator(`#view-${view}`)).toBeVisible();
    if (view === 'traces') await expect(page.locator('#view-traces .trace-row.loading')).toHaveCount(0);
    for (const v of await violations(page)) found.push(`${state}, ${view}: ${v}`);
  }
  return found;
}

test('no view has a critical or serious violation, empty or worked', async ({ bench: page, workbench }) => {
  const found = await everyView(page, 'empty');
  await workedBench(page, workbench);
  found.push(...await everyView(page, 'worked'));
  // A value the member cannot hold: the editor refuses it, the map says it is stale.
  await page.keyboard.press('Alt+2');
  await enter(page, 'mSwipeCount', 99999);
  await expect(page.locator('.field-cell.refused')).toHaveCount(1);
  for (const v of await violations(page)) found.push(`refused value, editor: ${v}`);
  await page.keyboard.press('Alt+1');
  for (const v of await violations(page)) found.push(`refused value, block: ${v}`);
  expect(found).toEqual([]);
});

test('the page has one h1, and nothing outside its landmarks', async ({ bench: page }) => {
  await expect(page.locator('h1')).toHaveCount(1);
  const { violations: found } = await new AxeBuilder({ page }).withRules(['region', 'page-has-heading-one', 'landmark-one-main']).analyze();
  expect(found.map((v) => v.id)).toEqual([]);
});

test('the map is one tab stop: arrows move between members, Enter edits the one named', async ({ bench: page }) => {
  const map = page.locator('#view-block .block-map');
  const members = map.locator('[role=button]');
  await expect(members.first()).toHaveAttribute('tabindex', '0');
  expect(await map.locator('[tabindex="0"]').count()).toBe(1);
  await members.first().focus();
  const names = [];
  for (let i = 0; i < 3; i++) {
    names.push(await page.evaluate(() => document.activeElement.getAttribute('aria-label')));
    await page.keyboard.press('ArrowRight');
  }
  // Each name says the member, its bytes and its value.
  expect(names[0]).toMatch(/^\S+, bytes? \d+(–\d+)?, value \S+/);
  expect(new Set(names).size).toBe(3);
  await page.keyboard.press('ArrowDown');
  const below = await page.evaluate(() => document.activeElement.dataset);
  expect(Number(below.offset)).toBeGreaterThan(16);
  await page.keyboard.press('Enter');
  await expect(page.locator('#view-editor')).toBeVisible();
  await expect(page.locator('.field-input:focus')).toHaveAttribute('data-field', below.field);
});

test('a file button is one tab stop, and opens the picker from the keyboard', async ({ bench: page }) => {
  const button = page.locator('#block-file-button');
  await button.focus();
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Tab');
  await expect(button).toBeFocused();
  await page.keyboard.press('Tab');
  expect(await page.evaluate(() => document.activeElement.id)).not.toBe('block-file');
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), button.press('Enter')]);
  expect(await chooser.element().getAttribute('id')).toBe('block-file');
});

test('the editor takes a keyboard user straight to a channel', async ({ bench: page }) => {
  await page.keyboard.press('Alt+2');
  const channels = await page.locator('.channel-jump button').evaluateAll((buttons) => buttons.map((b) => b.dataset.channel));
  expect(channels.length).toBeGreaterThan(2);
  for (const channel of channels) {
    await page.locator(`.channel-jump button[data-channel="${channel}"]`).press('Enter');
    const field = await page.evaluate(() => document.activeElement.dataset.field);
    if (channel === 'globals') expect(field).not.toContain('.');
    else expect(field.startsWith(`${channel}.`), `${channel}: ${field}`).toBe(true);
  }
});
