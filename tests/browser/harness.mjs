// Shared set-up of the end-to-end tests: a real service on a free port with a
// temporary data folder, and the system Chromium driven by playwright-core.
import { spawn } from 'node:child_process';
import { isDeepStrictEqual } from 'node:util';
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import {
  existsSync,
  mkdtempSync,
  mkdirSync,
  readdirSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

export const binaryDir =
  process.env.QUORLIN_BINARY_DIR ?? path.resolve(import.meta.dirname, '../../build');
export const shotDir = path.join(binaryDir, 'browser-screenshots');
// One file per running service: "<journey's pid> <service's process group>".
const serviceDir = path.join(binaryDir, 'browser-services');

const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch (err) {
    return err.code === 'EPERM';
  }
};

function killGroup(pgid, signal) {
  try {
    process.kill(-pgid, signal);
  } catch {
    /* already gone */
  }
}

// A journey killed outright (a ctest time limit) runs no handler: the next one ends the
// services such journeys left behind.
function endOrphanedServices() {
  mkdirSync(serviceDir, { recursive: true });
  for (const name of readdirSync(serviceDir)) {
    const file = path.join(serviceDir, name);
    let owner, pgid;
    try {
      [owner, pgid] = readFileSync(file, 'utf8').trim().split(' ').map(Number);
    } catch {
      continue;
    }
    if (alive(owner)) continue;
    // Only a service still running under that id: the id may since belong to another program.
    const cmdline = (() => {
      try {
        return readFileSync(`/proc/${pgid}/cmdline`, 'utf8');
      } catch {
        return '';
      }
    })();
    if (pgid > 0 && cmdline.includes('run_tresk')) killGroup(pgid, 'SIGKILL');
    rmSync(file, { force: true });
  }
}

// Services of this journey, ended on every way out of it.
const running = new Set();
function endServices() {
  for (const child of running) {
    killGroup(child.pid, 'SIGKILL');
    rmSync(path.join(serviceDir, `${child.pid}.pid`), { force: true });
  }
  running.clear();
}
process.on('exit', endServices);
for (const [signal, number] of [
  ['SIGTERM', 15],
  ['SIGINT', 2],
  ['SIGHUP', 1],
]) {
  process.on(signal, () => {
    endServices();
    process.exit(128 + number);
  });
}

// The service in a process group of its own (killed as one, helpers included), and killed
// by the kernel when this journey dies however it dies.
function spawnService(exe, args, env) {
  const withDeathSignal = existsSync('/usr/bin/setpriv');
  const child = withDeathSignal
    ? spawn('/usr/bin/setpriv', ['--pdeathsig', 'KILL', '--', exe, ...args], {
        env,
        stdio: ['ignore', 'ignore', 'inherit'],
        detached: true,
      })
    : spawn(exe, args, { env, stdio: ['ignore', 'ignore', 'inherit'], detached: true });
  if (child.pid) {
    running.add(child);
    writeFileSync(path.join(serviceDir, `${child.pid}.pid`), `${process.pid} ${child.pid}\n`);
    child.once('exit', () => {
      running.delete(child);
      rmSync(path.join(serviceDir, `${child.pid}.pid`), { force: true });
    });
  }
  return child;
}

// Asks the service to stop, then kills what is left of its group after a grace period.
async function stopService(child) {
  if (!running.has(child)) return;
  const exited = new Promise((r) => child.once('exit', r));
  killGroup(child.pid, 'SIGTERM');
  const late = await Promise.race([
    exited.then(() => false),
    new Promise((r) => setTimeout(() => r(true), 3000)),
  ]);
  killGroup(child.pid, 'SIGKILL');
  if (late) running.delete(child);
  rmSync(path.join(serviceDir, `${child.pid}.pid`), { force: true });
}

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.once('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

// Waits for our own service: another test's server may have taken the port between the
// probe and the spawn, and it must not be mistaken for ours (it reports another port).
async function waitForHealth(base, child, port, token) {
  const deadline = Date.now() + 60000;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`service exited with ${child.exitCode}`);
    try {
      const res = await fetch(`${base}/api/health`, { headers: { 'X-Quorlin-Token': token } });
      if (res.ok && (await res.json()).port === port) return;
    } catch {
      /* not up yet */
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error('service did not start');
}

// Every route a journey needs is served: a lost route fails the journey.
async function requireRoutes(base, routes, token) {
  for (const route of routes) {
    const res = await fetch(`${base}${route}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Quorlin-Token': token },
      body: '{}',
    });
    if (res.status === 404) throw new Error(`${route} is not served (404)`);
  }
}

// Starts service and browser; gives { page, base, token, dataDir, downloads, pageErrors, close }
// (token: the service's, for requests the test makes itself).
// serviceArgs are added to the service's command line.
export async function start(routes = [], serviceArgs = []) {
  for (let attempt = 1; ; attempt++) {
    try {
      return await startOnce(routes, serviceArgs);
    } catch (err) {
      // Only a lost race for the port is tried again.
      if (attempt >= 3 || !/service exited|did not start/.test(String(err))) throw err;
    }
  }
}

async function startOnce(routes, serviceArgs) {
  const port = await freePort();
  const dataDir = mkdtempSync(path.join(os.tmpdir(), 'quorlin-e2e-data-'));
  const profile = mkdtempSync(path.join(os.tmpdir(), 'quorlin-e2e-profile-'));
  const downloads = mkdtempSync(path.join(os.tmpdir(), 'quorlin-e2e-dl-'));
  const exe = path.join(binaryDir, 'run_tresk', 'run_tresk');
  const token = randomBytes(16).toString('hex');
  endOrphanedServices();
  const child = spawnService(exe, ['--headless', '--port', String(port), ...serviceArgs], {
    ...process.env,
    TRESK_DATA_DIR: dataDir,
    TRESK_TOKEN: token,
  });
  const base = `http://127.0.0.1:${port}`;
  let context;
  try {
    await waitForHealth(base, child, port, token);
    await requireRoutes(base, routes, token);
    context = await chromium.launchPersistentContext(profile, {
      executablePath: '/usr/bin/chromium',
      headless: true,
      acceptDownloads: true,
      downloadsPath: downloads,
      viewport: { width: 1440, height: 900 },
      args: [
        '--no-sandbox',
        '--disable-gpu',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
        '--no-first-run',
      ],
    });
  } catch (err) {
    await stopService(child);
    for (const d of [dataDir, profile, downloads]) rmSync(d, { recursive: true, force: true });
    throw err;
  }
  const page = context.pages()[0] ?? (await context.newPage());
  const pageErrors = [];
  page.on('pageerror', (err) => pageErrors.push(err));
  await page.goto(`${base}/?token=${token}`);
  await page.waitForFunction(() => window.quorlin && document.querySelector('#layers li'));
  mkdirSync(shotDir, { recursive: true });
  return {
    page,
    base,
    token,
    dataDir,
    downloads,
    pageErrors,
    async close() {
      await context.close().catch(() => {});
      await stopService(child);
      for (const d of [dataDir, profile, downloads]) rmSync(d, { recursive: true, force: true });
    },
  };
}

// Screen position of a drawing point (mm), for mouse actions on the canvas.
export async function screenOf(page, x, y) {
  return page.evaluate(
    ([wx, wy]) => {
      const r = document.getElementById('canvas').getBoundingClientRect();
      const v = window.quorlin.view;
      return [r.left + v.tx + wx * v.s, r.top + v.ty + wy * v.s];
    },
    [x, y],
  );
}

export async function clickAt(page, x, y, options = {}) {
  const [sx, sy] = await screenOf(page, x, y);
  await page.mouse.click(sx, sy, options);
}

export async function entities(page) {
  return page.evaluate(() => JSON.parse(JSON.stringify(window.quorlin.editor.doc.entities)));
}

export async function shot(page, name) {
  await page.screenshot({ path: path.join(shotDir, `${name}.png`) });
}

// Runs one user journey against a fresh service and browser; exits 77 (skipped)
// when the journey throws Skip, non-zero on failure.
export class Skip extends Error {}

// routes: service routes the journey needs; a route that is not served fails the journey.
// serviceArgs are added to the service's command line.
export async function journey(name, body, { routes = [], serviceArgs = [] } = {}) {
  let h;
  let code = 0;
  try {
    h = await start(routes, serviceArgs);
    await body(h);
    if (h.pageErrors.length) throw new Error(`page errors: ${h.pageErrors.map(String).join('; ')}`);
    console.log(`ok - ${name}`);
  } catch (err) {
    if (err instanceof Skip) {
      console.log(`skipped - ${name}: ${err.message}`);
      code = 77;
    } else {
      console.error(`FAILED - ${name}`);
      console.error(err);
      if (h) await shot(h.page, `${name}-failure`).catch(() => {});
      code = 1;
    }
  } finally {
    if (h) await h.close();
  }
  process.exit(code);
}

export async function pressKeys(page, keys) {
  for (const k of keys) await page.keyboard.press(k);
}

// The newest notice shown to the user.
export async function lastToast(page) {
  await page.waitForSelector('#toasts .toast');
  return page.locator('#toasts .toast').last().textContent();
}

// The page handles an input event and redraws in its own time, so a journey waits for what
// it checks: read(page) is asked again until its value deep-equals expected (or the predicate
// expected(value) holds) or timeout ms pass; then it fails with the last value seen.
// A read that throws (an entity not there yet) counts as not holding.
export async function until(page, read, expected, { timeout = 10000, message } = {}) {
  const holds = typeof expected === 'function' ? expected : (v) => isDeepStrictEqual(v, expected);
  const deadline = Date.now() + timeout;
  for (;;) {
    let value, error;
    try {
      value = await read(page);
    } catch (err) {
      error = err;
    }
    if (!error && holds(value)) return value;
    if (Date.now() >= deadline) {
      const what = message ? `${message}: ` : '';
      if (error instanceof assert.AssertionError) throw error;
      if (error)
        throw new Error(`${what}reading the page failed for ${timeout} ms: ${error.message}`, {
          cause: error,
        });
      if (typeof expected !== 'function')
        assert.deepStrictEqual(
          value,
          expected,
          `${what}still ${JSON.stringify(value)} after ${timeout} ms, expected ${JSON.stringify(expected)}`,
        );
      throw new assert.AssertionError({
        message: `${what}still ${JSON.stringify(value)} after ${timeout} ms, expected ${expected}`,
        actual: value,
        expected: String(expected),
        operator: 'until',
      });
    }
    await new Promise((r) => setTimeout(r, 20));
  }
}

// A read of the page's own state for until: fn runs in the page with arg.
export const inPage = (fn, arg) => (page) => page.evaluate(fn, arg);

// Waits until check(page), a group of assertions on the page, passes; fails with its last failure.
export const settles = (page, check, options) =>
  until(
    page,
    async () => {
      await check(page);
      return true;
    },
    true,
    options,
  );
