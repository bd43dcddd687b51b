// vtracer through its Node binding, as a peer of our traces: reads an image, writes SVG.
// Usage: node bench/vtracer.mjs IN.png OUT.svg [bw|color]
//   bw:    vtracer's black-and-white preset (the peer of the outline trace)
//   color: vtracer's default colour settings (the peer of the colour trace)
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { vectorizeSync, Preset } = require('@neplex/vectorizer');

const [input, output, mode = 'color'] = process.argv.slice(2);
if (!input || !output || !['bw', 'color'].includes(mode)) {
  console.error('usage: node vtracer.mjs IN OUT.svg [bw|color]');
  process.exit(2);
}
const svg = vectorizeSync(readFileSync(input), mode === 'bw' ? Preset.Bw : undefined);
writeFileSync(output, svg);
