// Nothing is lost on close and the user's words are kept, in both languages and window sizes:
// unsaved work is written every ten seconds and when the page is hidden or left (also after
// "leave" in the unsaved-changes question), and the next start offers it back; a Japanese name
// is saved as typed; notices about the service and autosave go once both work again; one
// notice per import; the File menu speaks the interface's language.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { journey, clickAt, entities, shot, until, inPage } from './harness.mjs';
import { fileMenu } from './helpers.mjs';

const DXF_FIXTURE = [
  '0',
  'SECTION',
  '2',
  'ENTITIES',
  '0',
  'CIRCLE',
  '8',
  'CUT',
  '10',
  '20',
  '20',
  '20',
  '40',
  '10',
  '0',
  'ENDSEC',
  '0',
  'EOF',
  '',
].join('\n');

// Stops the page's clock a moment from now.  The moment is read from the page, and on a busy
// machine the page may pass it before the pause arrives: then it is read again.
async function pauseClock(page) {
  for (let attempt = 0; ; attempt += 1) {
    const soon = (await page.evaluate(() => Date.now())) + 200;
    try {
      await page.clock.pauseAt(soon);
      return;
    } catch (err) {
      if (attempt >= 20 || !/to the past/.test(String(err))) throw err;
    }
  }
}

journey('keeps_work', async ({ page, dataDir, downloads }) => {
  const tool = (name) => page.click(`#toolbar [data-tool="${name}"]`);
  const recovery = path.join(dataDir, 'recovery', 'autosave.json');
  const copied = () =>
    existsSync(recovery) ? JSON.parse(readFileSync(recovery, 'utf8')).document.entities.length : 0;
  const projects = () => readdirSync(path.join(dataDir, 'projects')).sort();
  const notices = inPage(() =>
    [...document.querySelectorAll('#toasts .toast')].map((el) => el.textContent),
  );
  const ready = () =>
    page.waitForFunction(() => window.quorlin && document.querySelector('#layers li'));
  const drawRect = async (x, y = 20) => {
    const before = (await entities(page)).length;
    await page.click('#topbar .quick [data-cmd="fitSheet"]');
    await tool('rect');
    await clickAt(page, x, y);
    await clickAt(page, x + 30, y + 30);
    await page.keyboard.press('Escape');
    await until(page, async () => (await entities(page)).length, before + 1);
  };
  // "Leave" in the unsaved-changes question of a reload or close.
  page.on('dialog', (d) => d.accept());
  await page.clock.install();
  await page.reload();
  await ready();

  const languages = [
    [
      'ja',
      {
        none: '最近使ったファイルはありません',
        network: 'サービスに接続できません',
        autosave: '自動保存できませんでした',
      },
    ],
    [
      'en',
      { none: 'No recent files', network: 'Cannot reach the service', autosave: 'Autosave failed' },
    ],
  ];
  const sizes = [
    [1024, 640],
    [1440, 900],
  ];
  const useLanguage = async (lang) => {
    const now = await page.evaluate(() => document.documentElement.lang);
    if (now !== lang) await page.click('#topbar .lang');
    await until(page, () => page.evaluate(() => document.documentElement.lang), lang);
  };

  // Before anything is saved, the File menu's empty recent list speaks the interface's language,
  // also after a change of language.
  for (const [lang, texts] of languages) {
    await useLanguage(lang);
    for (const [width, height] of sizes) {
      await page.setViewportSize({ width, height });
      await page.click('.menu:nth-child(1) .menu-button');
      await until(page, () => page.locator('#recent-menu .recent-none').textContent(), texts.none);
      await shot(page, `keeps_work_file_menu_${lang}_${width}`);
      await page.keyboard.press('Escape');
      await until(page, () => page.locator('.menu.open').count(), 0);
    }
  }

  for (const [lang, texts] of languages) {
    await useLanguage(lang);
    for (const [width, height] of sizes) {
      const tag = `${lang}_${width}`;
      await page.setViewportSize({ width, height });
      rmSync(recovery, { force: true });

      // Ten seconds of unsaved work reach the recovery copy (no longer a minute).
      await drawRect(20);
      assert.equal(copied(), 0, `${tag}: nothing written before the interval`);
      await page.clock.fastForward('00:11');
      await until(page, copied, 1, { message: `${tag}: copy after ten seconds` });

      // Hidden (another tab, a minimised window): written at once.  The page's clock stands
      // still meanwhile, so the ten-second timer cannot be what writes it.
      await drawRect(70);
      await pauseClock(page);
      await page.evaluate(() => {
        Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
        document.dispatchEvent(new Event('visibilitychange'));
        delete document.visibilityState;
      });
      await until(page, copied, 2, { message: `${tag}: copy when hidden` });
      await page.clock.resume();

      // Left within a second of an edit, after "leave": the next start offers the edit.
      await drawRect(120);
      await pauseClock(page);
      await page.reload();
      await page.clock.resume();
      await ready();
      await page.waitForSelector('.modal .recovery-offer');
      await until(page, copied, 3, { message: `${tag}: the last edit is in the copy` });
      await shot(page, `keeps_work_recovery_${tag}`);
      await page.click('.modal footer button.primary');
      await until(page, async () => (await entities(page)).length, 3);

      // The Japanese name is the file's name.
      const name = `木製コースター_${tag}`;
      await page.keyboard.press('Control+s');
      await page.fill('.modal input[name=name]', name);
      await until(
        page,
        () => page.textContent('.modal .save-preview'),
        (t) => t.includes(`${name}.tresk`),
      );
      await until(page, () => page.isVisible('.modal .save-lost'), false);
      await shot(page, `keeps_work_japanese_name_${tag}`);
      await page.click('.modal footer button.primary');
      await page.waitForFunction(() => !window.quorlin.editor.dirty);
      assert.ok(projects().includes(`${name}.tresk`), `${tag}: ${projects()}`);
      await until(page, () => existsSync(recovery), false, {
        message: `${tag}: copy gone after save`,
      });

      // The service away: the save and the autosave each say so once, at most three notices.
      await page.evaluate(() => document.getElementById('toasts').replaceChildren());
      await page.route('**/api/**', (route) => route.abort());
      await drawRect(20, 100);
      await page.keyboard.press('Control+s');
      await until(page, notices, (list) => list.some((t) => t.includes(texts.network)), {
        message: `${tag}: the save says the service cannot be reached`,
      });
      await page.keyboard.press('Control+s');
      await page.clock.fastForward('00:11');
      await page.clock.fastForward('00:11');
      await until(page, notices, (list) => list.some((t) => t.includes(texts.autosave)), {
        message: `${tag}: the autosave says it failed`,
      });
      const down = await notices(page);
      assert.ok(down.length <= 3, `${tag}: ${down}`);
      assert.equal(down.filter((t) => t.includes(texts.network)).length, 1, `${tag}: ${down}`);
      assert.equal(down.filter((t) => t.includes(texts.autosave)).length, 1, `${tag}: ${down}`);
      await shot(page, `keeps_work_service_down_${tag}`);
      // Back again: the next save goes through and both notices go.
      await page.unroute('**/api/**');
      await page.keyboard.press('Control+s');
      await page.waitForFunction(() => !window.quorlin.editor.dirty);
      await until(
        page,
        notices,
        (list) => !list.some((t) => t.includes(texts.network) || t.includes(texts.autosave)),
        { message: `${tag}: the resolved notices go` },
      );
      await shot(page, `keeps_work_service_back_${tag}`);

      // One import, one notice (with the DXF's units inside it).
      await page.evaluate(() => document.getElementById('toasts').replaceChildren());
      const file = path.join(downloads, `plate_${tag}.dxf`);
      writeFileSync(file, DXF_FIXTURE);
      const chooser = page.waitForEvent('filechooser');
      await fileMenu(page, 'import');
      await (await chooser).setFiles(file);
      await page.click('.modal:has(.import-choice) footer button.primary');
      // The notice naming the unit comes with the import's own words, not after a second one.
      const shown = await until(page, notices, (list) => list.some((t) => /mm/.test(t)), {
        message: `${tag}: the import's notice`,
      });
      assert.equal(shown.length, 1, `${tag}: one notice for the import: ${shown}`);
      assert.match(shown[0], new RegExp(`plate_${tag}\\.dxf`));
      await shot(page, `keeps_work_import_notice_${tag}`);
      await page.evaluate(() => document.getElementById('toasts').replaceChildren());

      // Saved and cleared for the next round.
      await page.keyboard.press('Control+s');
      await page.waitForFunction(() => !window.quorlin.editor.dirty);
      await fileMenu(page, 'new');
      await page.waitForFunction(() => !window.quorlin.editor.dirty);
    }
  }
});
