// Saving, overwriting, reopening, guarding unsaved work, readable route errors,
// about box, language choice and exit, against the real storage routes.
import assert from 'node:assert/strict';
import { readFileSync, rmSync, existsSync } from 'node:fs';
import path from 'node:path';
import { journey, clickAt, entities, shot, lastToast, until, inPage } from './harness.mjs';
import { toastMatching } from './helpers.mjs';

journey('files', async ({ page, dataDir, token }) => {
  const tool = (name) => page.click(`#toolbar [data-tool="${name}"]`);
  const menu = async (menuIndex, cmd) => {
    await page.click(`.menu:nth-child(${menuIndex}) .menu-button`);
    await page.click(`.menu.open [data-cmd="${cmd}"]`);
  };
  const projectFile = path.join(dataDir, 'projects', 'bracket_plate.tresk');

  // A plate with a hole and a dimension.
  await tool('rect');
  await clickAt(page, 50, 50);
  await clickAt(page, 150, 110);
  await tool('circle');
  await clickAt(page, 100, 80);
  await page.keyboard.type('8');
  await page.press('#typed', 'Enter');
  await tool('dimLinear');
  await clickAt(page, 50, 110);
  await clickAt(page, 150, 110);
  await clickAt(page, 100, 125);
  await page.keyboard.press('Escape');
  await until(page, () => page.isVisible('#dirty-mark'), true);

  // Save into the projects folder under a typed name.
  await menu(1, 'save');
  await page.fill('.modal input[name=name]', 'bracket plate');
  await page.click('.modal footer button.primary');
  await until(page, lastToast, (t) => /bracket_plate\.tresk/.test(t));
  await until(page, () => page.isVisible('#dirty-mark'), false);
  let stored = JSON.parse(readFileSync(projectFile, 'utf8'));
  assert.deepEqual(stored.entities, await entities(page));
  assert.equal(stored.layers.length, 15);

  // Ctrl+S writes the same file again, with the new line.
  await tool('line');
  await clickAt(page, 160, 50);
  await clickAt(page, 200, 50);
  await page.keyboard.press('Escape');
  await page.keyboard.press('Control+s');
  await page.waitForFunction(() => !window.quorlin.editor.dirty);
  stored = JSON.parse(readFileSync(projectFile, 'utf8'));
  assert.deepEqual(
    stored.entities.map((e) => e.type),
    ['rect', 'circle', 'dimension', 'line'],
  );

  // Unsaved work is guarded: cancelling New keeps it, confirming discards it.
  await tool('circle');
  await clickAt(page, 30, 30);
  await clickAt(page, 35, 30);
  await page.keyboard.press('Escape');
  await menu(1, 'new');
  await page.waitForSelector('.modal');
  await shot(page, 'unsaved-guard');
  await page.click('.modal footer button:not(.primary)');
  await until(page, async () => (await entities(page)).length, 5);
  await menu(1, 'new');
  await page.click('.modal footer button.primary');
  await until(page, entities, []);

  // Reload, then open the project from the list; a slow reply shows the busy indicator.
  await page.reload();
  await page.waitForFunction(() => window.quorlin && document.querySelector('#layers li'));
  let release;
  const held = new Promise((r) => {
    release = r;
  });
  await page.route('**/api/projects/details', async (route) => {
    await held;
    await route.continue();
  });
  await menu(1, 'open');
  await page.waitForSelector('#busy.show');
  release();
  await page.waitForSelector('#busy', { state: 'hidden' });
  await page.unroute('**/api/projects/details');
  await page.dblclick('.pick-list li[data-name="bracket_plate.tresk"]');
  await page.waitForFunction(() => window.quorlin.editor.doc.entities.length === 4);
  assert.deepEqual(await entities(page), stored.entities);
  await until(page, () => page.textContent('#file-name'), 'bracket_plate.tresk');
  await shot(page, 'reopened');

  // A route failure reaches the user as text: the project vanished before opening.
  await menu(1, 'open');
  // The list is read from the service: remove the file only once it is listed.
  await page.waitForSelector('.pick-list li[data-name="bracket_plate.tresk"]');
  rmSync(projectFile);
  await page.dblclick('.pick-list li[data-name="bracket_plate.tresk"]');
  // The notice of the earlier open may still be the newest one: wait for the failure's.
  assert.match(await toastMatching(page, /Project not found/), /Project not found/);
  // Saving elsewhere needs the app window; in a plain browser the service says why it can't.
  await menu(1, 'save');
  await page.click('.modal footer button[data-i="0"]');
  await page.waitForFunction(() =>
    [...document.querySelectorAll('#toasts .toast.error')].some((t) =>
      t.textContent.includes('ウィンドウが見つかりません'),
    ),
  );

  // About shows what the service reports.
  await menu(4, 'about');
  await until(page, () => page.textContent('.about dd[data-key="version"]'), '1.1.1');
  await until(page, () => page.textContent('.about dd[data-key="app"]'), 'Quorlin');
  await shot(page, 'about');
  await page.click('.modal footer button.primary');

  // English is chosen once and kept across reloads.
  await page.click('#topbar .lang');
  await until(page, () => page.textContent('.menu:nth-child(1) .menu-button'), 'File');
  await page.reload();
  await page.waitForFunction(() => window.quorlin && document.querySelector('#layers li'));
  await until(page, () => page.textContent('.menu:nth-child(1) .menu-button'), 'File');
  await until(page, () => page.getAttribute('html', 'lang'), 'en');

  // Exit asks about unsaved work first; from a plain browser it shuts the service down.
  await tool('circle');
  await clickAt(page, 30, 30);
  await clickAt(page, 35, 30);
  await page.keyboard.press('Escape');
  await menu(1, 'exit');
  await page.click('.modal footer button:not(.primary)');
  assert.equal(
    await page.evaluate(
      (key) => fetch('/api/health', { headers: { 'X-Quorlin-Token': key } }).then((r) => r.status),
      token,
    ),
    200,
  );
  await until(page, async () => (await entities(page)).length, 1);
  await menu(1, 'exit');
  await page.click('.modal footer button.primary');
  await page.waitForSelector('.closed-screen');
  await until(
    page,
    inPage(
      (key) =>
        fetch('/api/health', { headers: { 'X-Quorlin-Token': key } }).then(
          () => true,
          () => false,
        ),
      token,
    ),
    false,
    { timeout: 60000, message: 'service stopped' },
  );
  assert.ok(existsSync(dataDir));
});
