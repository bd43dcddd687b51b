// Small and large windows in both languages: at 1024 x 640 and 1440 x 900, in Japanese and
// in English, the editor, the trace and perspective workspaces and the dialogs fit the
// window (the trace preview keeps at least half its width, nothing overlaps it, its tabs
// show whole), and what they show is in the interface's language: layer names the editor
// made, the trace's messages and candidate kinds, import summaries, and the uploaded file's
// own name in the metrics.  Screenshots of every window size and language are kept.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { journey, binaryDir, shot, until, settles } from './harness.mjs';
import {
  fileMenu,
  imageMenu,
  sampleImages,
  acceptSvgGeometry,
  tracesShown,
  traceSettled,
} from './helpers.mjs';

const SIZES = [
  [1024, 640],
  [1440, 900],
];
const LOGO = `<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="60mm" viewBox="0 0 100 60">
<rect x="10" y="10" width="30" height="20" /><path d="M50 10 C 60 0, 70 20, 80 10" /><foo />
</svg>`;

// What each language shows, as patterns of the texts on screen.
const EXPECT = {
  ja: {
    layers: ['カット', '彫刻', 'スコア', '外形線', 'レイヤー 2'],
    message: /^\d+ 本のパスを検出しました。$/,
    kinds: ['円', '矩形', '楕円'],
    importSummary: /^SVGを読み込みました: 図形 2 個、ポリラインにしたパス: 1、読み飛ばし: \d+$/,
    traceLayers: ['画像トレース結果', '画像参照レイヤー'],
    plugin: '指継ぎの箱',
  },
  en: {
    layers: ['Cut', 'Engrave', 'Score', 'Outline', 'Layer 2'],
    message: /^Found \d+ paths\.$/,
    kinds: ['Circle', 'Rectangle', 'Ellipse'],
    importSummary: /^SVG imported: 2 entities, paths as polylines: 1, skipped: \d+$/,
    traceLayers: ['Image trace', 'Image reference'],
    plugin: 'Finger-joint box',
  },
};

// Rectangles of the elements a selector finds, in page coordinates.
function rects(page, selector) {
  return page.evaluate(
    (sel) =>
      [...document.querySelectorAll(sel)]
        .filter((el) => el.offsetParent !== null || el.getClientRects().length)
        .map((el) => {
          const r = el.getBoundingClientRect();
          return {
            text: el.textContent.trim(),
            left: r.left,
            right: r.right,
            top: r.top,
            bottom: r.bottom,
            width: r.width,
            height: r.height,
            clipped: el.scrollWidth > el.clientWidth + 1,
          };
        }),
    selector,
  );
}

const EPS = 0.5;
function assertInside(inner, outer, what) {
  assert.ok(
    inner.left >= outer.left - EPS &&
      inner.right <= outer.right + EPS &&
      inner.top >= outer.top - EPS &&
      inner.bottom <= outer.bottom + EPS,
    `${what} ${JSON.stringify(inner)} lies outside ${JSON.stringify(outer)}`,
  );
}

// A workspace's three columns side by side without overlap, the middle one at least half the window.
async function assertWorkspaceColumns(page, body, where) {
  const [vw, vh] = await page.evaluate(() => [innerWidth, innerHeight]);
  const cols = await rects(page, `${body} > *`);
  assert.equal(cols.length, 3, where);
  const [left, middle, right] = cols;
  assert.ok(
    left.right <= middle.left + EPS,
    `${where}: settings overlap the preview (${left.right} > ${middle.left})`,
  );
  assert.ok(
    middle.right <= right.left + EPS,
    `${where}: preview overlaps the results (${middle.right} > ${right.left})`,
  );
  assert.ok(middle.width >= vw / 2 - EPS, `${where}: preview ${middle.width} px of ${vw}`);
  for (const c of cols) assertInside(c, { left: 0, right: vw, top: 0, bottom: vh }, where);
  assert.ok(
    left.width >= 200 && right.width >= 200,
    `${where}: side panels ${left.width} and ${right.width} px`,
  );
}

// Every control of the preview's tab bar whole, on one line, inside the bar and the window.
async function assertTabs(page, panel, where) {
  const [vw] = await page.evaluate(() => [innerWidth]);
  const [bar] = await rects(page, `${panel} .tabs`);
  const tabs = await rects(page, `${panel} .tabs > button, ${panel} .tabs > label`);
  assert.ok(tabs.length >= 7, where);
  for (const tab of tabs) {
    assertInside(tab, bar, `${where}: tab "${tab.text}"`);
    assert.ok(tab.right <= vw + EPS, `${where}: tab "${tab.text}" past the window`);
    assert.ok(!tab.clipped, `${where}: tab "${tab.text}" cut off`);
    assert.ok(tab.height < 36, `${where}: tab "${tab.text}" wraps (${tab.height} px)`);
  }
}

// The open dialog inside the window, its buttons reachable.
async function assertDialogFits(page, where) {
  const [vw, vh] = await page.evaluate(() => [innerWidth, innerHeight]);
  const win = { left: 0, right: vw, top: 0, bottom: vh };
  const [dialog] = await rects(page, '.modal');
  assertInside(dialog, win, where);
  for (const b of await rects(page, '.modal footer button'))
    assertInside(b, win, `${where}: button "${b.text}"`);
}

journey(
  'small_windows',
  async ({ page, dataDir }) => {
    const samples = sampleImages(binaryDir, path.join(dataDir, 'samples'));
    const logo = path.join(dataDir, 'logo.svg');
    writeFileSync(logo, LOGO);
    const trace = page.locator('#trace-panel');
    const reply = () => page.evaluate(() => window.quorlinTrace.state.reply);
    const traced = () => tracesShown(page);
    const settled = (after) => traceSettled(page, after);

    for (const lang of ['ja', 'en']) {
      if (lang === 'en') await page.click('#topbar [data-cmd="language"]');
      await page.waitForFunction((l) => document.documentElement.lang === l, lang);
      const want = EXPECT[lang];
      for (const [w, h] of SIZES) {
        const tag = `${lang}-${w}x${h}`;
        await page.setViewportSize({ width: w, height: h });

        // The editor: the top bar's menus and buttons and the status bar stay inside the window.
        await settles(page, async () => {
          const topbar = await rects(
            page,
            '#topbar .menu-button, #topbar .quick, #topbar .file-label, #topbar .lang',
          );
          for (const r of topbar)
            assert.ok(
              r.right <= w + EPS && !r.clipped,
              `${tag}: top bar item "${r.text}" at ${r.right}`,
            );
          const [langButton] = await rects(page, '#topbar .lang');
          for (const r of topbar)
            if (r !== topbar.at(-1))
              assert.ok(
                r.right <= langButton.left + EPS,
                `${tag}: "${r.text}" under the language button`,
              );
          const [canvas] = await rects(page, '#canvas');
          const [sidebar] = await rects(page, '#sidebar');
          assert.ok(
            canvas.right <= sidebar.left + EPS && canvas.width > w / 2,
            `${tag}: canvas ${JSON.stringify(canvas)}`,
          );
          assert.ok(sidebar.right <= w + EPS && sidebar.bottom <= h + EPS, `${tag}: side panels`);
          // The layers the editor made, named in the interface's language.
          const names = await page.locator('#layers .name').allTextContents();
          for (const n of want.layers)
            assert.ok(names.includes(n), `${tag}: layer "${n}" in ${names}`);
        });
        await shot(page, `small-editor-${tag}`);

        // The trace workspace with a traced image.
        const before = await traced();
        if (before === 0) {
          const chooser = page.waitForEvent('filechooser');
          await imageMenu(page, 'traceImage');
          await (await chooser).setFiles(path.join(samples, 'shapes_640x480.png'));
          await settled(before);
        } else {
          // Opened again after a change of language: what it shows is in the new language.
          await imageMenu(page, 'traceImage');
        }
        if (before === 0) {
          // Recognition on, so the candidates' kinds show; traced again through the Run button.
          const group = trace.locator('details[data-group="recognize"]');
          if ((await group.getAttribute('open')) === null) await group.locator('summary').click();
          await trace.locator('[data-set="shape_recognition_enabled"]').setChecked(true);
          const again = await traced();
          await trace.locator('[data-act="run"]').click();
          await settled(again);
        }
        await trace.locator('button[data-view="result"]').click();
        await settles(page, async () => {
          await assertWorkspaceColumns(page, '#trace-panel .trace-body', `${tag} trace`);
          await assertTabs(page, '#trace-panel', `${tag} trace`);
          const [run] = await rects(page, '#trace-panel [data-act="run"]');
          const [close] = await rects(page, '#trace-panel [data-act="close"]');
          for (const b of [run, close])
            assertInside(b, { left: 0, right: w, top: 0, bottom: h }, `${tag}: ${b.text}`);
        });
        await until(
          page,
          () => trace.locator('[data-out="message"]').textContent(),
          (t) => want.message.test(t),
          { message: `${tag}: the trace's message` },
        );
        await settles(page, async () => {
          const kinds = await trace
            .locator('[data-list="candidates"] tbody td:nth-child(2)')
            .allTextContents();
          for (const k of want.kinds)
            assert.ok(kinds.includes(k), `${tag}: kind "${k}" in ${kinds}`);
        });
        const metric = (key) =>
          trace
            .locator('table.kv tr', { has: page.locator(`th[title="${key}"]`) })
            .locator('td')
            .textContent();
        await settles(page, async () => {
          const byKind = await metric('shape_candidates_by_kind');
          for (const k of want.kinds)
            assert.match(byKind, new RegExp(`(^|, )${k}: \\d+`), `${tag}: ${byKind}`);
        });
        await until(page, () => metric('image_name'), 'shapes_640x480.png');
        await shot(page, `small-trace-${tag}`);
        // The settings and results scroll inside their columns; their ends can be reached.
        await trace.locator('.ws-results').evaluate((el) => {
          el.scrollTop = el.scrollHeight;
        });
        await trace.locator('.ws-settings').evaluate((el) => {
          el.scrollTop = el.scrollHeight;
        });
        await shot(page, `small-trace-scrolled-${tag}`);
        for (const mode of ['centerline', 'color']) {
          const n = await traced();
          await trace.locator(`[data-mode="${mode}"]`).click();
          await settled(n);
          await trace.locator('button[data-view="binarized"]').click();
          await settles(page, async () => {
            await assertWorkspaceColumns(page, '#trace-panel .trace-body', `${tag} ${mode}`);
            await assertTabs(page, '#trace-panel', `${tag} ${mode}`);
          });
          await shot(page, `small-trace-${mode}-binarized-${tag}`);
        }
        const n = await traced();
        await trace.locator('[data-mode="outline"]').click();
        await settled(n);
        await trace.locator('[data-act="close"]').click();

        // The perspective workspace with a photo.
        if (!(await page.evaluate(() => window.quorlinPerspective?.state.photo))) {
          const chooser = page.waitForEvent('filechooser');
          await imageMenu(page, 'perspective');
          await (await chooser).setFiles(path.join(samples, 'drawing_1000x750.png'));
          await page.waitForFunction(() => window.quorlinPerspective.state.photo);
        } else {
          await imageMenu(page, 'perspective');
        }
        await settles(page, () =>
          assertWorkspaceColumns(page, '#perspective-panel .persp-body', `${tag} perspective`),
        );
        await shot(page, `small-perspective-${tag}`);
        await page.locator('#perspective-panel [data-act="close"]').click();

        // Dialogs: the shortcut list, the save dialog, an import's summary.
        await page.keyboard.press('F1');
        await page.waitForSelector('.modal.shortcuts');
        await settles(page, () => assertDialogFits(page, `${tag} shortcuts`));
        await shot(page, `small-shortcuts-${tag}`);
        await page.keyboard.press('Escape');
        await page.waitForSelector('.modal', { state: 'detached' });
        await fileMenu(page, 'save');
        await page.waitForSelector('.modal input[name="name"]');
        await settles(page, () => assertDialogFits(page, `${tag} save`));
        await shot(page, `small-save-${tag}`);
        await page.keyboard.press('Escape');
        await page.waitForSelector('.modal', { state: 'detached' });
        // A plug-in's form: its layer choice names the editor's layers in the interface's language.
        await page.click('#plugin-menu .menu-button');
        await page.locator('#plugin-list button', { hasText: want.plugin }).click();
        await page.waitForSelector('.modal select');
        await settles(page, () => assertDialogFits(page, `${tag} plug-in`));
        await until(
          page,
          () => page.locator('.modal select option[value="layer_01"]').textContent(),
          want.layers[3],
        );
        await shot(page, `small-plugin-${tag}`);
        await page.keyboard.press('Escape');
        await page.waitForSelector('.modal', { state: 'detached' });
        const chooser = page.waitForEvent('filechooser');
        await fileMenu(page, 'import');
        await (await chooser).setFiles(logo);
        await acceptSvgGeometry(page, 'logo.svg');
        await page.waitForSelector('.modal .import-message');
        await until(
          page,
          () => page.locator('.modal .import-message').textContent(),
          (t) => want.importSummary.test(t),
          { message: `${tag}: the import summary` },
        );
        await settles(page, () => assertDialogFits(page, `${tag} import`));
        await shot(page, `small-import-${tag}`);
        await page.keyboard.press('Escape');
        await page.waitForSelector('.modal', { state: 'detached' });
      }
    }

    // A trace inserted in English: its layers are named in English, and named in Japanese
    // again in the Japanese interface; a layer the user named keeps its name in both.
    await imageMenu(page, 'traceImage');
    const n = await traced();
    await trace.locator('[data-act="run"]').click();
    await settled(n);
    // The trace's own layers, as traced.
    await trace.locator('[data-act="placement"]').selectOption('traced');
    await trace.locator('[data-act="insert"]').click();
    await page.evaluate(() => {
      window.quorlin.editor.doc.layers.find((l) => l.id === 'layer_03').name = 'レイヤー 3 (部品)';
    });
    for (const lang of ['ja', 'en']) {
      await page.click('#topbar [data-cmd="language"]');
      await page.waitForFunction((l) => document.documentElement.lang === l, lang);
      await settles(page, async () => {
        const names = await page.locator('#layers .name').allTextContents();
        for (const name of [...EXPECT[lang].traceLayers, 'レイヤー 3 (部品)'])
          assert.ok(names.includes(name), `${lang}: layer "${name}" in ${names}`);
      });
    }
    // The document keeps the names it was given.
    const kept = await page.evaluate(() =>
      window.quorlin.editor.doc.layers
        .filter((l) => ['layer_01', 'image_trace_layer'].includes(l.id))
        .map((l) => l.name),
    );
    assert.deepEqual(kept, ['外形線', '画像トレース結果']);
    assert.equal((await reply()).layer.name, '画像トレース結果');
  },
  { routes: ['/api/image-trace/run'] },
);
