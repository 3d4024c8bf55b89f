// The page API of the Trelvo shell, injected at document start into the top frame of
// pages served from the asset scheme. The shell replaces the placeholder key below
// with a random key of this process; it answers only messages that carry it.
(() => {
  "use strict";
  const key = "__TRELVO_CALL_KEY__";
  const handler = window.webkit.messageHandlers.trelvo;
  const post = handler.postMessage.bind(handler);
  const listeners = new Map();

  const fromBase64 = typeof Uint8Array.fromBase64 === "function" ? Uint8Array.fromBase64.bind(Uint8Array) : null;

  // The numbers of the bytes an answer carries as base64.
  function byteNumbers(base64) {
    let numbers;
    if (fromBase64) {
      const bytes = fromBase64(base64);
      numbers = new Array(bytes.length);
      for (let i = 0; i < bytes.length; i++) numbers[i] = bytes[i];
    } else {
      const binary = atob(base64);
      numbers = new Array(binary.length);
      for (let i = 0; i < binary.length; i++) numbers[i] = binary.charCodeAt(i);
    }
    return numbers;
  }

  // A call travels as one text: the key, the arguments as JSON, then the name, one
  // per line (JSON text never holds a raw line break). The answer is the JSON text
  // {"ok": value} or {"err": "text"}, or {"bytes": "base64"} for an array of bytes.
  function invoke(name, args) {
    let argsText;
    try {
      argsText = JSON.stringify(args === undefined ? {} : args);
    } catch (error) {
      return Promise.reject(String(error));
    }
    if (argsText === undefined) argsText = "null";
    return post(key + "\n" + argsText + "\n" + String(name)).then(
      (answer) => {
        const reply = JSON.parse(answer);
        if (Object.prototype.hasOwnProperty.call(reply, "err")) throw reply.err;
        if (Object.prototype.hasOwnProperty.call(reply, "bytes")) return byteNumbers(reply.bytes);
        return reply.ok;
      },
      (error) => {
        throw error && error.message !== undefined ? String(error.message) : String(error);
      });
  }

  function listen(name, handler) {
    name = String(name);
    let handlers = listeners.get(name);
    if (!handlers) listeners.set(name, (handlers = new Set()));
    const entry = (payload) => handler(payload);
    handlers.add(entry);
    invoke("shell:event.listen", { event: name }).catch((error) => {
      handlers.delete(entry);
      console.error("trelvo.listen(" + JSON.stringify(name) + "): " + error);
    });
    return () => {
      if (handlers.delete(entry)) invoke("shell:event.unlisten", { event: name }).catch(() => {});
    };
  }

  // Called by the shell for every event: the payload arrives as JSON text.
  function deliver(name, payloadText) {
    const handlers = listeners.get(name);
    if (!handlers) return;
    const payload = JSON.parse(payloadText);
    for (const entry of Array.from(handlers)) {
      try {
        entry(payload);
      } catch (error) {
        console.error(error);
      }
    }
  }

  // A primary press on an element that itself carries the drag-region marker moves
  // the window; a double press toggles maximisation.
  window.addEventListener("mousedown", (event) => {
    if (event.button !== 0 || !(event.target instanceof Element)) return;
    if (!event.target.hasAttribute("data-trelvo-drag-region")) return;
    event.preventDefault();
    const command = event.detail === 2 ? "shell:window.drag_region_toggle_maximize" : "shell:window.start_dragging";
    invoke(command, {}).catch(() => {});
  }, true);

  const api = Object.freeze({
    invoke,
    listen,
    dialog: Object.freeze({
      open: (options) => invoke("shell:dialog.open", options === undefined ? {} : options),
    }),
    window: Object.freeze({
      minimize: () => invoke("shell:window.minimize", {}),
      toggleMaximize: () => invoke("shell:window.toggle_maximize", {}),
      close: () => invoke("shell:window.close", {}),
      startDragging: () => invoke("shell:window.start_dragging", {}),
    }),
  });
  Object.defineProperty(window, "trelvo", { value: api, enumerable: true });
  Object.defineProperty(window, "__trelvoDeliver", { value: deliver });
})();
