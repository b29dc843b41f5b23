// A stand-in for the shell's page-side bridge, so that desktopApi, the event
// subscriptions and every component run as in the window: commands are
// answered by handlers the test sets, events are sent by the test.
//
//   const desktop = installFakeDesktop();
//   desktop.answer("snapshot", () => snapshotOf(...));   // value, promise or throw
//   const pending = desktop.hold("snapshot");            // answer later: pending.resolve(v)
//   desktop.emit("desktop:changed");
//   desktop.calls  // [{ command, args }] in order
export function installFakeDesktop({ scaleFactor = 1 } = {}) {
  const handlers = new Map();
  const held = new Map();
  const listeners = new Map();
  const refusedEvents = new Set();
  const calls = [];
  let scale = scaleFactor;

  function deferred() {
    let resolve;
    let reject;
    const promise = new Promise((yes, no) => {
      resolve = yes;
      reject = no;
    });
    return { promise, resolve, reject };
  }

  const bridge = {
    invoke(command, args) {
      calls.push({ command, args: structuredClone(args) });
      const queue = held.get(command);
      if (queue && queue.length > 0) return queue.shift().promise;
      const handler = handlers.get(command);
      if (!handler) return Promise.reject(`No answer set for ${command}`);
      try {
        return Promise.resolve(handler(args));
      } catch (failure) {
        return Promise.reject(failure);
      }
    },
    listen(event, callback) {
      if (refusedEvents.has(event)) return Promise.reject(`Command shell:event.listen not allowed by ACL`);
      if (!listeners.has(event)) listeners.set(event, new Set());
      const entry = (payload) => callback(payload);
      listeners.get(event).add(entry);
      return Promise.resolve(() => listeners.get(event).delete(entry));
    },
    scaleFactor() {
      return Promise.resolve(scale);
    },
  };

  window.__corvanta = bridge;

  return {
    calls,
    // Sets how a command answers from now on: the handler's return value
    // (or promise) is the reply; a thrown text is the failure.
    answer(command, handler) {
      handlers.set(command, typeof handler === "function" ? handler : () => handler);
    },
    // The next call of `command` waits until the test settles it.
    hold(command) {
      const pending = deferred();
      if (!held.has(command)) held.set(command, []);
      held.get(command).push(pending);
      return pending;
    },
    emit(event, payload) {
      for (const entry of [...(listeners.get(event) ?? [])]) entry(payload);
    },
    listening(event) {
      return listeners.get(event)?.size ?? 0;
    },
    refuseListening(event) {
      refusedEvents.add(event);
    },
    setScaleFactor(value) {
      scale = value;
    },
    commands(name) {
      return calls.filter((call) => call.command === name);
    },
    uninstall() {
      delete window.__corvanta;
    },
  };
}

// Records as the program sends them, with only what a test needs to vary.
export function accountOf(fields = {}) {
  return {
    origin: "https://acme.corvanta.test",
    user_uuid: "6f1c1b8e-6c39-4d7a-9a55-0d2a4c0f7f11",
    tenant_id: "tenant-1",
    name: "Ann van der Berg",
    workspace_name: "Acme Accounting",
    ...fields,
  };
}

export function snapshotOf(fields = {}) {
  return {
    account: null,
    settings: { autostart: false, recent_clients: [], watched_folders: [] },
    queue: [],
    edits: [],
    to_file: [],
    version: "0.1.11",
    update: null,
    ...fields,
  };
}

export function queueItemOf(fields = {}) {
  return {
    id: "item-1",
    file_name: "Return 2025.pdf",
    file_size: 2048,
    destination: {
      client_uuid: "c-1",
      client_name: "Northwind",
      folder_uuid: null,
      folder_name: "Files",
      destination: "root",
    },
    state: "queued",
    web_url: null,
    error: null,
    version_of: null,
    ...fields,
  };
}
