// The editor's preferences (language, recent files, trace presets), kept by the service in
// the data folder so that every window, on whichever port, sees the same.  They are read once
// at start; a change is kept here at once and sent to the service, changes one after another.
// What an older version kept in the page's own storage (which belongs to one port) moves to
// the service once and is then removed from it.
import { serviceFetch } from './api.js';
import { setLanguage, keepLanguageWith } from './i18n/i18n.js';

// The page storage keys of older versions, by preference; each gives the value it held.
const OLD_KEYS = {
  language: ['quorlin.lang', (text) => (text === 'en' || text === 'ja' ? text : undefined)],
  recent_files: ['quorlin.recentFiles', (text) => parsedArray(text)],
  trace_presets: ['quorlin.tracePresets', (text) => parsedArray(text)],
};

let preferences = {};
let sending = Promise.resolve();

function parsedArray(text) {
  try {
    const value = JSON.parse(text);
    return Array.isArray(value) ? value : undefined;
  } catch {
    return undefined;
  }
}

async function exchange(init) {
  const res = await serviceFetch('/api/preferences', {
    ...init,
    headers: { Accept: 'application/json', ...(init?.headers ?? {}) },
  });
  if (!res.ok) throw new Error(`HTTP ${res.status}`);
  const body = await res.json();
  return body && typeof body === 'object' && !Array.isArray(body) ? body : {};
}

function post(changes) {
  return exchange({
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(changes),
  });
}

// What the page's storage holds of older versions, as changes, for preferences the service
// does not have yet.
function oldStoredValues() {
  const found = {};
  for (const [name, [key, read]] of Object.entries(OLD_KEYS)) {
    let text = null;
    try {
      text = localStorage.getItem(key);
    } catch {
      /* storage unavailable */
    }
    if (text === null || preferences[name] !== undefined) continue;
    const value = read(text);
    if (value !== undefined) found[name] = value;
  }
  return found;
}

// Reads the preferences (once, before the page builds itself) and applies the language.
export async function loadPreferences() {
  try {
    preferences = await exchange();
  } catch {
    preferences = {};
  }
  const moving = oldStoredValues();
  let moved = true;
  if (Object.keys(moving).length) {
    try {
      preferences = await post(moving);
    } catch {
      moved = false;
    }
  }
  if (moved) {
    for (const [key] of Object.values(OLD_KEYS)) {
      try {
        localStorage.removeItem(key);
      } catch {
        /* storage unavailable */
      }
    }
  }
  if (preferences.language) setLanguage(preferences.language);
  keepLanguageWith((lang) => setPreference('language', lang));
}

// The value of a preference, or undefined when none is kept.
export function preference(name) {
  return preferences[name];
}

// Keeps value as the preference; the service is told after any change sent before.
export function setPreference(name, value) {
  preferences[name] = value;
  sending = sending
    .then(() => post({ [name]: value }))
    .catch(() => {
      /* kept for this page only */
    });
}

// Resolves once every change made so far has reached the service (or failed to).
export function preferencesSent() {
  return sending;
}
