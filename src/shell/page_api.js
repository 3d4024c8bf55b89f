// The page API of the Trelvo shell, injected at document start into the top frame of
// pages served from the asset scheme. The shell replaces the placeholder key below
// with a random key of this process; it answers only messages that carry it.
(() => {
  "use strict";
  const key = "__TRELVO_CALL_KEY__";
  const handler = window.webkit.messageHandlers.trelvo;
  const post = handler.postMessage.bind(handler);
  const listeners = new Map();

  // Bytes cross to and from the host as standard base64 (a script message carries
  // text; a typed array would arrive as an object of one member per byte). This is
  // the page's one codec for them.
  const fromBase64 = typeof Uint8Array.fromBase64 === "function" ? Uint8Array.fromBase64.bind(Uint8Array) : null;
  const hasToBase64 = typeof Uint8Array.prototype.toBase64 === "function";

  // The bytes an answer carries as base64.
  function bytesOf(base64) {
    if (fromBase64) return fromBase64(base64);
    const binary = atob(base64);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  // The bytes as an array of numbers, filled by index: Array.from walks them through
  // the iterator protocol, which took seconds for megabytes.
  function numbersOf(bytes) {
    const numbers = new Array(bytes.length);
    for (let i = 0; i < bytes.length; i++) numbers[i] = bytes[i];
    return numbers;
  }

  function bytesBase64(bytes) {
    if (hasToBase64) return bytes.toBase64();
    let binary = "";
    for (let start = 0; start < bytes.length; start += 0x8000) {
      binary += String.fromCharCode.apply(null, bytes.subarray(start, start + 0x8000));
    }
    return btoa(binary);
  }

  // The bytes of an array whose every element is a number that JSON writes as an
  // integer from 0 to 255, or null for any other array, which then crosses as JSON
  // and meets the host's checks as it always did.
  function numbersBytes(numbers) {
    const bytes = new Uint8Array(numbers.length);
    for (let i = 0; i < numbers.length; i++) {
      const value = numbers[i];
      if (typeof value !== "number" || (value & 255) !== value) return null;
      bytes[i] = value;
    }
    return bytes;
  }

  // Bytes beyond one piece go ahead of their call in pieces of this many (a multiple
  // of three, so that each piece's base64 needs no padding): one text of all of them
  // would be copied whole at every step to the host.
  const PIECE = 3 << 18;
  // Pieces on their way to the host at a time: the page then never holds more than
  // these few waiting to be sent.
  const PIECES_IN_FLIGHT = 4;
  // The calls still sending pieces, in order, or null. The pieces of a call and then
  // the call reach the host with no other call between them, so a call made
  // meanwhile waits for them.
  let sending = null;

  // Posts the pieces of each byte argument but its last, then the call with the
  // base64 of the last pieces on its lines; answers the call's answer, boxed.
  async function sendInPieces(head, byteValues, tail) {
    const inFlight = [];
    let lines = "";
    for (let index = 0; index < byteValues.length; index++) {
      const bytes = byteValues[index];
      let start = 0;
      for (; bytes.length - start > PIECE; start += PIECE) {
        if (inFlight.length === PIECES_IN_FLIGHT) await inFlight.shift();
        const piece = bytesBase64(bytes.subarray(start, start + PIECE));
        inFlight.push(post(key + "\n+" + index + " " + bytes.length + "\n" + piece).catch(() => {}));
      }
      lines += bytesBase64(start === 0 ? bytes : bytes.subarray(start)) + "\n";
    }
    return { answer: post(head + lines + tail) };
  }

  // Sends a call: at once when it has no pieces and none are being sent, else after
  // the calls before it.
  function send(head, byteValues, tail) {
    if (sending === null && byteValues.every((bytes) => bytes.length <= PIECE)) {
      return post(head + byteValues.map((bytes) => bytesBase64(bytes) + "\n").join("") + tail);
    }
    const turn = (sending || Promise.resolve()).then(() => sendInPieces(head, byteValues, tail));
    const done = turn.then(() => {}, () => {});
    sending = done;
    done.then(() => { if (sending === done) sending = null; });
    return turn.then((sent) => sent.answer);
  }

  // A call travels as one text of lines: the key; the keys of the arguments that are
  // arrays of bytes, as JSON; the base64 of each of them (of its last piece, when
  // its pieces went ahead); the other arguments as JSON; the name (JSON text and
  // base64 never hold a raw line break). The shell's own commands read every
  // argument from the JSON. The answer is the JSON text
  // {"ok": value} or {"err": "text"}, or "bytes:" and the base64 of bytes.
  //
  // With options {typedArrays: true} (the launcher's file bridge), a top-level
  // argument that is a Uint8Array crosses as bytes too, and bytes resolve as a
  // Uint8Array instead of an array of numbers.
  function invoke(name, args, options) {
    name = String(name);
    const carryBytes = !name.startsWith("shell:");
    const typed = Boolean(options) && options.typedArrays === true;
    const byteKeys = [];
    const byteValues = [];
    let top;
    let started = false;
    // Sees every value as JSON.stringify writes it (after toJSON); takes the
    // top-level members of an object that are arrays of bytes out of the JSON.
    function replacer(member, value) {
      if (!started) {
        started = true;
        top = value;
        return value;
      }
      // A key with a lone surrogate stays in the JSON, where the host reads it as U+FFFD.
      if (carryBytes && this === top && !Array.isArray(top) && !/[\uD800-\uDFFF]/.test(member)
        && (Array.isArray(value) || (typed && value instanceof Uint8Array))) {
        const bytes = Array.isArray(value) ? numbersBytes(value) : value;
        if (bytes !== null) {
          byteKeys.push(member);
          byteValues.push(bytes);
          return undefined;
        }
      }
      return value;
    }
    let argsText;
    try {
      argsText = JSON.stringify(args === undefined ? {} : args, replacer);
    } catch (error) {
      return Promise.reject(String(error));
    }
    if (argsText === undefined) argsText = "null";
    return send(key + "\n" + JSON.stringify(byteKeys) + "\n", byteValues, argsText + "\n" + name).then(
      (answer) => {
        if (answer.startsWith("bytes:")) {
          const bytes = bytesOf(answer.slice(6));
          return typed ? bytes : numbersOf(bytes);
        }
        const reply = JSON.parse(answer);
        if (Object.prototype.hasOwnProperty.call(reply, "err")) throw reply.err;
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
