// The projects folder in daily use: the Open dialog's dates and sizes, recent files in the
// File menu and on an empty start, rename (a taken name refused), delete after asking, and
// restore from the trash without replacing the project that took the name meanwhile.
import assert from 'node:assert/strict';
import { readFileSync, statSync, utimesSync, readdirSync, rmSync } from 'node:fs';
import path from 'node:path';
import { journey, shot, lastToast, until } from './harness.mjs';
import { fileMenu } from './helpers.mjs';

journey('project_files', async ({ page, dataDir, token }) => {
  const projects = path.join(dataDir, 'projects');
  const save = (name, n) =>
    page.evaluate(
      async ([filename, count, key]) => {
        const entities = Array.from({ length: count }, (_, i) => ({
          id: `e${i + 1}`,
          type: 'circle',
          layer: 'layer_01',
          cx: 20 + 10 * i,
          cy: 20,
          r: 4,
        }));
        const res = await fetch('/api/save', {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', 'X-Quorlin-Token': key },
          body: JSON.stringify({ filename, document: { entities } }),
        });
        if (!res.ok) throw new Error(await res.text());
      },
      [name, n, token],
    );
  const listed = () =>
    page.$$eval('.modal .project-list li', (lis) => lis.map((li) => li.dataset.name));
  const recentInMenu = async () => {
    await page.click('.menu:nth-child(1) .menu-button');
    const names = await page.$$eval('#recent-menu .recent-item', (b) =>
      b.map((x) => x.dataset.recent),
    );
    await page.keyboard.press('Escape');
    return names;
  };
  const openDialog = async () => {
    await fileMenu(page, 'open');
    await page.waitForSelector('.modal .project-list li');
  };
  const errorShown = (text) =>
    page.waitForFunction(
      (x) =>
        [...document.querySelectorAll('#toasts .toast.error')].some((el) =>
          el.textContent.includes(x),
        ),
      text,
    );
  const choose = (name) => page.click(`.modal .project-list li[data-name="${name}"]`);
  const act = (which) => page.click(`.modal .project-actions [data-act="${which}"]`);
  const modalCount = () => page.locator('.modal').count();

  await save('alpha', 1);
  await save('beta', 2);
  // 2024-02-03 04:05:06 UTC
  utimesSync(path.join(projects, 'alpha.tresk'), 1706933106, 1706933106);

  // Dates and sizes beside the names, in both languages and window sizes.
  for (const [lang, width, height] of [
    ['ja', 1440, 900],
    ['en', 1024, 640],
  ]) {
    await page.setViewportSize({ width, height });
    if (lang === 'en')
      await page.evaluate(async () => (await import('/static/js/i18n/i18n.js')).setLanguage('en'));
    await openDialog();
    await until(page, listed, ['alpha.tresk', 'beta.tresk']);
    const row = page.locator('.modal .project-list li[data-name="alpha.tresk"]');
    await until(
      page,
      () => row.locator('.pf-date').textContent(),
      (t) => /2024/.test(t),
    );
    await until(
      page,
      () => row.locator('.pf-size').textContent(),
      `${statSync(path.join(projects, 'alpha.tresk')).size} B`,
    );
    await until(
      page,
      () => page.locator('.modal .project-head span').nth(1).textContent(),
      lang === 'ja' ? '更新日時' : 'Modified',
    );
    await shot(page, `project_files_open_${lang}_${width}`);
    await page.keyboard.press('Escape');
  }

  // Opening records recent files, newest first; a recent file opens from the menu.
  await until(page, recentInMenu, []);
  for (const name of ['alpha.tresk', 'beta.tresk']) {
    await openDialog();
    await page.dblclick(`.modal .project-list li[data-name="${name}"]`);
    await page.waitForFunction((n) => window.quorlin.editor.projectName === n, name);
  }
  await until(page, recentInMenu, ['beta.tresk', 'alpha.tresk']);
  await page.click('.menu:nth-child(1) .menu-button');
  await shot(page, 'project_files_recent_menu_en_1024');
  await page.click('#recent-menu .recent-item[data-recent="alpha.tresk"]');
  await page.waitForFunction(
    () =>
      window.quorlin.editor.projectName === 'alpha.tresk' &&
      window.quorlin.editor.doc.entities.length === 1,
  );
  await until(page, recentInMenu, ['alpha.tresk', 'beta.tresk']);

  // Rename the open project: the title and the recent list follow.
  await openDialog();
  await choose('alpha.tresk');
  await act('rename');
  await page.locator('.modal').last().locator('input[name=name]').fill('gamma');
  await page.locator('.modal').last().locator('footer button.primary').click();
  await page.waitForFunction(() =>
    [...document.querySelectorAll('.modal .project-list li')].some(
      (li) => li.dataset.name === 'gamma.tresk',
    ),
  );
  await until(page, listed, ['beta.tresk', 'gamma.tresk']);
  await until(page, () => page.textContent('#file-name'), 'gamma.tresk');

  // A taken name is refused and nothing changes.
  const betaBefore = readFileSync(path.join(projects, 'beta.tresk'), 'utf8');
  await choose('gamma.tresk');
  await act('rename');
  await page.locator('.modal').last().locator('input[name=name]').fill('beta');
  await page.locator('.modal').last().locator('footer button.primary').click();
  await errorShown('beta.tresk');
  assert.deepEqual(readdirSync(projects).sort(), ['beta.tresk', 'gamma.tresk']);
  assert.equal(readFileSync(path.join(projects, 'beta.tresk'), 'utf8'), betaBefore);

  // Delete asks first; cancelling keeps the file.
  await choose('gamma.tresk');
  await act('delete');
  await until(page, modalCount, 2);
  await page.locator('.modal').last().locator('footer button:not(.primary)').click();
  await until(page, listed, ['beta.tresk', 'gamma.tresk']);
  const gammaText = readFileSync(path.join(projects, 'gamma.tresk'), 'utf8');
  await act('delete');
  await page.locator('.modal').last().locator('footer button.primary').click();
  await page.waitForFunction(
    () => document.querySelectorAll('.modal .project-list li').length === 1,
  );
  assert.deepEqual(readdirSync(projects), ['beta.tresk']);
  await page.keyboard.press('Escape');
  await until(page, recentInMenu, ['beta.tresk']);

  // Meanwhile another gamma is saved; restoring puts the deleted one beside it.
  await save('gamma', 3);
  await openDialog();
  await act('trash');
  await page.waitForSelector('.trash-list li');
  await until(page, () => page.$$eval('.trash-list .pf-name', (s) => s.map((x) => x.textContent)), [
    'gamma.tresk',
  ]);
  await shot(page, 'project_files_trash_en_1024');
  await page.click('.trash-list [data-restore]');
  await page.waitForSelector('.trash-empty');
  await until(page, lastToast, (t) => /gamma-2\.tresk/.test(t));
  await page.locator('.modal').last().locator('footer button.primary').click();
  await until(page, listed, ['beta.tresk', 'gamma-2.tresk', 'gamma.tresk']);
  assert.equal(readFileSync(path.join(projects, 'gamma-2.tresk'), 'utf8'), gammaText);
  assert.equal(
    JSON.parse(readFileSync(path.join(projects, 'gamma.tresk'), 'utf8')).entities.length,
    3,
  );

  // A project that vanished while the list was open: said so, and the list catches up.
  rmSync(path.join(projects, 'gamma-2.tresk'));
  await choose('gamma-2.tresk');
  await act('delete');
  await page.locator('.modal').last().locator('footer button.primary').click();
  await errorShown('gamma-2.tresk');
  await until(page, listed, ['beta.tresk', 'gamma.tresk']);
  await page.keyboard.press('Escape');

  // Ten recent files at most, newest first.
  const many = await page.evaluate(async () => {
    const { rememberRecent, recentFiles } = await import('/static/js/files/recent_files.js');
    for (let i = 1; i <= 12; i++) rememberRecent(`p${i}.tresk`);
    rememberRecent('p5.tresk');
    const list = recentFiles();
    const { setPreference, preferencesSent } = await import('/static/js/preferences.js');
    setPreference('recent_files', ['beta.tresk']);
    await preferencesSent();
    return list;
  });
  assert.deepEqual(many, [
    'p5.tresk',
    'p12.tresk',
    'p11.tresk',
    'p10.tresk',
    'p9.tresk',
    'p8.tresk',
    'p7.tresk',
    'p6.tresk',
    'p4.tresk',
    'p3.tresk',
  ]);

  // An empty start offers the recent files; opening one puts the card away.
  await page.reload();
  await page.waitForFunction(() => window.quorlin && document.querySelector('#layers li'));
  await page.waitForSelector('#start-recent:not([hidden])');
  await until(
    page,
    () => page.$$eval('#start-recent .recent-item', (b) => b.map((x) => x.dataset.recent)),
    ['beta.tresk'],
  );
  await shot(page, 'project_files_start_en_1024');
  await page.click('#start-recent .recent-item');
  await page.waitForFunction(() => window.quorlin.editor.projectName === 'beta.tresk');
  await until(page, () => page.isHidden('#start-recent'), true);
});
