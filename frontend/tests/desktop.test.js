import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { QueryObserver } from "@tanstack/vue-query";
import {
  TWO_FACTOR_TEXT,
  accountKey,
  arrivingUploads,
  createQueryClient,
  describeLoadError,
  desktopApi,
  destinationFor,
  fileIconName,
  formatDate,
  formatSize,
  initials,
  isMac,
  noteTwoFactor,
  onSignInFailed,
  onWindowDrop,
  queryKeys,
  twoFactorRequired,
} from "../src/desktop.js";
import { accountOf, installFakeDesktop, queueItemOf } from "./support/fakeDesktop.js";

let desktop;
beforeEach(() => {
  desktop = installFakeDesktop();
});
afterEach(() => {
  desktop.uninstall();
  twoFactorRequired.value = false;
});

describe("desktopApi", () => {
  const client = { uuid: "c-1", name: "Northwind" };
  const folder = { uuid: "f-1", name: "Tax", parent_uuid: null };
  const destination = destinationFor(client, folder);
  // Each operation sends its command with exactly the keys the command reads.
  it.each([
    [() => desktopApi.snapshot(), "snapshot", {}],
    [() => desktopApi.signIn("https://a.test"), "sign_in", { origin: "https://a.test" }],
    [() => desktopApi.signOut(), "sign_out", {}],
    [() => desktopApi.clients("nor", 2), "browse_clients", { query: "nor", page: 2 }],
    [() => desktopApi.files(client, folder, 1), "browse_files", { client, folder, page: 1 }],
    [() => desktopApi.folders(client, null, 1), "browse_folders", { client, folder: null, page: 1 }],
    [() => desktopApi.jobs(client, 3), "browse_jobs", { client, page: 3 }],
    [() => desktopApi.createFolder(client, folder, "New"), "create_folder", { client, parent: folder, name: "New" }],
    [() => desktopApi.renameFolder(client, folder, "Old"), "rename_folder", { client, folder, name: "Old" }],
    [() => desktopApi.chooseFiles(destination), "choose_files", { destination }],
    [() => desktopApi.drop(["/a.pdf"], destination), "accept_drop", { paths: ["/a.pdf"], destination }],
    [() => desktopApi.retry("i"), "retry", { id: "i" }],
    [() => desktopApi.cancel("i"), "cancel", { id: "i" }],
    [() => desktopApi.setAutostart(true), "set_autostart", { enabled: true }],
    [() => desktopApi.openWeb("https://a.test/x"), "open_web", { url: "https://a.test/x" }],
    [() => desktopApi.edit({ uuid: "f" }, destination), "open_for_editing", { file: { uuid: "f" }, destination }],
    [() => desktopApi.showEdit("e"), "show_edit", { id: "e" }],
    [() => desktopApi.finishEditing("e"), "finish_editing", { id: "e" }],
    [() => desktopApi.saveEditCopy("e"), "save_edit_copy", { id: "e" }],
    [() => desktopApi.discardEdit("e"), "discard_edit", { id: "e" }],
    [() => desktopApi.checkUpdate(), "check_update", {}],
    [() => desktopApi.installUpdate(), "install_update", {}],
    [() => desktopApi.watchSuggestions(), "watch_suggestions", {}],
    [() => desktopApi.watchFolder("/home/a/Print"), "watch_folder", { suggested: "/home/a/Print" }],
    [() => desktopApi.unwatchFolder("/home/a/Print"), "unwatch_folder", { path: "/home/a/Print" }],
    [() => desktopApi.fileWatched("w", destination), "file_watched", { id: "w", destination }],
    [() => desktopApi.dismissWatched("w"), "dismiss_watched", { id: "w" }],
    [() => desktopApi.openWatched("w"), "open_watched", { id: "w" }],
  ])("%#: sends %s", async (call, command, args) => {
    desktop.answer(command, { ok: command });
    await expect(call()).resolves.toEqual({ ok: command });
    expect(desktop.calls).toEqual([{ command, args }]);
  });

  it("rejects with the command's text unchanged and never retries", async () => {
    desktop.answer("retry", () => {
      throw "The server could not accept this request (500)";
    });
    await expect(desktopApi.retry("i")).rejects.toBe("The server could not accept this request (500)");
    expect(desktop.commands("retry")).toHaveLength(1);
  });

  it("rejects with a text when the bridge is missing", async () => {
    desktop.uninstall();
    await expect(desktopApi.snapshot()).rejects.toBe("The desktop bridge is missing");
  });
});

describe("events", () => {
  it.each([
    ["Access denied by the workspace", "Access denied by the workspace"],
    ["", "Sign-in could not finish. Start sign-in again."],
    [undefined, "Sign-in could not finish. Start sign-in again."],
    [null, "Sign-in could not finish. Start sign-in again."],
    [{ text: "x" }, "Sign-in could not finish. Start sign-in again."],
  ])("a failed sign-in with %j hands over %j", async (payload, expected) => {
    const seen = [];
    await onSignInFailed((text) => seen.push(text));
    desktop.emit("desktop:sign-in-failed", payload);
    expect(seen).toEqual([expected]);
  });

  it("reports drags in page pixels with the scale factor in force", async () => {
    desktop.setScaleFactor(2);
    const seen = [];
    const end = await onWindowDrop((event) => seen.push(event));
    desktop.emit("shell:drag-enter", { position: { x: 10, y: 10 } });
    desktop.emit("shell:drag-over", { position: { x: 400, y: 300 } });
    desktop.emit("shell:scale-factor-changed", 1.5);
    desktop.emit("shell:drag-drop", { position: { x: 300, y: 150 }, paths: ["/a.pdf", "/b.pdf"] });
    desktop.emit("shell:drag-leave", null);
    expect(seen).toEqual([
      { type: "over", x: 200, y: 150, paths: [] },
      { type: "drop", x: 200, y: 100, paths: ["/a.pdf", "/b.pdf"] },
      { type: "leave", x: 0, y: 0, paths: [] },
    ]);
    end();
    for (const event of ["shell:drag-over", "shell:drag-drop", "shell:drag-leave", "shell:scale-factor-changed"]) {
      expect(desktop.listening(event)).toBe(0);
    }
  });

  it("ends the scale subscription when the drag subscription is refused", async () => {
    desktop.refuseListening("shell:drag-drop");
    await expect(onWindowDrop(() => {})).rejects.toMatch("not allowed by ACL");
    expect(desktop.listening("shell:scale-factor-changed")).toBe(0);
    expect(desktop.listening("shell:drag-over")).toBe(0);
  });
});

describe("shared functions", () => {
  it("forms the account key from origin, tenant and user", () => {
    expect(accountKey(null)).toBe("");
    expect(accountKey(accountOf({ origin: "https://o.test", tenant_id: "t", user_uuid: "u" }))).toBe(
      "https://o.test:t:u",
    );
  });

  it("builds cache keys under files and the account", () => {
    expect(queryKeys.all).toEqual(["files"]);
    expect(queryKeys.clients("k", "nor")).toEqual(["files", "k", "clients", "nor"]);
    expect(queryKeys.folder("k", "c", null)).toEqual(["files", "k", "c", "root"]);
    expect(queryKeys.folder("k", "c", "f")).toEqual(["files", "k", "c", "f"]);
    expect(queryKeys.jobs("k", "c")).toEqual(["files", "k", "c", "jobs"]);
    expect(queryKeys.suggestion("k", "a.pdf")).toEqual(["files", "k", "suggestion", "a.pdf"]);
  });

  it.each([
    [null, { folder_uuid: null, folder_name: "Files", destination: "root" }],
    [{ uuid: "f-1", name: "Tax", parent_uuid: "p" }, { folder_uuid: "f-1", folder_name: "Tax", destination: "folder" }],
  ])("destination for folder %j", (folder, expected) => {
    const destination = destinationFor({ uuid: "c-1", name: "Northwind" }, folder);
    expect(destination).toEqual({ client_uuid: "c-1", client_name: "Northwind", ...expected });
  });

  it("lists arriving uploads of the folder shown, newest first", () => {
    const at = (folder_uuid, client_uuid = "c-1") => ({
      client_uuid,
      client_name: "N",
      folder_uuid,
      folder_name: "F",
      destination: folder_uuid ? "folder" : "root",
    });
    const queue = [
      queueItemOf({ id: "root-old", destination: at(null) }),
      queueItemOf({ id: "folder", destination: at("f-1") }),
      queueItemOf({ id: "other-client", destination: at(null, "c-2") }),
      queueItemOf({ id: "version", destination: at(null), version_of: { file_uuid: "x" } }),
      queueItemOf({ id: "done", destination: at(null), state: "completed" }),
      queueItemOf({ id: "cancelled", destination: at(null), state: "cancelled" }),
      queueItemOf({ id: "failed", destination: at(null), state: "failed" }),
      queueItemOf({ id: "uploading", destination: at(null), state: "uploading" }),
      queueItemOf({ id: "cancelling", destination: { ...at(null), folder_uuid: undefined }, state: "cancelling" }),
    ];
    const client = { uuid: "c-1", name: "N" };
    expect(arrivingUploads(queue, client, null).map((i) => i.id)).toEqual([
      "cancelling",
      "uploading",
      "failed",
      "root-old",
    ]);
    expect(arrivingUploads(queue, client, { uuid: "f-1" }).map((i) => i.id)).toEqual(["folder"]);
    expect(queue[0].id).toBe("root-old");
  });

  it.each([
    ["Sign in again to continue", "Sign in again to load Clients.", "sign-in"],
    [
      "The connection failed. Check your internet connection and retry",
      "Could not reach Corvanta. Check your connection.",
      "retry",
    ],
    ["The server could not accept this request (503)", "Clients could not load (error 503).", "retry"],
    ["The server could not accept this request (5031)", "Clients could not load.", "retry"],
    ["Something (50)", "Clients could not load.", "retry"],
    ["The server could not accept this request (503) ", "Clients could not load.", "retry"],
    [TWO_FACTOR_TEXT, "Clients could not load.", "retry"],
    [new Error("Sign in again to continue"), "Clients could not load.", "retry"],
    [undefined, "Clients could not load.", "retry"],
  ])("describes %j", (error, message, action) => {
    expect(describeLoadError(error)).toEqual({ message, action });
  });

  it.each([
    ["Report.XLSX", "file-sheet"],
    ["ledger.csv", "file-sheet"],
    ["scan.tiff", "image"],
    ["photo.JPG", "image"],
    ["return.pdf", "file-text"],
    ["deck.pptx", "file-text"],
    ["notes", "file"],
    ["archive.tar.gz", "file"],
    ["pdf", "file-text"],
  ])("icon of %s is %s", (name, icon) => {
    expect(fileIconName(name)).toBe(icon);
  });

  it.each([
    [0, "1 KB"],
    [511, "1 KB"],
    [1536, "2 KB"],
    [1535, "1 KB"],
    [1048575, "1024 KB"],
    [1048576, "1.0 MB"],
    [1572864, "1.5 MB"],
  ])("size of %i bytes is %s", (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });

  it("formats dates with the year only outside the current one", () => {
    const now = new Date(2026, 11, 16, 12);
    expect(formatDate(null, now)).toBe("");
    expect(formatDate(undefined, now)).toBe("");
    expect(formatDate("not a date", now)).toBe("");
    expect(formatDate("2026-03-05T00:00:00", now)).toBe("Mar 5");
    expect(formatDate("2024-03-05T00:00:00", now)).toBe("Mar 5, 2024");
    const seconds = new Date(2026, 0, 2, 9).getTime() / 1000;
    expect(formatDate(seconds, now)).toBe("Jan 2");
  });

  it.each([
    ["ann van der berg", "AV"],
    ["3M Company", "C"],
    ["", ""],
    ["  Élise   Martin ", "M"],
    ["Bob", "B"],
  ])("initials of %j are %j", (name, expected) => {
    expect(initials(name)).toBe(expected);
  });

  it("is not a Mac here", () => {
    expect(isMac).toBe(false);
  });
});

describe("two-factor flag and list cache", () => {
  it("sets the flag only for the exact two-factor text", () => {
    noteTwoFactor(TWO_FACTOR_TEXT.slice(0, -1));
    expect(twoFactorRequired.value).toBe(false);
    noteTwoFactor(TWO_FACTOR_TEXT);
    expect(twoFactorRequired.value).toBe(true);
  });

  it("retries a failed list load 3 times but a request never, and both raise the flag", async () => {
    vi.useFakeTimers();
    try {
      const client = createQueryClient();
      const load = vi.fn(() => Promise.reject(TWO_FACTOR_TEXT));
      const observer = new QueryObserver(client, { queryKey: ["files", "k", "clients", ""], queryFn: load });
      const stop = observer.subscribe(() => {});
      await vi.advanceTimersByTimeAsync(1000 + 2000 + 3900);
      expect(load).toHaveBeenCalledTimes(3);
      await vi.advanceTimersByTimeAsync(200);
      expect(load).toHaveBeenCalledTimes(4);
      expect(observer.getCurrentResult().error).toBe(TWO_FACTOR_TEXT);
      stop();
      expect(twoFactorRequired.value).toBe(true);

      twoFactorRequired.value = false;
      const send = vi.fn(() => Promise.reject(TWO_FACTOR_TEXT));
      const request = client.getMutationCache().build(client, { mutationFn: send });
      await expect(request.execute()).rejects.toBe(TWO_FACTOR_TEXT);
      await vi.advanceTimersByTimeAsync(10000);
      expect(send).toHaveBeenCalledTimes(1);
      expect(twoFactorRequired.value).toBe(true);
    } finally {
      vi.useRealTimers();
    }
  });
});
