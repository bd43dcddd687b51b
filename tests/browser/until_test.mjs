// The journeys' wait on the page's state: it gives the value once it holds, and otherwise
// fails at its deadline naming the last value seen and what was expected. No browser: the
// reads count their calls.
import assert from 'node:assert/strict';
import { until, settles, inPage } from './harness.mjs';

// A read that gives values[i] on its i-th call (the last one from then on), or throws where
// the value is an Error.
function reads(values) {
  let calls = 0;
  const read = async () => {
    const v = values[Math.min(calls++, values.length - 1)];
    if (v instanceof Error) throw v;
    return v;
  };
  return { read, calls: () => calls };
}

const holding = [
  { what: 'equal at once', values: [[1, 2]], expected: [1, 2], want: [1, 2], calls: 1 },
  { what: 'equal on the third read', values: [0, 1, 2], expected: 2, want: 2, calls: 3 },
  {
    what: 'deep equality of objects',
    values: [{ a: [1] }, { a: [2] }],
    expected: { a: [2] },
    want: { a: [2] },
    calls: 2,
  },
  { what: 'a predicate', values: [1, 5, 9], expected: (v) => v > 4, want: 5, calls: 2 },
  {
    what: 'a read that throws first',
    values: [new TypeError('no entity yet'), 'rect'],
    expected: 'rect',
    want: 'rect',
    calls: 2,
  },
];
for (const c of holding) {
  const { read, calls } = reads(c.values);
  assert.deepEqual(await until(null, read, c.expected, { timeout: 2000 }), c.want, c.what);
  assert.equal(calls(), c.calls, `${c.what}: reads`);
}

// Strict: a number never equals its text, nor 1 true.
const failing = [
  { what: 'never equal', values: [1, 2, 3], expected: 4, last: /3/, wanted: /4/ },
  { what: 'text against number', values: ['2'], expected: 2, last: /'2'/, wanted: /2/ },
  { what: 'truthy is not true', values: [1], expected: true, last: /1/, wanted: /true/ },
  {
    what: 'a predicate never holding',
    values: [[1]],
    expected: (v) => v.length === 2,
    last: /\[1\]/,
    wanted: /v\.length === 2/,
  },
];
for (const c of failing) {
  const { read, calls } = reads(c.values);
  const started = Date.now();
  await assert.rejects(
    until(null, read, c.expected, { timeout: 300, message: 'the count' }),
    (err) => {
      assert.ok(err instanceof assert.AssertionError, `${c.what}: ${err}`);
      assert.match(err.message, /^the count: still /, c.what);
      assert.match(err.message, c.last, `${c.what}: the last value in ${err.message}`);
      assert.match(err.message, c.wanted, `${c.what}: what was expected in ${err.message}`);
      return true;
    },
  );
  const took = Date.now() - started;
  assert.ok(took >= 300 && took < 2000, `${c.what}: gave up after ${took} ms`);
  assert.ok(calls() > 2, `${c.what}: asked again (${calls()} reads)`);
}

// A read that always throws fails with its error; an assertion's own failure is kept whole.
await assert.rejects(
  until(null, reads([new TypeError('gone')]).read, 1, { timeout: 100 }),
  /reading the page failed for 100 ms: gone/,
);
const own = new assert.AssertionError({
  message: 'corner 2 off',
  actual: 1,
  expected: 2,
  operator: 'strictEqual',
});
await assert.rejects(until(null, reads([own]).read, true, { timeout: 100 }), (err) => err === own);

// settles: a group of assertions that passes on a later try.
let tries = 0;
await settles(
  null,
  async () => {
    tries++;
    assert.ok(tries >= 3, 'not yet');
  },
  { timeout: 2000 },
);
assert.equal(tries, 3);
await assert.rejects(
  settles(null, async () => assert.equal(1, 2, 'never'), { timeout: 100 }),
  /never/,
);

// inPage hands the function and its argument to the page.
const page = { evaluate: async (fn, arg) => fn(arg) };
assert.equal(
  await until(
    page,
    inPage((n) => n * 2, 21),
    42,
  ),
  42,
);

console.log('ok - until');
