import { mount, flushPromises } from '@vue/test-utils'
import { QueryClient, VueQueryPlugin } from '@tanstack/vue-query'
import { TooltipProvider } from 'reka-ui'
import { defineComponent, h } from 'vue'
import { vi } from 'vitest'
import { desktopApi } from '../../src/desktop.js'

// A promise the test settles by hand, to look at a request while it runs.
export function deferred() {
  let resolve
  let reject
  const promise = new Promise((yes, no) => { resolve = yes; reject = no })
  return { promise, resolve, reject }
}

// Replaces the named desktop operations with mocks for one test.
export function fakeApi(operations) {
  const mocks = {}
  for (const [name, impl] of Object.entries(operations)) {
    mocks[name] = vi.spyOn(desktopApi, name).mockImplementation(impl)
  }
  return mocks
}

export function testQueryClient() {
  // Lists fail at once in tests instead of waiting through the page's retries.
  return new QueryClient({ defaultOptions: { queries: { retry: false } } })
}

// Mounts a component inside the page's tooltip provider and list cache; props
// set later through wrapper.setProps reach the component. `inner` is the
// component's own wrapper, for its events.
export function mountPage(component, props = {}, queryClient = testQueryClient()) {
  const Host = defineComponent({
    inheritAttrs: false,
    setup(_, { attrs }) {
      return () => h(TooltipProvider, null, () => h(component, attrs))
    },
  })
  const wrapper = mount(Host, {
    props,
    attachTo: document.body,
    global: { plugins: [[VueQueryPlugin, { queryClient }]] },
  })
  return { wrapper, inner: wrapper.findComponent(component), queryClient }
}

export function body() {
  return document.body
}

// A button or menu item by its whole text, or by the name it shows beside a
// badge or a tag (its truncated label).
export function buttonByText(text, root = document.body) {
  return [...root.querySelectorAll('button, [role="menuitem"]')].find(
    (el) => el.textContent.trim() === text || el.querySelector('.truncate')?.textContent.trim() === text,
  )
}

export async function settle() {
  await flushPromises()
  if (vi.isFakeTimers()) await vi.advanceTimersByTimeAsync(0)
  else await new Promise((resolve) => setTimeout(resolve, 0))
  await flushPromises()
}

export { flushPromises }

// The simulated document lays nothing out, so a windowed list would see no
// room for any row. Gives every list's scrolling area the height a window
// would (about twenty rows); the rest stay zero as before.
export function giveListRoom(height = 720) {
  return vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(function () {
    return this.hasAttribute('data-list-viewport') ? height : 0
  })
}
