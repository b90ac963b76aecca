// The window shell's own start-up script: runs first, at document start, in the main frame
// only. It installs the internal bridge object that the page API builds on, and the handling
// of drag regions. Everything it relies on is captured now, before any page script can
// replace it, and the invoke key never leaves this closure.
(function () {
  "use strict";
  if (window.__KORVEL_INTERNAL__) return;

  const INVOKE_KEY = "@KORVEL_INVOKE_KEY@";
  const IPC_ADDRESS = "@KORVEL_IPC_SCHEME@" + "://localhost/";

  const fetchNative = window.fetch;
  const jsonParse = JSON.parse;
  const jsonStringify = JSON.stringify;
  const NativeString = String;
  const apply = Reflect.apply;
  const responseText = Response.prototype.text;
  const responseOk = Object.getOwnPropertyDescriptor(Response.prototype, "ok").get;
  const promiseThen = Promise.prototype.then;
  const NativePromise = Promise;
  const NativeError = Error;
  const NativeMap = Map;
  const mapGet = Map.prototype.get;
  const mapSet = Map.prototype.set;
  const mapDelete = Map.prototype.delete;
  const defineProperty = Object.defineProperty;
  const freeze = Object.freeze;
  const addListener = EventTarget.prototype.addEventListener;
  const NativeElement = Element;
  const elementHasAttribute = Element.prototype.hasAttribute;

  const then = (promise, onFulfilled, onRejected) =>
    apply(promiseThen, promise, [onFulfilled, onRejected]);

  // This document's own token, drawn now: every listen carries it and every event the shell
  // sends carries the token of the document that listened. An event addressed to the document
  // this frame held before (or to any other) is dropped here.
  const DOCUMENT_TOKEN = (function () {
    const bytes = new Uint8Array(16);
    apply(Crypto.prototype.getRandomValues, window.crypto, [bytes]);
    let hex = "";
    for (let i = 0; i < bytes.length; i++) {
      hex += (bytes[i] < 16 ? "0" : "") + bytes[i].toString(16);
    }
    return hex;
  })();

  // Page callbacks by numeric id: event handlers registered through `transformCallback`.
  const callbacks = new NativeMap();
  let nextCallbackId = 1;

  function transformCallback(callback, once) {
    const id = nextCallbackId++;
    apply(mapSet, callbacks, [
      id,
      function (value) {
        if (once) apply(mapDelete, callbacks, [id]);
        if (typeof callback === "function") return callback(value);
      },
    ]);
    return id;
  }

  function unregisterCallback(id) {
    apply(mapDelete, callbacks, [id]);
    apply(mapDelete, listening, [id]);
  }

  function runCallback(id, value) {
    const callback = apply(mapGet, callbacks, [id]);
    if (callback) callback(value);
  }

  // One bridge call: a CORS "simple" POST, so the engine sends no preflight and states the
  // calling frame's origin itself.
  function invoke(cmd, args, options) {
    void options;
    return new NativePromise(function (resolve, reject) {
      let name;
      let body;
      try {
        name = NativeString(cmd);
        // The command key travels as JSON text: that keeps every key as the page wrote it,
        // lone surrogates included, where an address would normalise it.
        body =
          INVOKE_KEY +
          "\n" +
          jsonStringify(name) +
          "\n" +
          jsonStringify(args === undefined ? {} : args);
      } catch (error) {
        reject(error);
        return;
      }
      // The request's options have no prototype: the engine looks up every option that is
      // not given, and a getter that a page put on Object.prototype would see the body, and
      // with it the invoke key.
      const sent = apply(fetchNative, window, [
        IPC_ADDRESS,
        {
          __proto__: null,
          method: "POST",
          body: body,
          cache: "no-store",
          credentials: "omit",
        },
      ]);
      then(
        sent,
        function (response) {
          const ok = apply(responseOk, response, []);
          then(
            apply(responseText, response, []),
            function (text) {
              let value;
              try {
                value = text === "" ? null : jsonParse(text);
              } catch (error) {
                reject(error);
                return;
              }
              if (ok) resolve(value);
              else reject(value);
            },
            reject
          );
        },
        function () {
          reject(new NativeError("bridge call failed: " + name));
        }
      );
    });
  }

  // Callback ids this document asked the shell to send events to, by event name. An id is
  // entered before the listen is sent, since the shell may deliver before the page sees the
  // answer, and leaves when the listen is refused or the listener goes.
  const listening = new NativeMap();

  function listenEvent(event, id, target) {
    // No prototype: a toJSON that a page put on Object.prototype never sees the arguments.
    const args = { __proto__: null, event: event, handler: id, document: DOCUMENT_TOKEN };
    if (target !== undefined) args.target = target;
    apply(mapSet, listening, [id, event]);
    return then(invoke("plugin:event|listen", args), undefined, function (error) {
      apply(mapDelete, listening, [id]);
      throw error;
    });
  }

  function unlistenEvent(event, id) {
    unregisterCallback(id);
    const args = { __proto__: null, event: event, eventId: id, document: DOCUMENT_TOKEN };
    return invoke("plugin:event|unlisten", args);
  }

  function dispatchOne(document, event, ids, payloadJson) {
    if (document !== DOCUMENT_TOKEN) return;
    let payload;
    try {
      payload = jsonParse(payloadJson);
    } catch (error) {
      return;
    }
    for (let i = 0; i < ids.length; i++) {
      const id = ids[i];
      if (apply(mapGet, listening, [id]) !== event) continue;
      try {
        runCallback(id, { event: event, id: id, payload: payload });
      } catch (error) {
        // One failing listener must not keep the event from the others.
        setTimeout(function () {
          throw error;
        });
      }
    }
  }

  // Called by the shell with a batch of events, each [document, event, ids, payload JSON], in
  // the order they were sent.
  function dispatchEvents(batch) {
    for (let i = 0; i < batch.length; i++) {
      const entry = batch[i];
      dispatchOne(entry[0], entry[1], entry[2], entry[3]);
    }
  }

  const internal = freeze({
    invoke: invoke,
    transformCallback: transformCallback,
    unregisterCallback: unregisterCallback,
    runCallback: runCallback,
    listen: listenEvent,
    unlisten: unlistenEvent,
    dispatchEvents: dispatchEvents,
  });
  defineProperty(window, "__KORVEL_INTERNAL__", {
    value: internal,
    enumerable: false,
    writable: false,
    configurable: false,
  });

  // Drag regions: a left press on an element marked `data-drag-region` moves the window; a
  // double click released where it was pressed maximises or restores it. The move starts with
  // the press's first motion: once the window manager has the pointer, the page sees no more
  // clicks, so a move started by the press itself would swallow every double click.
  const DRAG_ATTRIBUTE = "data-drag-region";
  let pressed = null; // a first press on a drag region that has not moved yet
  let doublePress = null; // where the second press of a double click went down
  function ignore() {}
  function onDragTarget(event) {
    const target = event.target;
    return target instanceof NativeElement && apply(elementHasAttribute, target, [DRAG_ATTRIBUTE]);
  }
  function listen(type, handler) {
    apply(addListener, document, [type, handler, true]);
  }
  listen("mousedown", function (event) {
    pressed = null;
    doublePress = null;
    if (event.button !== 0 || !onDragTarget(event)) return;
    event.preventDefault();
    if (event.detail >= 2) {
      doublePress = { x: event.screenX, y: event.screenY };
    } else {
      pressed = { x: event.screenX, y: event.screenY };
    }
  });
  listen("mousemove", function (event) {
    const press = pressed;
    if (!press) return;
    if ((event.buttons & 1) === 0) {
      pressed = null;
      return;
    }
    if (event.screenX === press.x && event.screenY === press.y) return;
    pressed = null;
    then(invoke("plugin:window|start_dragging", {}), ignore, ignore);
  });
  listen("mouseup", function (event) {
    const press = doublePress;
    pressed = null;
    doublePress = null;
    if (!press || event.button !== 0 || !onDragTarget(event)) return;
    if (event.screenX !== press.x || event.screenY !== press.y) return;
    then(invoke("plugin:window|internal_toggle_maximize", {}), ignore, ignore);
  });
})();
