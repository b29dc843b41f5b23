import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { flushPromises } from "@vue/test-utils";
import { QueryObserver } from "@tanstack/vue-query";
import { TWO_FACTOR_TEXT, twoFactorRequired } from "../src/desktop.js";
import { accountOf, installFakeDesktop, queueItemOf, snapshotOf } from "./support/fakeDesktop.js";
import { mountApp } from "./support/mountApp.js";
import { buttonByText, giveListRoom, settle } from "./support/page.js";

let desktop;
let mounted;
beforeEach(() => {
  desktop = installFakeDesktop();
});
afterEach(() => {
  mounted?.wrapper.unmount();
  mounted = null;
  document.body.innerHTML = "";
  desktop.uninstall();
  vi.restoreAllMocks();
  twoFactorRequired.value = false;
});

async function start() {
  mounted = await mountApp();
  return mounted.wrapper;
}

const signedIn = (fields = {}, account = {}) => snapshotOf({ account: accountOf(account), ...fields });
const alerts = (page) => page.findAll('[role="alert"]').map((node) => node.text());

async function changed() {
  desktop.emit("desktop:changed");
  await flushPromises();
}

// A list the page shows, whose later loads wait for `reloads` to settle.
function shownList(queryClient, key, reloads) {
  let loads = 0;
  const observer = new QueryObserver(queryClient, {
    queryKey: key,
    queryFn: () => (++loads === 1 ? Promise.resolve(["first"]) : reloads.promise),
    staleTime: 30000,
  });
  const stop = observer.subscribe(() => {});
  return { stop, loads: () => loads };
}

describe("screens", () => {
  it("shows the loading screen until the first Snapshot, then the sign-in screen", async () => {
    const first = desktop.hold("snapshot");
    mounted = await mountApp();
    const page = mounted.wrapper;
    expect(page.find('[role="status"]').text()).toBe("Opening Corvanta");
    first.resolve(snapshotOf());
    await flushPromises();
    expect(page.find("h1").text()).toBe("Sign in to Corvanta");
    expect(page.text()).toContain("File and edit Client documents.");
  });

  it("offers Retry when the first Snapshot fails, and Retry loads it", async () => {
    desktop.answer("snapshot", () => {
      throw "The store could not be read";
    });
    const page = await start();
    expect(alerts(page)).toEqual(["Corvanta could not load. Try again."]);
    desktop.answer("snapshot", snapshotOf());
    await page.find("button").trigger("click");
    await flushPromises();
    expect(page.find("h1").text()).toBe("Sign in to Corvanta");
  });

  it("shows the main layout for a signed-in Snapshot", async () => {
    desktop.answer("snapshot", signedIn({ to_file: [{ id: "w1" }, { id: "w2" }], update: "0.2.0" }));
    const page = await start();
    expect(page.text()).toContain("Acme Accounting");
    expect(page.text()).toContain("Choose a Client");
    expect(page.find('[data-testid="to-file-count"]').text()).toBe("2");
    const accountButton = page.find('[data-testid="account-button"]').text();
    expect(accountButton).toContain("AV");
    expect(accountButton).toContain("Ann van der Berg");
    expect(accountButton).toContain("Update ready");
  });
});

describe("refreshing the Snapshot", () => {
  it("keeps one load running and folds the changes that come meanwhile into one load after it", async () => {
    desktop.answer("snapshot", signedIn({}, { workspace_name: "First" }));
    const page = await start();
    const slow = desktop.hold("snapshot");
    // An upload stores its parts one after the other, each announced.
    for (let n = 0; n < 50; n += 1) desktop.emit("desktop:changed");
    await flushPromises();
    expect(desktop.commands("snapshot")).toHaveLength(2);
    desktop.answer("snapshot", signedIn({}, { workspace_name: "Latest" }));
    slow.resolve(signedIn({}, { workspace_name: "Meanwhile" }));
    await flushPromises();
    expect(desktop.commands("snapshot")).toHaveLength(3);
    expect(page.text()).toContain("Latest");
    // With nothing running, the next change loads at once.
    await changed();
    expect(desktop.commands("snapshot")).toHaveLength(4);
  });

  it("keeps the Snapshot on a failed load and clears the message with the next one", async () => {
    desktop.answer("snapshot", signedIn());
    const page = await start();
    desktop.answer("snapshot", () => {
      throw "nope";
    });
    await changed();
    expect(page.text()).toContain("Acme Accounting");
    expect(alerts(page)).toEqual(["Corvanta could not load. Try again."]);
    desktop.answer("snapshot", signedIn());
    await changed();
    expect(alerts(page)).toEqual([]);
  });

  it("clears a failed load's message with the load that waited behind it", async () => {
    desktop.answer("snapshot", signedIn());
    const page = await start();
    const failing = desktop.hold("snapshot");
    await changed();
    await changed();
    desktop.answer("snapshot", signedIn({}, { workspace_name: "Current" }));
    failing.reject("The connection failed. Check your internet connection and retry");
    await flushPromises();
    expect(page.text()).toContain("Current");
    expect(alerts(page)).toEqual([]);
  });

  it.each([
    ["another user", { user_uuid: "0f6c7e4e-1a53-4b71-9a35-8c1f0d9b2a10" }, true],
    ["the same user in another tenant", { tenant_id: "tenant-2" }, true],
    ["the same user at another origin", { origin: "https://other.corvanta.test" }, true],
    ["the same account renamed", { name: "Ann B.", workspace_name: "Acme LLP" }, false],
  ])("empties the list cache for %s: %s", async (_, change, empties) => {
    desktop.answer("snapshot", signedIn());
    mounted = await mountApp();
    const { queryClient } = mounted;
    queryClient.setQueryData(["files", "k", "clients", ""], ["Northwind"]);
    desktop.answer("snapshot", signedIn({}, change));
    await changed();
    expect(queryClient.getQueryData(["files", "k", "clients", ""])).toEqual(empties ? undefined : ["Northwind"]);
  });

  it("empties the list cache on signing out and keeps it from one signed-out Snapshot to the next", async () => {
    desktop.answer("snapshot", signedIn());
    mounted = await mountApp();
    const { queryClient } = mounted;
    queryClient.setQueryData(["watch-suggestions"], ["/home/a/Print"]);
    desktop.answer("snapshot", snapshotOf());
    await changed();
    expect(queryClient.getQueryData(["watch-suggestions"])).toBeUndefined();
    queryClient.setQueryData(["watch-suggestions"], ["/home/a/Print"]);
    await changed();
    expect(queryClient.getQueryData(["watch-suggestions"])).toEqual(["/home/a/Print"]);
  });

  it("reloads the shown lists when the count of items with a web address changes, without waiting for them", async () => {
    const uploading = queueItemOf({ id: "u", state: "uploading" });
    desktop.answer("snapshot", signedIn({ queue: [uploading] }));
    mounted = await mountApp();
    let settle;
    const reloads = { promise: new Promise((resolve) => (settle = resolve)) };
    const list = shownList(mounted.queryClient, ["files", "k", "c-1", "root", "entries"], reloads);
    await flushPromises();
    expect(list.loads()).toBe(1);

    // Progress without a new web address: no reload.
    desktop.answer("snapshot", signedIn({ queue: [{ ...uploading, parts: [{ PartNumber: 1, ETag: "a" }] }] }));
    await changed();
    expect(list.loads()).toBe(1);

    // The upload completed: the list reloads, and the Snapshot is on screen
    // while that reload still runs.
    const done = { ...uploading, state: "completed", web_url: "https://acme.corvanta.test/f/1" };
    desktop.answer("snapshot", signedIn({ queue: [done], to_file: [{ id: "w1" }] }));
    await changed();
    expect(list.loads()).toBe(2);
    expect(mounted.wrapper.find('[data-testid="to-file-count"]').text()).toBe("1");
    settle(["second"]);
    list.stop();
  });
});

describe("sign-in", () => {
  it("sends the default workspace, then tells the user to finish in the browser", async () => {
    desktop.answer("snapshot", snapshotOf());
    desktop.answer("sign_in", null);
    const page = await start();
    await page.find("form").trigger("submit");
    await flushPromises();
    expect(desktop.commands("sign_in")).toEqual([{ command: "sign_in", args: { origin: "https://app.corvanta.com" } }]);
    expect(page.find('[role="status"]').text()).toBe("Finish signing in in your browser.");
  });

  it("sends the workspace typed into the field once it is shown", async () => {
    desktop.answer("snapshot", snapshotOf());
    desktop.answer("sign_in", null);
    const page = await start();
    await page.findAll("button").find((b) => b.text() === "Use a different workspace").trigger("click");
    await page.find("#workspace-url").setValue("https://mine.corvanta.test");
    await page.find("form").trigger("submit");
    await flushPromises();
    expect(desktop.commands("sign_in")[0].args).toEqual({ origin: "https://mine.corvanta.test" });
  });

  it("shows a failed request, and a failed sign-in's text or its stand-in", async () => {
    desktop.answer("snapshot", snapshotOf());
    desktop.answer("sign_in", () => {
      throw "The browser could not open";
    });
    const page = await start();
    await page.find("form").trigger("submit");
    await flushPromises();
    expect(alerts(page)).toEqual(["The sign-in page could not open. Try again."]);
    desktop.emit("desktop:sign-in-failed", "Sign-in was rejected");
    await flushPromises();
    expect(alerts(page)).toEqual(["Sign-in was rejected"]);
    desktop.emit("desktop:sign-in-failed", "");
    await flushPromises();
    expect(alerts(page)).toEqual(["Sign-in could not finish. Start sign-in again."]);
  });

  it("puts focus in the workspace field it shows", async () => {
    desktop.answer("snapshot", snapshotOf());
    mounted = await mountApp({ attachTo: document.body });
    await buttonByText("Use a different workspace").click();
    await settle();
    expect(document.activeElement).toBe(document.body.querySelector("#workspace-url"));
  });

  it("does not ask to finish in the browser on the sign-in screen that a sign-out leads to", async () => {
    desktop.answer("snapshot", snapshotOf());
    desktop.answer("sign_in", null);
    const page = await start();
    await page.find("form").trigger("submit");
    desktop.answer("snapshot", signedIn());
    await changed();
    desktop.answer("snapshot", snapshotOf());
    await changed();
    expect(page.find("h1").text()).toBe("Sign in to Corvanta");
    expect(page.text()).not.toContain("Finish signing in in your browser.");
  });

  it("reaches the main layout when the program reports the account", async () => {
    desktop.answer("snapshot", snapshotOf());
    desktop.answer("sign_in", null);
    const page = await start();
    await page.find("form").trigger("submit");
    desktop.answer("snapshot", signedIn());
    await changed();
    expect(page.text()).toContain("Acme Accounting");
  });
});

describe("events", () => {
  it("reports subscriptions that could not start", async () => {
    desktop.refuseListening("desktop:settings");
    desktop.answer("snapshot", snapshotOf());
    const page = await start();
    expect(alerts(page)).toEqual(["Desktop events could not start. Quit Corvanta and open it again."]);
  });

  it("ends every subscription when taken down", async () => {
    desktop.answer("snapshot", snapshotOf());
    const page = await start();
    const events = ["desktop:changed", "desktop:settings", "desktop:sign-in-failed", "shell:drag-drop"];
    for (const event of events) expect(desktop.listening(event)).toBe(1);
    page.unmount();
    mounted = null;
    for (const event of events) expect(desktop.listening(event)).toBe(0);
  });

  it("asks for a Client before a drop and sends nothing", async () => {
    desktop.answer("snapshot", signedIn());
    const page = await start();
    desktop.emit("shell:drag-over", { position: { x: 5, y: 5 } });
    await flushPromises();
    expect(page.find('[data-testid="drop-hint"]').text()).toBe("Choose a Client first");
    desktop.emit("shell:drag-drop", { position: { x: 5, y: 5 }, paths: ["/home/a/x.pdf"] });
    await flushPromises();
    expect(page.find('[data-testid="drop-hint"]').exists()).toBe(false);
    expect(desktop.commands("accept_drop")).toEqual([]);
  });

  it("ignores drags while the settings are open, but a leave still clears the overlay", async () => {
    desktop.answer("snapshot", signedIn());
    const page = await start();
    desktop.emit("shell:drag-over", { position: { x: 5, y: 5 } });
    await flushPromises();
    desktop.emit("desktop:settings");
    desktop.emit("shell:drag-over", { position: { x: 6, y: 6 } });
    await flushPromises();
    expect(page.find('[data-testid="drop-hint"]').exists()).toBe(true);
    desktop.emit("shell:drag-leave", null);
    await flushPromises();
    expect(page.find('[data-testid="drop-hint"]').exists()).toBe(false);
  });
});

describe("settings dialog", () => {
  const dialogShown = () => document.body.querySelector('[role="dialog"]') !== null;

  afterEach(() => {
    mounted?.wrapper.unmount();
    mounted = null;
    document.body.innerHTML = "";
  });

  it("does not open by itself after signing out from it and in again", async () => {
    desktop.answer("snapshot", signedIn());
    desktop.answer("watch_suggestions", []);
    mounted = await mountApp({ attachTo: document.body });
    document.body.querySelector('[data-testid="account-button"]').click();
    await settle();
    expect(dialogShown()).toBe(true);
    // The program signs out and announces it before the command answers.
    const signingOut = desktop.hold("sign_out");
    buttonByText("Sign out").click();
    desktop.answer("snapshot", snapshotOf());
    await changed();
    signingOut.resolve(null);
    await settle();
    expect(document.body.textContent).toContain("Sign in to Corvanta");
    desktop.answer("snapshot", signedIn());
    await changed();
    await settle();
    expect(document.body.textContent).toContain("Acme Accounting");
    expect(dialogShown()).toBe(false);
  });

  it("ignores the menu's Settings while nobody is signed in", async () => {
    desktop.answer("snapshot", snapshotOf());
    desktop.answer("watch_suggestions", []);
    mounted = await mountApp({ attachTo: document.body });
    desktop.emit("desktop:settings");
    desktop.answer("snapshot", signedIn());
    await changed();
    await settle();
    expect(document.body.textContent).toContain("Acme Accounting");
    expect(dialogShown()).toBe(false);
    desktop.emit("desktop:settings");
    await settle();
    expect(dialogShown()).toBe(true);
  });
});

describe("two-factor banner", () => {
  it("shows for the two-factor text only, opens the set-up page and reloads on Try again", async () => {
    desktop.answer("snapshot", signedIn());
    desktop.answer("open_web", null);
    mounted = await mountApp();
    const { wrapper: page, queryClient } = mounted;
    const banner = () => page.find('[data-testid="two-factor"]');
    const failing = (text) => new QueryObserver(queryClient, { queryKey: ["files", text], queryFn: () => Promise.reject(text), retry: false });

    for (const text of [
      "Sign in again to continue",
      "The connection failed. Check your internet connection and retry",
      "The server could not accept this request (403)",
    ]) {
      const stop = failing(text).subscribe(() => {});
      await flushPromises();
      stop();
      expect(banner().exists()).toBe(false);
    }
    // A list that needs two-factor set-up once, and loads after it.
    let loads = 0;
    const list = new QueryObserver(queryClient, {
      queryKey: ["files", "k", "clients", ""],
      queryFn: () => (++loads === 1 ? Promise.reject(TWO_FACTOR_TEXT) : Promise.resolve(["Northwind"])),
      retry: false,
    });
    const stop = list.subscribe(() => {});
    await flushPromises();
    expect(banner().text()).toContain(TWO_FACTOR_TEXT);

    await banner().findAll("button").find((b) => b.text() === "Set it up").trigger("click");
    expect(desktop.commands("open_web")[0].args).toEqual({ url: "https://acme.corvanta.test/2fa/setup" });

    await banner().findAll("button").find((b) => b.text() === "Try again").trigger("click");
    await flushPromises();
    expect(banner().exists()).toBe(false);
    expect(loads).toBe(2);
    expect(list.getCurrentResult().data).toEqual(["Northwind"]);
    stop();
  });

  it("says once that opening a file for editing needs it, and Try again clears it", async () => {
    giveListRoom();
    const file = { uuid: "00000000-0000-4000-8000-000000000201", name: "Return 2024.pdf", size: 2048, updated_at: null, locked: null, web_url: "https://acme.corvanta.test/f/1" };
    desktop.answer("open_for_editing", () => {
      throw TWO_FACTOR_TEXT;
    });
    await openBirch(signedIn(), [file]);
    const times = () => document.body.textContent.split(TWO_FACTOR_TEXT).length - 1;
    buttonByText("Return 2024.pdf").click();
    await settle();
    expect(times()).toBe(1);
    buttonByText("Try again").click();
    await settle();
    expect(times()).toBe(0);
  });

  it("stays across signing out and in until Try again", async () => {
    twoFactorRequired.value = true;
    desktop.answer("snapshot", snapshotOf());
    const page = await start();
    desktop.answer("snapshot", signedIn({}, { user_uuid: "7a1f" }));
    await changed();
    expect(page.find('[data-testid="two-factor"]').exists()).toBe(true);
  });
});

const birch = { uuid: "00000000-0000-4000-8000-000000000001", name: "Birch Harbor" };
const title = () => document.body.querySelector(".toolbar-title")?.textContent.trim();

async function openBirch(snapshot, files = []) {
  desktop.answer("browse_clients", { data: [birch], next_page: null });
  desktop.answer("browse_folders", { data: [], next_page: null });
  desktop.answer("browse_files", { data: { files, next_page: null } });
  desktop.answer("snapshot", snapshot);
  mounted = await mountApp({ attachTo: document.body });
  await settle();
  buttonByText("Birch Harbor").click();
  await settle();
  expect(title()).toBe("Birch Harbor");
}

describe("selection", () => {
  afterEach(() => {
    mounted?.wrapper.unmount();
    mounted = null;
    document.body.innerHTML = "";
  });

  it("keeps the Client shown for a later Snapshot of the same account and clears it for another tenant", async () => {
    await openBirch(signedIn());
    desktop.answer("snapshot", signedIn({ queue: [queueItemOf()] }));
    await changed();
    await settle();
    expect(title()).toBe("Birch Harbor");
    desktop.answer("snapshot", signedIn({}, { tenant_id: "tenant-2" }));
    await changed();
    await settle();
    expect(document.body.textContent).toContain("Choose a Client");
  });

  it("hides the overlay over the sidebar, sends nothing, and shows a refused drop above the files", async () => {
    await openBirch(signedIn());
    desktop.answer("accept_drop", () => {
      throw "This file type is not supported";
    });
    const sidebarItem = buttonByText("Birch Harbor");
    const surface = document.body.querySelector("[data-drop-surface]");
    const at = vi.spyOn(document, "elementFromPoint");

    at.mockReturnValue(sidebarItem);
    desktop.emit("shell:drag-over", { position: { x: 5, y: 5 } });
    desktop.emit("shell:drag-drop", { position: { x: 5, y: 5 }, paths: ["/home/a/x.pdf"] });
    await settle();
    expect(document.body.querySelector('[data-testid="drop-hint"]')).toBeNull();
    expect(desktop.commands("accept_drop")).toEqual([]);

    at.mockReturnValue(surface);
    desktop.emit("shell:drag-drop", { position: { x: 5, y: 5 }, paths: ["/home/a/x.exe"] });
    await settle();
    expect(desktop.commands("accept_drop")).toHaveLength(1);
    const shown = [...document.body.querySelectorAll('[role="alert"]')].map((node) => node.textContent.trim());
    expect(shown).toContain("These files could not be added. Drop individual PDF, image or Office files.");
    expect(document.body.textContent).not.toContain("This file type is not supported");
  });

  it("shows a refused drop with the look of the page's other failure lines", async () => {
    await openBirch(signedIn());
    desktop.answer("accept_drop", () => {
      throw "This file type is not supported";
    });
    vi.spyOn(document, "elementFromPoint").mockReturnValue(document.body.querySelector("[data-drop-surface]"));
    desktop.emit("shell:drag-drop", { position: { x: 5, y: 5 }, paths: ["/home/a/x.exe"] });
    desktop.answer("snapshot", () => {
      throw "The store could not be read";
    });
    await changed();
    await settle();
    const line = (text) => [...document.body.querySelectorAll('[role="alert"]')].find((node) => node.textContent.trim() === text);
    const dropLine = line("These files could not be added. Drop individual PDF, image or Office files.");
    const loadLine = line("Corvanta could not load. Try again.");
    expect(dropLine.className.split(" ").sort()).toEqual(loadLine.className.split(" ").sort());
  });
});

describe("lines that report something past", () => {
  const REPLAYED = "Start sign-in from the desktop app";
  const DROP_FAILED = "These files could not be added. Drop individual PDF, image or Office files.";
  const shown = () => [...document.body.querySelectorAll('[role="alert"]')].map((node) => node.textContent.trim());
  const closeOf = (text) =>
    [...document.body.querySelectorAll('[role="alert"]')].find((node) => node.textContent.trim() === text).querySelector("button");

  // A sign-in link opened again while signed in, and a refused drop.
  async function showBoth() {
    await openBirch(signedIn());
    desktop.answer("accept_drop", () => {
      throw "This file type is not supported";
    });
    vi.spyOn(document, "elementFromPoint").mockReturnValue(document.body.querySelector("[data-drop-surface]"));
    desktop.emit("shell:drag-drop", { position: { x: 5, y: 5 }, paths: ["/home/a/x.exe"] });
    desktop.emit("desktop:sign-in-failed", REPLAYED);
    await settle();
    expect(shown()).toEqual([REPLAYED, DROP_FAILED]);
  }

  afterEach(() => {
    mounted?.wrapper.unmount();
    mounted = null;
    document.body.innerHTML = "";
  });

  it("each close", async () => {
    await showBoth();
    closeOf(REPLAYED).click();
    await settle();
    expect(shown()).toEqual([DROP_FAILED]);
    closeOf(DROP_FAILED).click();
    await settle();
    expect(shown()).toEqual([]);
  });

  it("neither outlives a sign-out and the next sign-in", async () => {
    await showBoth();
    desktop.answer("snapshot", snapshotOf());
    await changed();
    await settle();
    desktop.answer("snapshot", signedIn());
    await changed();
    await settle();
    buttonByText("Birch Harbor").click();
    await settle();
    expect(title()).toBe("Birch Harbor");
    expect(shown()).toEqual([]);
  });
});

describe("sidebar and empty state icons", () => {
  it("draws the inbox, settings and open-folder icons at their sizes", async () => {
    desktop.answer("snapshot", signedIn());
    const page = await start();
    const size = (selector) => page.find(selector).find("svg").attributes("width");
    expect(size('[data-testid="to-file"]')).toBe("15");
    expect(size('[data-testid="account-button"]')).toBe("15");
    expect(page.find(".empty svg").attributes("width")).toBe("28");
  });
});
