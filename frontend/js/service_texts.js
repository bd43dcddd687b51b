// The service writes its messages in Japanese.  In the English interface the page
// shows the known ones in English, recognised by their wording; anything it does
// not know is shown as sent.
import { language } from './i18n.js';

// [pattern of the whole Japanese text, English text or a function of the match]
const KNOWN = [
  [/^(\d+) 本のパスを検出しました。$/, (m) => `Found ${m[1]} paths.`],
  [/^(\d+)色のレイヤー・計(\d+)本のパスを検出しました。$/, (m) => `Found ${m[2]} paths on ${m[1]} colour layers.`],
  [/^(\d+)本の中心線・端点(\d+)件・分岐点(\d+)件を検出しました。$/,
    (m) => `Found ${m[1]} centre lines, ${m[2]} end points and ${m[3]} branch points.`],
  [/^補正画像を生成しました\((\d+)x(\d+)px\)。(.*)$/s, (m) => `Made the corrected image (${m[1]}x${m[2]} px).${m[3] ? ` ${inEnglish(m[3].trim())}` : ''}`],
  [/^寸法誤差チェック(\d+)件中(\d+)件が誤差大。$/, (m) => `${m[2]} of ${m[1]} dimension checks are off by too much.`],
  [/^寸法誤差チェック(\d+)件、いずれも許容範囲内。$/, (m) => `All ${m[1]} dimension checks are within tolerance.`],
  [/^保存ダイアログを起動できません: (.*)$/s, (m) => `Cannot open the save dialog: ${inEnglish(m[1])}`],
  [/^ウィンドウが見つかりません$/, () => 'no window found'],
  [/^(\d+)辺を水平\/垂直に補正$/, (m) => `${m[1]} edges made horizontal or vertical`],
  [/^(\d+)個の円と類似半径 \(平均r=([\d.]+)px\)$/, (m) => `radius like ${m[1]} circles (mean r=${m[2]} px)`],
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
  if (typeof reply.message === 'string') reply.message = serviceText(reply.message);
  if (Array.isArray(reply.candidates)) {
    for (const c of reply.candidates) if (c && typeof c.note === 'string') c.note = serviceText(c.note);
  }
  return reply;
}
