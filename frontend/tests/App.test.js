import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { flushPromises } from "@vue/test-utils";
import { twoFactorRequired } from "../src/desktop.js";
import { accountOf, installFakeDesktop, snapshotOf } from "./support/fakeDesktop.js";
import { mountApp } from "./support/mountApp.js";

let desktop;
let mounted;
beforeEach(() => {
  desktop = installFakeDesktop();
});
afterEach(() => {
  mounted?.wrapper.unmount();
  mounted = null;
  desktop.uninstall();
  twoFactorRequired.value = false;
});

async function start() {
  mounted = await mountApp();
  return mounted.wrapper;
}

describe("screens", () => {
  it("shows the sign-in screen for a Snapshot without account", async () => {
    desktop.answer("snapshot", snapshotOf());
    const page = await start();
    expect(page.find("h1").text()).toBe("Sign in to Corvanta");
    expect(page.text()).toContain("File and edit Client documents.");
  });

  it("shows the main layout for a signed-in Snapshot", async () => {
    desktop.answer("snapshot", snapshotOf({ account: accountOf() }));
    const page = await start();
    expect(page.text()).toContain("Acme Accounting");
    expect(page.text()).toContain("Choose a Client");
    expect(page.find('[data-testid="account-button"]').text()).toContain("AV");
  });
});
