import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { SHELL_EVENTS } from '../src/desktop.js'
import { accountOf, installFakeDesktop, queueItemOf, snapshotOf } from './support/fakeDesktop.js'
import { mountApp } from './support/mountApp.js'
import { buttonByText, giveListRoom, settle } from './support/page.js'

const birch = { uuid: '00000000-0000-4000-8000-000000000001', name: 'Birch Harbor' }
const tax = { uuid: '00000000-0000-4000-8000-000000000011', name: 'Tax', parent_uuid: null }

let desktop
let mounted
beforeEach(() => {
  giveListRoom()
  desktop = installFakeDesktop()
  desktop.answer('browse_clients', { data: [birch], next_page: null })
  desktop.answer('browse_folders', ({ folder }) => ({ data: folder == null ? [tax] : [], next_page: null }))
  desktop.answer('browse_files', { data: { files: [], next_page: null } })
  desktop.answer('accept_drop', [])
})
afterEach(() => {
  mounted?.wrapper.unmount()
  mounted = null
  desktop.uninstall()
  vi.restoreAllMocks()
  document.body.innerHTML = ''
})

async function start(snapshot) {
  desktop.answer('snapshot', snapshot)
  mounted = await mountApp({ attachTo: document.body })
  await settle()
}
const title = () => document.body.querySelector('.toolbar-title')?.textContent.trim()

describe('the main layout with its views', () => {
  it('opens a chosen Client and sends a drop over a folder row to that folder', async () => {
    await start(snapshotOf({ account: accountOf() }))
    buttonByText('Birch Harbor').click()
    await settle()
    expect(title()).toBe('Birch Harbor')
    const row = document.body.querySelector(`[data-drop-folder="${tax.uuid}"]`)
    expect(row).not.toBeNull()
    vi.spyOn(document, 'elementFromPoint').mockReturnValue(row.querySelector('span'))
    desktop.emit(SHELL_EVENTS.dragOver, { position: { x: 10, y: 10 } })
    await settle()
    expect(document.body.querySelector('[data-testid="drop-hint"]').textContent.trim()).toBe('Drop to add to Tax')
    expect(row.hasAttribute('data-drop-target')).toBe(true)
    desktop.emit(SHELL_EVENTS.dragDrop, { position: { x: 10, y: 10 }, paths: ['/home/a/w2.pdf'] })
    await settle()
    const drop = desktop.calls.find((call) => call.command === 'accept_drop')
    expect(drop.args).toEqual({
      paths: ['/home/a/w2.pdf'],
      destination: { client_uuid: birch.uuid, client_name: 'Birch Harbor', folder_uuid: tax.uuid, folder_name: 'Tax', destination: 'folder' },
    })
  })

  it('goes from an activity entry to its Client folder and shows the upload there', async () => {
    const destination = { client_uuid: birch.uuid, client_name: 'Birch Harbor', folder_uuid: tax.uuid, folder_name: 'Tax', destination: 'folder' }
    await start(snapshotOf({ account: accountOf(), queue: [queueItemOf({ id: 'q1', file_name: 'W-2.pdf', state: 'failed', destination, parts: [], part_checksums: [] })] }))
    const line = document.body.querySelector('[data-activity-line]')
    expect(line.textContent).toContain('1 file needs attention')
    line.click()
    await settle()
    document.body.querySelector('[data-section="Needs attention"] button').click()
    await settle()
    expect(title()).toBe('Tax')
    expect([...document.body.querySelectorAll('[data-row="arriving"]')].map((row) => row.textContent.includes('Upload failed'))).toEqual([true])
  })

  it('opens the settings dialog from the empty To file view', async () => {
    desktop.answer('watch_suggestions', [])
    await start(snapshotOf({ account: accountOf() }))
    document.body.querySelector('[data-testid="to-file"]').click()
    await settle()
    buttonByText('Watch a folder').click()
    await settle()
    expect(document.body.querySelector('[role="dialog"]').textContent).toContain('Start at login')
    await flushPromises()
  })
})
