import { beforeEach, describe, expect, it } from "vitest";
import { routeDrop } from "../src/dropRouting.js";

const client = { uuid: "c-1", name: "Northwind" };
const taxes = { uuid: "f-tax", name: "Taxes", parent_uuid: null };
const payroll = { uuid: "f-pay", name: "Payroll", parent_uuid: null };

// A sidebar beside the file browser's section with two folder rows, one of
// them with a child element under the pointer.
let page;
beforeEach(() => {
  document.body.innerHTML = `
    <aside id="sidebar"><span id="client-name">Northwind</span></aside>
    <section data-drop-surface="files">
      <div id="surface-empty"></div>
      <div data-drop-folder="f-tax"><span id="tax-name">Taxes</span></div>
      <div data-drop-folder="f-gone" id="gone-row"></div>
    </section>`;
  page = (id) => document.getElementById(id);
});

function context(fields = {}) {
  return {
    settingsOpen: false,
    toFileView: false,
    client,
    folder: null,
    folderRows: [taxes, payroll],
    elementAt: () => page("surface-empty"),
    ...fields,
  };
}

const drop = (paths = ["/home/a/Return.pdf"]) => ({ type: "drop", x: 10, y: 20, paths });
const over = { type: "over", x: 10, y: 20, paths: [] };
const leave = { type: "leave", x: 0, y: 0, paths: [] };

describe("drop routing", () => {
  it("clears the overlay on leave, even while the settings are open", () => {
    expect(routeDrop(leave, context({ settingsOpen: true }))).toEqual({ dragActive: false, dropFolder: null });
  });

  it("ignores drags while the settings are open", () => {
    expect(routeDrop(over, context({ settingsOpen: true }))).toBeNull();
    expect(routeDrop(drop(), context({ settingsOpen: true }))).toBeNull();
  });

  it.each([
    ["no Client", { client: null }],
    ["the To file view", { client: null, toFileView: true }],
  ])("asks for a Client first with %s and sends nothing", (_, fields) => {
    expect(routeDrop(over, context(fields))).toEqual({ dragActive: true, dropHint: "Choose a Client first" });
    expect(routeDrop(drop(), context(fields))).toEqual({ dragActive: false, dropHint: "Choose a Client first" });
  });

  it.each([
    ["nothing under the pointer", () => null],
    ["the sidebar", () => page("client-name")],
  ])("hides the overlay over %s, marks no folder row and sends nothing", (_, elementAt) => {
    expect(routeDrop(over, context({ elementAt }))).toEqual({ dragActive: false, dropFolder: null });
    expect(routeDrop(drop(), context({ elementAt }))).toEqual({ dragActive: false, dropFolder: null });
  });

  it("sends a drop on a folder row to that folder and names it", () => {
    const elementAt = () => page("tax-name");
    expect(routeDrop(over, context({ elementAt }))).toEqual({
      dragActive: true,
      dropFolder: "f-tax",
      dropHint: "Drop to add to Taxes",
    });
    const paths = ["/home/a/Return.pdf", "/home/a/W2.pdf"];
    const action = routeDrop(drop(paths), context({ elementAt }));
    expect(action.send).toEqual({
      paths,
      destination: {
        client_uuid: "c-1",
        client_name: "Northwind",
        folder_uuid: "f-tax",
        folder_name: "Taxes",
        destination: "folder",
      },
    });
    expect(action.send.paths).not.toBe(paths);
    expect(action.dropFolder).toBeNull();
  });

  it("sends a drop elsewhere at the top level to the Client's Files", () => {
    const action = routeDrop(drop(), context());
    expect(action.dropHint).toBe("Drop to add to Northwind");
    expect(action.send.destination).toEqual({
      client_uuid: "c-1",
      client_name: "Northwind",
      folder_uuid: null,
      folder_name: "Files",
      destination: "root",
    });
  });

  it("sends a drop elsewhere in an open folder, or on a row the browser no longer lists, to the open folder", () => {
    for (const elementAt of [() => page("surface-empty"), () => page("gone-row")]) {
      const action = routeDrop(drop(), context({ folder: payroll, elementAt }));
      expect(action.dropHint).toBe("Drop to add to Payroll");
      expect(action.send.destination).toMatchObject({ folder_uuid: "f-pay", folder_name: "Payroll" });
    }
  });
});
