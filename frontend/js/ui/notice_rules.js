// Which notices stay when another one comes: one notice per cause (a newer one about the same
// thing takes the place of the older), no two alike, and at most MAX_NOTICES on screen.  DOM-free
// so the rules run under node; dialogs.js applies them to the notice list.
export const MAX_NOTICES = 3;

// shown: the notices on screen, oldest first, each {kind, cause, text}; incoming: the new one.
// Gives the indexes in shown to take away before incoming is added.
export function noticesToDrop(shown, incoming, max = MAX_NOTICES) {
  const drop = new Set();
  shown.forEach((n, i) => {
    const sameCause = incoming.cause && n.cause === incoming.cause;
    const sameText = n.kind === incoming.kind && n.text === incoming.text;
    if (sameCause || sameText) drop.add(i);
  });
  // Beyond the limit the oldest passing notice goes first, an error only when all are errors.
  for (;;) {
    const kept = shown.map((n, i) => i).filter((i) => !drop.has(i));
    if (kept.length < max) break;
    drop.add(kept.find((i) => shown[i].kind !== 'error') ?? kept[0]);
  }
  return [...drop].sort((a, b) => a - b);
}

// The indexes of the notices a resolved cause takes away.
export function noticesOfCause(shown, cause) {
  return shown.flatMap((n, i) => (cause && n.cause === cause ? [i] : []));
}
