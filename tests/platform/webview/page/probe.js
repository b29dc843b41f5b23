// Exercises the bridge and the page's policy from inside the page, then
// reports what it saw through the "report" command.
const violations = [];
document.addEventListener("securitypolicyviolation", (e) => violations.push(e.effectiveDirective));

// Replies come back with their members in another order.
const canonical = (value) =>
  Array.isArray(value)
    ? value.map(canonical)
    : value !== null && typeof value === "object"
      ? Object.fromEntries(Object.keys(value).sort().map((key) => [key, canonical(value[key])]))
      : value;
const same = (a, b) => JSON.stringify(canonical(a)) === JSON.stringify(canonical(b));

const settle = () => new Promise((resolve) => setTimeout(resolve, 200));
const outcome = async (promise) => {
  try {
    return { value: await promise };
  } catch (failure) {
    return { failure };
  }
};

async function probe() {
  const result = { loadViolations: violations.slice() };
  const tricky = { text: "quote \" slash \\ </script> \u2028 line", n: 5, list: [true, null] };
  result.echo = await outcome(window.__corvanta.invoke("echo", tricky));
  result.echoMatches = same(result.echo.value, tricky);
  result.failure = await outcome(window.__corvanta.invoke("fail", {}));
  result.unanswered = await outcome(window.__corvanta.invoke("drop", {}));
  // Answers long enough to be fetched rather than handed over whole.
  const long = await outcome(window.__corvanta.invoke("long", {}));
  result.long = long.value ? { items: long.value.items.length, first: long.value.items[0], last: long.value.items.at(-1) } : long;
  const twice = await Promise.all([window.__corvanta.invoke("long", {}), window.__corvanta.invoke("long", {})]);
  result.longTwice = twice.map((value) => value.items.length);

  let resolveEvent;
  const received = new Promise((resolve) => (resolveEvent = resolve));
  const stop = await window.__corvanta.listen("probe:event", (payload) => {
    stop();
    resolveEvent(payload);
  });
  await window.__corvanta.invoke("emit", { payload: tricky });
  result.event = await received;
  result.eventMatches = same(result.event, tricky);

  // The shell's own services: those granted answer, any other is refused.
  result.scale = await outcome(window.__corvanta.scaleFactor());
  const echoed = [];
  const stopSelf = await window.__corvanta.listen("probe:self", (payload) => echoed.push(payload));
  result.emitted = await outcome(window.__corvanta.emit("probe:self", { n: 1 }));
  await window.__corvanta.emitTo("elsewhere", "probe:self", { n: 2 });
  await window.__corvanta.emitTo("main", "probe:self", { n: 3 });
  await settle();
  stopSelf();
  result.selfEvents = echoed;
  result.refused = await outcome(window.__corvanta.invoke("shell:dialog.open", {}));
  result.refusedLookalike = await outcome(window.__corvanta.invoke("shell:window.scale_factor2", {}));
  result.refusedWithNul = await outcome(window.__corvanta.invoke("shell:dialog\u0000.open", {}));
  // A message of as many empty objects as the test asks for (none where it
  // does not), read in one pass: a read that looked through the list again
  // after each object would hold the main loop for minutes.
  const wide = await window.__corvanta.invoke("wide", {});
  if (typeof wide === "number") {
    result.wide = await outcome(window.__corvanta.invoke("count", Array.from({ length: wide }, () => ({}))));
  }
  // Past the bridge: a message nested far deeper than any JSON read allows.
  const depth = 200000;
  result.deep = await outcome(
    window.webkit.messageHandlers.corvanta
      .postMessage(`{"command":"echo","args":${"[".repeat(depth)}${"]".repeat(depth)}}`)
      .catch((failure) => {
        throw failure.message;
      }));

  const inline = document.createElement("script");
  inline.textContent = "window.inlineRan = true;";
  document.head.append(inline);
  try {
    eval("window.evalRan = true");
  } catch (e) {
    result.evalError = e.name;
  }
  const image = document.createElement("img");
  image.src = "http://127.0.0.1:59999/blocked.png";
  document.body.append(image);
  window.location.href = "http://127.0.0.1:59999/elsewhere";
  await settle();
  result.inlineRan = window.inlineRan === true;
  result.evalRan = window.evalRan === true;
  result.location = window.location.href;
  result.violations = [...new Set(violations)].sort();
  await window.__corvanta.invoke("report", result);
}

probe();
