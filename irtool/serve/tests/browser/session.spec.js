// The session through a day: edits kept across a reload and a restarted
// server, one banner in plain words when the server is gone or the page's
// session is, and Back and Forward between views.
const { test, expect, enter, pageReady } = require('./fixtures');

// A page on the workbench that records, rather than fails on, what the
// console says: these tests stop the server under it on purpose.
async function watchedPage(page, url) {
  const seen = { consoleErrors: [], apiCalls: 0 };
  page.on('console', (m) => { if (m.type() === 'error') seen.consoleErrors.push(m.text()); });
  page.on('pageerror', (e) => seen.consoleErrors.push(`page error: ${e.message}`));
  page.on('request', (r) => { if (new URL(r.url()).pathname.startsWith('/api/')) seen.apiCalls++; });
  await page.goto(url);
  return seen;
}

const kept = (page) => expect(page.locator('body'), 'the server kept the bench').toHaveAttribute('data-kept', 'true');

test('edits outlive a reload and a restarted server; while it is down one banner says so and the page asks little', async ({ page, workbench }) => {
  const seen = await watchedPage(page, workbench.url);
  await pageReady(page);
  await page.keyboard.press('Alt+2');
  await enter(page, 'mSwipeCount', 5);
  await enter(page, 'mTopRight.mAmbientSelection', 2);
  await kept(page);

  await page.reload();
  await pageReady(page);
  const swipes = page.locator('input[data-field="mSwipeCount"]');
  await expect(swipes, 'a reload gives the edit back').toHaveValue('5');
  await expect(page.locator('.field-cell.changed')).toHaveCount(2);

  // The server stops under a view that polls.
  await page.keyboard.press('Alt+4');
  await workbench.stop();
  const banner = page.locator('#connection-banner');
  await expect(banner).toBeVisible();
  await expect(banner).toContainText('The server does not answer');
  const errorsAtStop = seen.consoleErrors.length;
  // Six seconds of a server that is gone: a probe at 1, 3 and 7 s after the
  // first failure, not the polls of every view (which asked some ten times
  // a second).
  await page.waitForTimeout(6000);
  expect(seen.consoleErrors.length - errorsAtStop, seen.consoleErrors.join('\n')).toBeLessThanOrEqual(3);
  expect(await page.locator('main .message.error').allTextContents(), 'no view says it again').toEqual([]);

  // An edit the server cannot keep: a reload asks first.
  await page.keyboard.press('Alt+2');
  await enter(page, 'mSwipeCount', 6);
  await expect(page.locator('body')).toHaveAttribute('data-kept', 'false');
  await page.keyboard.press('Alt+1');
  expect(await page.locator('main .message.error').allTextContents(), 'no view says it after an edit either').toEqual([]);
  await page.keyboard.press('Alt+2');
  const asked = new Promise((resolve) => page.once('dialog', async (dialog) => {
    resolve(dialog.type());
    await dialog.dismiss();
  }));
  await page.reload({ waitUntil: 'commit' }).catch(() => {});
  expect(await asked).toBe('beforeunload');
  await expect(swipes, 'the page stayed, with the edit').toHaveValue('6');

  // Restarted on its port: a new token, so this page's session has ended,
  // and the banner says how to find the new address (serve --address).
  await workbench.start([], { port: workbench.port });
  await expect(banner).toContainText('the server was restarted', { timeout: 20000 });
  await expect(banner).toContainText('ambrix-ir serve --address');
  const address = workbench.run(['serve', '--address']);
  expect(address.status, address.stderr).toBe(0);
  expect(address.stdout.toString().trim()).toBe(workbench.url);

  // The new address picks up the bench the server kept.
  page.removeAllListeners('dialog');
  page.once('dialog', (dialog) => dialog.accept());
  await page.goto(workbench.url);
  await pageReady(page);
  await page.keyboard.press('Alt+2');
  await expect(swipes).toHaveValue('5');
  await expect(page.locator('input[data-field="mTopRight.mAmbientSelection"]')).toHaveValue('2');
  await expect(banner).toBeHidden();
});

test('an address without its token says in plain words where the right one is, and calls nothing', async ({ page, workbench }) => {
  const seen = await watchedPage(page, `${workbench.origin}/#editor`);
  const banner = page.locator('#connection-banner');
  await expect(banner).toContainText('This address has no session in it');
  await expect(banner).toContainText('ambrix-ir serve --address');
  await expect(banner).not.toContainText('X-Ambrix-Token');
  expect(seen.apiCalls).toBe(0);
  expect(seen.consoleErrors).toEqual([]);
});

test('Back and Forward move between the views, and the token never comes back into the address', async ({ bench: page }) => {
  for (const key of ['2', '3', '4']) await page.keyboard.press(`Alt+${key}`);
  for (const [move, view] of [['back', 'hub'], ['back', 'editor'], ['back', 'block'], ['forward', 'editor'], ['forward', 'hub']]) {
    await (move === 'back' ? page.goBack() : page.goForward());
    await expect(page.locator(`#view-${view}`), `${move} to ${view}`).toBeVisible();
    await expect(page.locator(`#tab-${view}`)).toHaveAttribute('aria-selected', 'true');
    expect(page.url()).not.toContain('token');
  }
});
