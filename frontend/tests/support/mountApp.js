import { flushPromises, mount } from "@vue/test-utils";
import { VueQueryPlugin } from "@tanstack/vue-query";
import App from "../../src/App.vue";
import { createQueryClient } from "../../src/desktop.js";

// Mounts the page's root as main.js does, with a fresh list cache, and lets
// its start (first Snapshot, subscriptions) run to its end.
export async function mountApp({ queryClient = createQueryClient(), attachTo } = {}) {
  const wrapper = mount(App, {
    global: { plugins: [[VueQueryPlugin, { queryClient }]] },
    attachTo,
  });
  await flushPromises();
  return { wrapper, queryClient };
}
