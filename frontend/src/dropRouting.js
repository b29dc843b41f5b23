import { destinationFor } from "./desktop.js";

// What one window file-drag event does to the page, given what it shows:
// null to ignore the event, else the drag state to set and, for a drop on a
// Client's files, the request to send. `elementAt(x, y)` is the topmost
// element at a page position; `folderRows` the folder rows the file browser
// shows.
export function routeDrop(event, { settingsOpen, toFileView, client, folder, folderRows, elementAt }) {
  if (event.type === "leave") return { dragActive: false, dropFolder: null };
  if (settingsOpen) return null;
  if (!client || toFileView) {
    return { dragActive: event.type === "over", dropHint: "Choose a Client first" };
  }
  const element = elementAt(event.x, event.y);
  // Off the files (onto the sidebar, say) no folder row stays marked either.
  if (!element || !element.closest("[data-drop-surface]")) return { dragActive: false, dropFolder: null };
  const folderUuid = element.closest("[data-drop-folder]")?.getAttribute("data-drop-folder") ?? null;
  const row = folderUuid ? (folderRows ?? []).find((candidate) => candidate.uuid === folderUuid) : null;
  const target = row ?? folder ?? null;
  const action = {
    dragActive: event.type === "over",
    dropFolder: folderUuid,
    dropHint: `Drop to add to ${target ? target.name : client.name}`,
  };
  if (event.type !== "drop") return action;
  return {
    ...action,
    dropFolder: null,
    send: { paths: [...event.paths], destination: destinationFor(client, target) },
  };
}
