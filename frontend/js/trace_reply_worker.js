// Worker of the trace round trip: reads the reply of a trace (tens of megabytes for a big
// scan: the source image inline, the SVG texts, the entities) from its bytes and parses it
// here, so the page's main thread stays free for the user meanwhile.  The page sends
// { id, bytes } (an ArrayBuffer, transferred) and gets { id, reply } or { id, error }.
const decoder = new TextDecoder();

self.onmessage = ({ data }) => {
  try {
    postMessage({ id: data.id, reply: JSON.parse(decoder.decode(data.bytes)) });
  } catch (err) {
    postMessage({ id: data.id, error: String(err?.message ?? err) });
  }
};
