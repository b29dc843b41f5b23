// Placeholder page until the full interface is built: it shows the mark and
// the state the program reports, and follows the program's events.
const SIGN_IN_FAILED_TEXT = "Sign-in could not finish. Start sign-in again.";

const root = document.getElementById("app");
const mark = document.createElement("img");
mark.src = new URL("./mark.png", import.meta.url).href;
mark.alt = "";
const title = document.createElement("h1");
title.textContent = "Corvanta";
const status = document.createElement("p");
root.append(mark, title, status);

async function refreshSnapshot() {
  try {
    const snapshot = await window.__corvanta.invoke("snapshot", {});
    status.textContent = snapshot && snapshot.account ? `Signed in as ${snapshot.account.name}` : "Not signed in";
  } catch (failure) {
    status.textContent = failure;
  }
}

window.__corvanta.listen("desktop:changed", refreshSnapshot);
window.__corvanta.listen("desktop:settings", () => {
  status.textContent = "Settings";
});
window.__corvanta.listen("desktop:sign-in-failed", (payload) => {
  status.textContent = typeof payload === "string" && payload !== "" ? payload : SIGN_IN_FAILED_TEXT;
});

refreshSnapshot();
