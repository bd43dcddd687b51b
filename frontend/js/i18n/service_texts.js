// The service writes its messages in Japanese.  In the English interface the page
// shows the known ones in English, recognised by their wording; anything it does
// not know is shown as sent.
import { language } from './i18n.js';

// [pattern of the whole Japanese text, English text or a function of the match]
const KNOWN = [
  [/^(\d+) 本のパスを検出しました。$/, (m) => `Found ${m[1]} paths.`],
  [
    /^(\d+)色のレイヤー・計(\d+)本のパスを検出しました。$/,
    (m) => `Found ${m[2]} paths on ${m[1]} colour layers.`,
  ],
  [
    /^(\d+)本の中心線・端点(\d+)件・分岐点(\d+)件を検出しました。$/,
    (m) => `Found ${m[1]} centre lines, ${m[2]} end points and ${m[3]} branch points.`,
  ],
  [
    /^補正画像を生成しました\((\d+)x(\d+)px\)。(.*)$/s,
    (m) =>
      `Made the corrected image (${m[1]}x${m[2]} px).${m[3] ? ` ${inEnglish(m[3].trim())}` : ''}`,
  ],
  [
    /^寸法誤差チェック(\d+)件中(\d+)件が誤差大。$/,
    (m) => `${m[2]} of ${m[1]} dimension checks are off by too much.`,
  ],
  [
    /^寸法誤差チェック(\d+)件、いずれも許容範囲内。$/,
    (m) => `All ${m[1]} dimension checks are within tolerance.`,
  ],
  [
    /^保存ダイアログを起動できません: (.*)$/s,
    (m) => `Cannot open the save dialog: ${inEnglish(m[1])}`,
  ],
  [/^ウィンドウが見つかりません$/, () => 'no window found'],
  [/^(\d+)辺を水平\/垂直に補正$/, (m) => `${m[1]} edges made horizontal or vertical`],
  [
    /^(\d+)個の円と類似半径 \(平均r=([\d.]+)px\)$/,
    (m) => `radius like ${m[1]} circles (mean r=${m[2]} px)`,
  ],
  [/^画像トレース結果$/, () => 'Image trace'],
  [/^画像参照レイヤー$/, () => 'Image reference'],
  [/^中心線トレース結果$/, () => 'Centre-line trace'],
  [/^色レイヤー (.+)$/, (m) => `Colour layer ${m[1]}`],
];

function inEnglish(text) {
  for (const [pattern, english] of KNOWN) {
    const m = pattern.exec(text);
    if (m) return typeof english === 'function' ? english(m) : english;
  }
  return text;
}

// A message of the service in the interface's language.  A trailing " (HTTP nnn)" and
// several lines are handled part by part.
export function serviceText(text) {
  if (typeof text !== 'string' || language() !== 'en') return text;
  const http = /^(.*?)( \(HTTP \d+\))$/s.exec(text);
  if (http) return serviceText(http[1]) + http[2];
  return text.split('\n').map(inEnglish).join('\n');
}

// The reply's texts meant for the user: its message and the notes of recognised shapes.
export function localiseReply(reply) {
  if (!reply || typeof reply !== 'object' || language() !== 'en') return reply;
  if (typeof reply.message === 'string') {
    // The words as sent stay at hand (not enumerated, so not sent on) for a later change of language.
    Object.defineProperty(reply, 'sentMessage', { value: reply.message, configurable: true });
    reply.message = serviceText(reply.message);
  }
  if (Array.isArray(reply.candidates)) {
    for (const c of reply.candidates)
      if (c && typeof c.note === 'string') c.note = serviceText(c.note);
  }
  return reply;
}

// A reply's message in the interface's language chosen now, also when the reply came before a
// change of language (the words as sent are kept by localiseReply).
export function replyMessage(reply) {
  return serviceText(reply?.sentMessage ?? reply?.message ?? '');
}

// The import routes sum up in English what they read ("SVG imported: 3 entities, paths as
// polylines: 1, skipped: 0 / Y-axis converted").  In the Japanese interface the known parts
// are shown in Japanese, part by part; a part it does not know is shown as sent.
const IMPORT_HEADS = {
  'SVG imported': 'SVGを読み込みました',
  'DXF imported': 'DXFを読み込みました',
  'DXF minimal imported': 'DXFを簡易読み込みしました',
};
const IMPORT_COUNTS = {
  'paths as polylines': 'ポリラインにしたパス',
  'curves as polylines': 'ポリラインにした曲線',
  'virtual entities': '展開した図形',
  skipped: '読み飛ばし',
  'arcs kept': '円弧のまま',
  'malformed pairs skipped': '読み飛ばした不正なペア',
  types: '種類',
};
const IMPORT_NOTES = {
  'Y-axis converted': 'Y軸を反転',
  library: 'ライブラリ読み込み',
  minimal: '簡易読み込み',
};

function importPartInJapanese(part) {
  const head = /^(SVG imported|DXF imported|DXF minimal imported): (\d+) entities(.*)$/s.exec(part);
  if (!head) {
    const note = /^([^:]+)(: .*)?$/s.exec(part);
    return note && note[1] in IMPORT_NOTES ? `${IMPORT_NOTES[note[1]]}${note[2] ?? ''}` : part;
  }
  let out = `${IMPORT_HEADS[head[1]]}: 図形 ${head[2]} 個`;
  // ", label: value" pairs; the types' value itself lists "KIND:n" with commas, up to the next label.
  const labels = Object.keys(IMPORT_COUNTS)
    .sort((a, b) => b.length - a.length)
    .map((l) => l.replace(/ /g, '\\s'));
  const pair = new RegExp(`, (${labels.join('|')}): (.*?)(?=, (?:${labels.join('|')}): |$)`, 'gs');
  let rest = head[3],
    m,
    used = 0;
  while ((m = pair.exec(rest)) !== null) {
    if (m.index !== used) return part;
    out += `、${IMPORT_COUNTS[m[1]]}: ${m[2]}`;
    used = pair.lastIndex;
  }
  return used === rest.length ? out : part;
}

export function importSummary(text) {
  if (typeof text !== 'string' || language() !== 'ja') return text;
  return text.split(' / ').map(importPartInJapanese).join(' / ');
}
