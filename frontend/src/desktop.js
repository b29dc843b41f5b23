// The page's only contact with the program: its commands, its events and the
// window's file drags, plus the small functions every component shares.
import { QueryClient, QueryCache, MutationCache } from "@tanstack/vue-query";
import { ref } from "vue";

// The shell's page-side bridge, read at each call so that a page loaded
// before it was put in place (or a test that swaps it) still reaches it.
function bridge() {
  const found = globalThis.window?.__corvanta;
  if (!found) throw new Error("The desktop bridge is missing");
  return found;
}

function invoke(command, args = {}) {
  try {
    return bridge().invoke(command, args);
  } catch (failure) {
    return Promise.reject(failure instanceof Error ? failure.message : String(failure));
  }
}

// One operation per command; each sends exactly the keys the command reads.
export const desktopApi = {
  snapshot: () => invoke("snapshot"),
  signIn: (origin) => invoke("sign_in", { origin }),
  signOut: () => invoke("sign_out"),
  clients: (query, page) => invoke("browse_clients", { query, page }),
  files: (client, folder, page) => invoke("browse_files", { client, folder, page }),
  folders: (client, folder, page) => invoke("browse_folders", { client, folder, page }),
  jobs: (client, page) => invoke("browse_jobs", { client, page }),
  createFolder: (client, parent, name) => invoke("create_folder", { client, parent, name }),
  renameFolder: (client, folder, name) => invoke("rename_folder", { client, folder, name }),
  chooseFiles: (destination) => invoke("choose_files", { destination }),
  drop: (paths, destination) => invoke("accept_drop", { paths, destination }),
  retry: (id) => invoke("retry", { id }),
  cancel: (id) => invoke("cancel", { id }),
  setAutostart: (enabled) => invoke("set_autostart", { enabled }),
  openWeb: (url) => invoke("open_web", { url }),
  edit: (file, destination) => invoke("open_for_editing", { file, destination }),
  showEdit: (id) => invoke("show_edit", { id }),
  finishEditing: (id) => invoke("finish_editing", { id }),
  saveEditCopy: (id) => invoke("save_edit_copy", { id }),
  discardEdit: (id) => invoke("discard_edit", { id }),
  checkUpdate: () => invoke("check_update"),
  installUpdate: () => invoke("install_update"),
  watchSuggestions: () => invoke("watch_suggestions"),
  watchFolder: (suggested) => invoke("watch_folder", { suggested }),
  unwatchFolder: (path) => invoke("unwatch_folder", { path }),
  fileWatched: (id, destination) => invoke("file_watched", { id, destination }),
  dismissWatched: (id) => invoke("dismiss_watched", { id }),
  openWatched: (id) => invoke("open_watched", { id }),
};

// The shell's events the page follows besides the program's own.
export const SHELL_EVENTS = {
  dragEnter: "shell:drag-enter",
  dragOver: "shell:drag-over",
  dragDrop: "shell:drag-drop",
  dragLeave: "shell:drag-leave",
  scaleChanged: "shell:scale-factor-changed",
};

const SIGN_IN_FAILED = "Sign-in could not finish. Start sign-in again.";

async function listen(event, handler) {
  return bridge().listen(event, handler);
}

export const onDesktopChanged = (handler) => listen("desktop:changed", () => handler());
export const onSettingsRequested = (handler) => listen("desktop:settings", () => handler());
export const onSignInFailed = (handler) =>
  listen("desktop:sign-in-failed", (payload) =>
    handler(typeof payload === "string" && payload !== "" ? payload : SIGN_IN_FAILED),
  );

function pointOf(payload) {
  const position = payload?.position ?? {};
  return { x: Number(position.x) || 0, y: Number(position.y) || 0 };
}

// Hands `handler` the window's file drags as DropEvents in page pixels: the
// shell reports physical pixels, divided here by the scale factor in force.
export async function onWindowDrop(handler) {
  let scale = 1;
  const read = Number(await bridge().scaleFactor());
  if (read > 0) scale = read;
  const endScale = await listen(SHELL_EVENTS.scaleChanged, (value) => {
    if (Number(value) > 0) scale = Number(value);
  });
  const emit = (type, payload) => {
    const { x, y } = pointOf(payload);
    const paths = type === "drop" && Array.isArray(payload?.paths) ? payload.paths : [];
    handler({ type, x: x / scale, y: y / scale, paths });
  };
  const ends = [endScale];
  try {
    ends.push(await listen(SHELL_EVENTS.dragOver, (payload) => emit("over", payload)));
    ends.push(await listen(SHELL_EVENTS.dragDrop, (payload) => emit("drop", payload)));
    ends.push(
      await listen(SHELL_EVENTS.dragLeave, () => handler({ type: "leave", x: 0, y: 0, paths: [] })),
    );
  } catch (failure) {
    for (const end of ends) end();
    throw failure;
  }
  return () => {
    for (const end of ends) end();
  };
}

export function accountKey(account) {
  if (!account) return "";
  return `${account.origin}:${account.tenant_id}:${account.user_uuid}`;
}

export const queryKeys = {
  all: ["files"],
  clients: (account, search) => ["files", account, "clients", search],
  folder: (account, client, folder) => ["files", account, client, folder ?? "root"],
  jobs: (account, client) => ["files", account, client, "jobs"],
  suggestion: (account, fileName) => ["files", account, "suggestion", fileName],
};

export function destinationFor(client, folder) {
  return {
    client_uuid: client.uuid,
    client_name: client.name,
    folder_uuid: folder ? folder.uuid : null,
    folder_name: folder ? folder.name : "Files",
    destination: folder ? "folder" : "root",
  };
}

const ARRIVING_STATES = new Set(["queued", "uploading", "failed", "cancelling"]);

export function arrivingUploads(queue, client, folder) {
  const folderUuid = folder ? folder.uuid : null;
  return (queue ?? [])
    .filter(
      (item) =>
        item.version_of == null &&
        item.destination?.client_uuid === client?.uuid &&
        (item.destination?.folder_uuid ?? null) === folderUuid &&
        ARRIVING_STATES.has(item.state),
    )
    .reverse();
}

export const SIGN_IN_AGAIN = "Sign in again to continue";
export const CONNECTION_FAILED = "The connection failed. Check your internet connection and retry";
export const TWO_FACTOR_TEXT =
  "Your workspace requires two-factor authentication. Set it up on the Corvanta website, then try again.";

export function describeLoadError(error) {
  const text = typeof error === "string" ? error : "";
  if (text === SIGN_IN_AGAIN) return { message: "Sign in again to load Clients.", action: "sign-in" };
  if (text === CONNECTION_FAILED) {
    return { message: "Could not reach Corvanta. Check your connection.", action: "retry" };
  }
  const status = /\((\d{3})\)$/.exec(text);
  if (status) {
    return { message: `Clients could not load (error ${status[1]}).`, action: "retry" };
  }
  return { message: "Clients could not load.", action: "retry" };
}

const SHEET = new Set(["xls", "xlsx", "csv"]);
const IMAGE = new Set(["png", "jpg", "jpeg", "gif", "webp", "bmp", "tif", "tiff"]);
const TEXT = new Set(["pdf", "doc", "docx", "txt", "ppt", "pptx"]);

export function fileIconName(fileName) {
  const name = String(fileName ?? "");
  const extension = name.slice(name.lastIndexOf(".") + 1).toLowerCase();
  if (SHEET.has(extension)) return "file-sheet";
  if (IMAGE.has(extension)) return "image";
  if (TEXT.has(extension)) return "file-text";
  return "file";
}

export function formatDate(value, now = new Date()) {
  if (value == null) return "";
  let date;
  if (typeof value === "number") date = new Date(value * 1000);
  else if (typeof value === "string") date = new Date(value);
  else return "";
  if (Number.isNaN(date.getTime())) return "";
  const options = { month: "short", day: "numeric" };
  if (date.getFullYear() !== now.getFullYear()) options.year = "numeric";
  return date.toLocaleDateString("en-US", options);
}

export function formatSize(bytes) {
  const size = Number(bytes) || 0;
  if (size < 1048576) return `${Math.max(1, Math.floor(size / 1024 + 0.5))} KB`;
  return `${(size / 1048576).toFixed(1)} MB`;
}

export function initials(name) {
  return String(name ?? "")
    .split(/\s+/)
    .filter((word) => /^[a-z]/i.test(word))
    .slice(0, 2)
    .map((word) => word[0].toUpperCase())
    .join("");
}

export const isMac = (globalThis.navigator?.userAgent ?? "").includes("Mac");

export const twoFactorRequired = ref(false);

// Tells whether the error was the two-factor refusal, so that a caller can
// leave its sentence to the banner.
export function noteTwoFactor(error) {
  const text = typeof error === "string" ? error : error?.message;
  if (text !== TWO_FACTOR_TEXT) return false;
  twoFactorRequired.value = true;
  return true;
}

// The library's defaults are the page's retry rules: a failed list load is
// retried 3 times with growing waits, a request never.
export function createQueryClient() {
  return new QueryClient({
    queryCache: new QueryCache({ onError: noteTwoFactor }),
    mutationCache: new MutationCache({ onError: noteTwoFactor }),
  });
}
