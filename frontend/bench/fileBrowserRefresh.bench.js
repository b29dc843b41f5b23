// The file browser's refresh after a Snapshot: a folder of 2,000 workspace
// files with 200 uploads arriving, where one upload has moved on. Each round
// hands the browser rebuilt lists of arriving uploads and editing sessions (as every Snapshot
// does) and waits until the page shows the change. Goal: at most 50 ms.
// Runs in a simulated document, so the figure is the page's own work (the
// component updates), not the web engine's layout and paint.
import { bench, describe } from 'vitest'
import { mount } from '@vue/test-utils'
import { nextTick } from 'vue'
import { QueryClient, VueQueryPlugin } from '@tanstack/vue-query'
import { TooltipProvider } from 'reka-ui'
import { defineComponent, h } from 'vue'
import FileBrowser from '../src/components/FileBrowser.vue'
import { desktopApi } from '../src/desktop.js'
import { giveListRoom } from '../tests/support/page.js'

const FILES = 2000
const UPLOADS = 200
const client = { uuid: '00000000-0000-4000-8000-000000000001', name: 'Birch Harbor' }
const files = Array.from({ length: FILES }, (_, n) => ({
  uuid: `00000000-0000-4000-9000-${String(n).padStart(12, '0')}`,
  name: `Document ${n}.pdf`, size: 1000 + n, updated_at: 1700000000 + n, locked: null, web_url: `https://ws.example/f/${n}`,
}))
desktopApi.folders = async () => ({ data: [], next_page: null })
desktopApi.files = async () => ({ data: { files, next_page: null } })

function arriving(round) {
  return Array.from({ length: UPLOADS }, (_, n) => ({
    id: `q${n}`, file_name: `Upload ${n}.pdf`, state: 'uploading', version_of: null, destination: null,
    parts: Array(n === 0 ? round % 8 : 1).fill({}), part_checksums: Array(8).fill('c'),
  }))
}

giveListRoom()
const Host = defineComponent({
  inheritAttrs: false,
  setup(_, { attrs }) {
    return () => h(TooltipProvider, null, () => h(FileBrowser, attrs))
  },
})
const wrapper = mount(Host, {
  props: { account: 'acct', origin: 'https://ws.example', client, folder: null, dropFolder: null, arriving: arriving(0), edits: [] },
  attachTo: document.body,
  global: { plugins: [[VueQueryPlugin, { queryClient: new QueryClient() }]] },
})
await new Promise((resolve) => setTimeout(resolve, 50))
await nextTick()
// The list draws the rows in view; the spacer under them stands for the files.
const drawnRows = document.querySelector('[data-row="arriving"]').parentElement
if (parseFloat(drawnRows.style.paddingBottom) < FILES * 36) throw new Error('the files did not load')

// The first upload's bar, found once: the refresh must update it in place.
const firstBar = document.querySelector('[data-row="arriving"] [data-progress] span')
let round = 0
describe('file browser', () => {
  bench('refresh after a Snapshot (2,000 files, 200 uploads)', async () => {
    round += 1
    await wrapper.setProps({ arriving: arriving(round), edits: [] })
    await nextTick()
    if (firstBar.style.width !== `${Math.max(6, ((round % 8) / 8) * 100)}%`) throw new Error('the list did not update')
  }, { iterations: 30, warmupIterations: 3 })
})
