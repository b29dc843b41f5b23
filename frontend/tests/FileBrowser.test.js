import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import FileBrowser from '../src/components/FileBrowser.vue'
import { TWO_FACTOR_TEXT, twoFactorRequired } from '../src/desktop.js'
import { buttonByText, deferred, fakeApi, giveListRoom, mountPage, settle } from './support/page.js'

const uuid = (n) => `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`
const client = { uuid: uuid(1), name: 'Birch Harbor' }
const folderRow = (n, name, parent = null) => ({ uuid: uuid(100 + n), name, parent_uuid: parent })
const file = (n, name, extra = {}) => ({ uuid: uuid(200 + n), name, size: 2048, updated_at: null, locked: null, web_url: `https://ws.example/f/${n}`, ...extra })
const upload = (id, state, extra = {}) => ({ id, source: `/Users/me/Documents/${id}.pdf`, file_name: `${id}.pdf`, state, version_of: null, parts: [], part_checksums: [], destination: null, ...extra })
const edit = (n, state, extra = {}) => ({ id: `edit-${n}`, file_uuid: uuid(200 + n), file_name: `f${n}`, state, closing: false, pending_item: null, ...extra })

const rowsOf = (kind) => [...document.body.querySelectorAll(`[data-row="${kind}"]`)]
const text = (el) => el.textContent.replace(/\s+/g, ' ').trim()
const alerts = () => [...document.body.querySelectorAll('[role="alert"]')].map(text)
const props = (extra = {}) => ({ account: 'acct', origin: 'https://ws.example', client, folder: null, dropFolder: null, arriving: [], edits: [], ...extra })

function listsApi({ folders = [], files = [], foldersNext = null, filesNext = null, more = {} } = {}) {
  return {
    folders: async (_c, _f, page) => (page === 1 ? { data: folders, next_page: foldersNext } : { data: more.folders ?? [], next_page: null }),
    files: async (_c, _f, page) => (page === 1 ? { data: { files, next_page: filesNext } } : { data: { files: more.files ?? [], next_page: null } }),
  }
}

async function openContextMenu(row) {
  row.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: 5, clientY: 5 }))
  await settle()
  return [...document.body.querySelectorAll('[role="menu"] [role="menuitem"], [role="menu"] [role="separator"]')].map((el) => (el.getAttribute('role') === 'separator' ? '---' : text(el)))
}

beforeEach(() => { giveListRoom() })
afterEach(() => { vi.useRealTimers(); vi.restoreAllMocks(); document.body.innerHTML = ''; twoFactorRequired.value = false })

describe('FileBrowser', () => {
  it('pages folders by next_page and files by data.next_page', async () => {
    const api = fakeApi(listsApi({ folders: [folderRow(1, 'Tax')], foldersNext: 2, files: [file(1, 'a.pdf')], more: { folders: [folderRow(2, 'Payroll')] } }))
    const { wrapper } = mountPage(FileBrowser, props())
    await settle()
    expect(api.folders).toHaveBeenCalledWith(client.uuid, null, 1)
    expect(buttonByText('More files')).toBeUndefined()
    buttonByText('More folders').click()
    await settle()
    expect(api.folders).toHaveBeenLastCalledWith(client.uuid, null, 2)
    expect(rowsOf('folder').map(text)).toEqual(['Tax', 'Payroll'])
    expect(rowsOf('folder').map((row) => row.getAttribute('data-drop-folder'))).toEqual([uuid(101), uuid(102)])
    expect(wrapper.findComponent(FileBrowser).vm.folderRows.map((row) => row.name)).toEqual(['Tax', 'Payroll'])
    wrapper.unmount()
  })

  it('shows placeholders, then the failure with Retry that fetches both lists again', async () => {
    const folders = deferred()
    let fail = true
    const api = fakeApi({
      folders: () => folders.promise,
      files: async () => { if (fail) throw 'boom'; return { data: { files: [], next_page: null } } },
    })
    const { wrapper } = mountPage(FileBrowser, props())
    await settle()
    expect(document.body.querySelector('[aria-label="Loading Files"]').children.length).toBe(7)
    folders.resolve({ data: [], next_page: null })
    await settle()
    expect(document.body.textContent).toContain('Files could not load.')
    expect(document.body.textContent).not.toContain('No files yet')
    fail = false
    buttonByText('Retry').click()
    await settle()
    expect(api.folders).toHaveBeenCalledTimes(2)
    expect(api.files).toHaveBeenCalledTimes(2)
    expect(document.body.textContent).toContain('No files yet')
    wrapper.unmount()
  })

  it('draws arriving uploads for each queue state with their bars and buttons', async () => {
    fakeApi(listsApi())
    const arriving = [
      upload('q', 'queued'),
      upload('u', 'uploading', { parts: [{}, {}, {}], part_checksums: Array(8).fill('c') }),
      upload('f', 'failed'),
      upload('c', 'cancelling'),
    ]
    const { wrapper } = mountPage(FileBrowser, props({ arriving }))
    await settle()
    const rows = rowsOf('arriving')
    const pill = (row) => text(row.querySelector('[data-tone]'))
    expect(rows.map(pill)).toEqual(['Queued', 'Uploading', 'Upload failed', 'Cancelling'])
    expect(rows.map((row) => row.querySelector('[data-progress] span')?.style.width ?? null)).toEqual([null, '37.5%', null, null])
    const buttons = (row) => [...row.querySelectorAll('button')].map((b) => b.getAttribute('aria-label'))
    expect(rows.map(buttons)).toEqual([['Cancel q.pdf'], ['Cancel u.pdf'], ['Retry f.pdf', 'Cancel f.pdf'], []])
    expect(document.body.textContent).not.toContain('No files yet')
    wrapper.unmount()
  })

  it('gives every name that a narrow column may cut its whole text on hover', async () => {
    const long = 'Birch Harbor Group Holdings and Family Trust Accounts'
    const folder = folderRow(9, `${long} Tax`)
    fakeApi(listsApi({ folders: [folderRow(1, `${long} Payroll`)], files: [file(1, `${long} 2024.pdf`)] }))
    const { wrapper } = mountPage(FileBrowser, props({ client: { ...client, name: long }, folder, arriving: [upload(`${long} 2025`, 'queued')] }))
    await settle()
    const hover = (el) => el.getAttribute('title')
    expect(hover(document.body.querySelector('nav[aria-label="Folder"] button .truncate'))).toBe(long)
    expect(hover(document.body.querySelector('.toolbar-title'))).toBe(`${long} Tax`)
    expect(hover(rowsOf('folder')[0].querySelector('.truncate'))).toBe(`${long} Payroll`)
    expect(hover(rowsOf('arriving')[0].querySelector('.truncate'))).toBe(`${long} 2025.pdf`)
    expect(hover(buttonByText(`${long} 2024.pdf`))).toBe(`${long} 2024.pdf`)
    wrapper.unmount()
  })

  it('reports a failed retry or cancel of an upload with the fixed text', async () => {
    const api = fakeApi({ ...listsApi(), retry: async () => { throw 'Not in this state' } })
    const { wrapper } = mountPage(FileBrowser, props({ arriving: [upload('f', 'failed')] }))
    await settle()
    document.body.querySelector('[aria-label="Retry f.pdf"]').click()
    await settle()
    expect(api.retry).toHaveBeenCalledWith('f')
    expect(alerts()).toEqual(['That upload could not change. Try again.'])
    wrapper.unmount()
  })

  it('asks before cancelling the only copy of refused changes and cancels any other upload at once', async () => {
    const discard = deferred()
    const api = fakeApi({ ...listsApi(), cancel: async (id) => (id === 'm' ? discard.promise : null) })
    const ordinary = upload('q', 'uploading')
    const copy = upload('m', 'queued', { file_name: 'Budget (my changes).xlsx', source: '/Users/me/.corvanta/edits/e1/Budget.xlsx' })
    const { wrapper } = mountPage(FileBrowser, props({ arriving: [ordinary, copy] }))
    await settle()
    const question = () => document.body.querySelector('[role="dialog"]')
    document.body.querySelector('[aria-label="Cancel q.pdf"]').click()
    await settle()
    expect(question()).toBeNull()
    expect(api.cancel.mock.calls).toEqual([['q']])
    const cross = document.body.querySelector('[aria-label="Cancel Budget (my changes).xlsx"]')
    cross.click()
    await settle()
    expect(text(question())).toMatch(/^Discard your changes\?.*This upload holds the only copy of your changes\. Cancelling it deletes them\./)
    buttonByText('Keep uploading').click()
    await settle()
    expect(question()).toBeNull()
    expect(document.activeElement).toBe(cross)
    cross.click()
    await settle()
    buttonByText('Discard').click()
    await settle()
    expect(buttonByText('Discard').disabled).toBe(true)
    discard.reject('Not in this state')
    await settle()
    expect(question()).toBeNull()
    expect(api.cancel.mock.calls).toEqual([['q'], ['m']])
    expect(alerts()).toEqual(['That upload could not change. Try again.'])
    // Once the copy has arrived there is nothing left to discard.
    cross.click()
    await settle()
    await wrapper.setProps({ arriving: [ordinary] })
    await settle()
    expect(question()).toBeNull()
    expect(api.cancel).toHaveBeenCalledTimes(2)
    wrapper.unmount()
  })

  it('shows the pill of each editing state and the lock badge only without a session', async () => {
    fakeApi(listsApi({ files: [file(1, 'a.docx'), file(2, 'b.docx'), file(3, 'c.docx'), file(4, 'd.docx', { locked: 'approval' }), file(5, 'e.pdf', { locked: 'signature' })] }))
    const edits = [edit(1, 'conflict'), edit(2, 'saving'), edit(3, 'opening'), edit(5, 'editing')]
    const { wrapper } = mountPage(FileBrowser, props({ edits }))
    await settle()
    expect(rowsOf('file').map((row) => text(row.querySelector('[data-tone]')))).toEqual(['Not saved', 'Saving', 'Open', 'Approval', 'Open'])
    expect(document.body.querySelector('[aria-label="Actions for f1"]')).not.toBeNull()
    wrapper.unmount()
  })

  it('opens an editable file on this computer and the rest on the web', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    const api = fakeApi({ ...listsApi({ files: [file(1, 'Budget.XLSX'), file(2, 'Budget.xlsx', { locked: 'approval' }), file(3, 'notes')] }), edit: async () => ({}), openWeb: async () => null })
    const folder = folderRow(1, 'Tax')
    const { wrapper } = mountPage(FileBrowser, props({ folder }))
    await settle()
    buttonByText('Budget.XLSX').click()
    await settle()
    expect(api.edit).toHaveBeenCalledWith(uuid(201), { client_uuid: client.uuid, client_name: 'Birch Harbor', folder_uuid: folder.uuid, folder_name: 'Tax', destination: 'folder' })
    expect(document.body.textContent).toContain('Budget.XLSX is open. Each save there adds a new version in Corvanta.')
    buttonByText('Budget.xlsx').click()
    buttonByText('notes').click()
    await settle()
    expect(api.openWeb.mock.calls).toEqual([['https://ws.example/f/2'], ['https://ws.example/f/3']])
    await vi.advanceTimersByTimeAsync(8000)
    expect(document.body.textContent).not.toContain('is open.')
    wrapper.unmount()
  })

  it('wraps a long name in the line that says it is open, whole on hover', async () => {
    const name = 'Birch_Harbor_Group_Holdings_2024_Consolidated_Financial_Statements_Final.pdf'
    fakeApi({ ...listsApi({ files: [file(1, name)] }), edit: async () => ({}) })
    const { wrapper } = mountPage(FileBrowser, props())
    await settle()
    buttonByText(name).click()
    await settle()
    const shown = document.body.querySelector('[role="status"] [data-name]')
    expect(shown.title).toBe(name)
    expect(shown.querySelector('.line-clamp-2')).not.toBeNull()
    expect([...shown.parentElement.classList]).toEqual(expect.arrayContaining(['min-w-0', 'wrap-anywhere']))
    expect(text(shown.parentElement)).toBe(`${name} is open. Each save there adds a new version in Corvanta.`)
    wrapper.unmount()
  })

  it('shows the opening failure as the core words it and a failed web opening with the fixed text', async () => {
    fakeApi({ ...listsApi({ files: [file(1, 'a.pdf'), file(2, 'b.zip')] }), edit: async () => { throw 'This file is already open' }, openWeb: async () => { throw 'no browser' } })
    const { wrapper } = mountPage(FileBrowser, props())
    await settle()
    buttonByText('a.pdf').click()
    await settle()
    buttonByText('b.zip').click()
    await settle()
    expect(alerts()).toEqual(['The file could not open. Try again.', 'This file is already open'])
    wrapper.unmount()
  })

  it('offers Rename except on the top-level Client Uploads folder, and opens folders on the web', async () => {
    const api = fakeApi({ ...listsApi({ folders: [folderRow(1, 'Client Uploads'), folderRow(2, 'Client Uploads', uuid(999))] }), openWeb: async () => null })
    const { wrapper } = mountPage(FileBrowser, props())
    await settle()
    const [top, nested] = rowsOf('folder')
    expect(await openContextMenu(top)).toEqual(['Open', '---', 'Open in Corvanta'])
    document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))
    await settle()
    expect(await openContextMenu(nested)).toEqual(['Open', 'Rename', '---', 'Open in Corvanta'])
    buttonByText('Open in Corvanta').click()
    await settle()
    expect(api.openWeb).toHaveBeenCalledWith(`https://ws.example/clients/${client.uuid}/files/${uuid(102)}`)
    wrapper.unmount()
  })

  it('serves every row from one menu: the row clicked gets its own actions and shows it is open', async () => {
    fakeApi(listsApi({ folders: [folderRow(1, 'Tax')], files: [file(1, 'a.pdf'), file(2, 'notes')] }))
    const { wrapper } = mountPage(FileBrowser, props({ arriving: [upload('q1', 'uploading')] }))
    await settle()
    const marked = () => [...document.body.querySelectorAll('[data-row]')].filter((row) => row.classList.contains('bg-[#f9fafb]')).map(text)
    // Arriving rows and the header row have no menu.
    expect(await openContextMenu(rowsOf('arriving')[0])).toEqual([])
    expect(await openContextMenu(document.body.querySelector('.sticky'))).toEqual([])
    expect(marked()).toEqual([])
    expect(await openContextMenu(rowsOf('file')[1])).toEqual(['Open in Corvanta'])
    expect(marked()).toEqual([text(rowsOf('file')[1])])
    // Another row while the menu is open: the menu now speaks for that row.
    expect(await openContextMenu(rowsOf('file')[0])).toEqual(['Open on this computer', 'Open in Corvanta'])
    expect(marked()).toEqual([text(rowsOf('file')[0])])
    document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))
    await settle()
    expect(marked()).toEqual([])
    wrapper.unmount()
  })

  it('lists the editing actions in the file menu and shows a failed action as the note', async () => {
    const api = fakeApi({ ...listsApi({ files: [file(1, 'a.docx')] }), saveEditCopy: async () => { throw 'The copy could not be saved' } })
    const { wrapper } = mountPage(FileBrowser, props({ edits: [edit(1, 'conflict')] }))
    await settle()
    expect(await openContextMenu(rowsOf('file')[0])).toEqual(['Open on this computer', 'Open in Corvanta', '---', 'Show in Files', 'Save my changes as a copy'])
    buttonByText('Save my changes as a copy').click()
    await settle()
    expect(api.saveEditCopy).toHaveBeenCalledWith('edit-1')
    expect(alerts()).toEqual(['The copy could not be saved'])
    wrapper.unmount()
  })

  it('creates a folder with the trimmed name, reloads the Client lists, and keeps the dialog on refusal', async () => {
    let refuse = true
    const api = fakeApi({ ...listsApi(), createFolder: async () => { if (refuse) throw 'A folder with this name exists'; return {} } })
    const { wrapper } = mountPage(FileBrowser, props())
    await settle()
    document.body.querySelector('[aria-label="New folder"]').click()
    await settle()
    const input = document.body.querySelector('#folder-name')
    expect(input.maxLength).toBe(255)
    input.value = '   '
    input.dispatchEvent(new Event('input'))
    buttonByText('Create folder').click()
    await settle()
    expect(api.createFolder).toHaveBeenCalledWith(client.uuid, null, '')
    expect(alerts()).toEqual(['The folder could not be created. Check the name and try again.'])
    expect(input.value).toBe('   ')
    refuse = false
    input.value = '  Payroll 2024 '
    input.dispatchEvent(new Event('input'))
    buttonByText('Create folder').click()
    await settle()
    expect(api.createFolder).toHaveBeenLastCalledWith(client.uuid, null, 'Payroll 2024')
    expect(document.body.querySelector('#folder-name')).toBeNull()
    expect(api.folders).toHaveBeenCalledTimes(2)
    expect(api.files).toHaveBeenCalledTimes(2)
    wrapper.unmount()
  })

  it('renames a folder row with its name filled in and reports the refusal', async () => {
    const api = fakeApi({ ...listsApi({ folders: [folderRow(1, 'Tax')] }), renameFolder: async () => { throw 'Refused' } })
    const { wrapper } = mountPage(FileBrowser, props())
    await settle()
    await openContextMenu(rowsOf('folder')[0])
    buttonByText('Rename').click()
    await settle()
    const input = document.body.querySelector('#folder-name')
    expect(input.value).toBe('Tax')
    input.value = 'Taxes'
    input.dispatchEvent(new Event('input'))
    buttonByText('Rename').click()
    await settle()
    expect(api.renameFolder).toHaveBeenCalledWith(client.uuid, uuid(101), 'Taxes')
    expect(alerts()).toEqual(['The folder could not be renamed. Check the name and try again.'])
    wrapper.unmount()
  })

  it('marks the folder row under a drag and adds files to the folder shown', async () => {
    const api = fakeApi({ ...listsApi({ folders: [folderRow(1, 'Tax'), folderRow(2, 'Payroll')] }), chooseFiles: async () => { throw 'whatever the core says' } })
    const { wrapper } = mountPage(FileBrowser, props({ dropFolder: uuid(102) }))
    await settle()
    expect(document.body.querySelector('[data-drop-surface="files"]')).not.toBeNull()
    expect(rowsOf('folder').map((row) => row.hasAttribute('data-drop-target'))).toEqual([false, true])
    buttonByText('Add files').click()
    await settle()
    expect(api.chooseFiles).toHaveBeenCalledWith({ client_uuid: client.uuid, client_name: 'Birch Harbor', folder_uuid: null, folder_name: 'Files', destination: 'root' })
    expect(alerts()).toEqual(['The files could not be added. Check the file type and try again.'])
    wrapper.unmount()
  })
})

describe('FileBrowser under the keyboard', () => {
  it.each([
    ['Enter', 'Enter'],
    ['Space', ' '],
  ])('opens a folder row with %s', async (_, key) => {
    fakeApi(listsApi({ folders: [folderRow(1, 'Tax')] }))
    const { wrapper, inner } = mountPage(FileBrowser, props())
    await settle()
    const row = rowsOf('folder')[0]
    const press = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true })
    row.dispatchEvent(press)
    expect(inner.emitted('enter')).toEqual([[folderRow(1, 'Tax')]])
    // A space must not scroll the list as well.
    expect(press.defaultPrevented).toBe(true)
    wrapper.unmount()
  })

  it.each([
    ['New folder', async () => { document.body.querySelector('[aria-label="New folder"]').click() }, ''],
    ['Rename', async () => { await openContextMenu(rowsOf('folder')[0]); buttonByText('Rename').click() }, 'Tax'],
  ])('opens the %s dialog on its name field', async (_, open, name) => {
    fakeApi(listsApi({ folders: [folderRow(1, 'Tax')] }))
    const { wrapper } = mountPage(FileBrowser, props())
    await settle()
    await open()
    await settle()
    const field = document.body.querySelector('#folder-name')
    expect(document.activeElement).toBe(field)
    // A typed name replaces the one filled in.
    expect([field.value, field.selectionStart, field.selectionEnd]).toEqual([name, 0, name.length])
    wrapper.unmount()
  })

  it('gives focus back to the folder row once the Rename dialog from its menu closes', async () => {
    fakeApi(listsApi({ folders: [folderRow(1, 'Tax'), folderRow(2, 'Payroll')] }))
    const { wrapper } = mountPage(FileBrowser, props())
    await settle()
    await openContextMenu(rowsOf('folder')[1])
    buttonByText('Rename').click()
    await settle()
    buttonByText('Cancel').click()
    await settle()
    expect(document.body.querySelector('#folder-name')).toBeNull()
    expect(document.activeElement).toBe(rowsOf('folder')[1])
    wrapper.unmount()
  })

  it.each([
    ['choosing another folder', { folder: folderRow(1, 'Tax') }],
    ['going back up to the Client', { folder: null }],
    ['choosing another Client', { client: { uuid: uuid(2), name: 'Cedar LLC' } }],
  ])('shows the list from its top after %s', async (_, change) => {
    giveListRoom(360)
    const many = Array.from({ length: 200 }, (_, n) => file(n, `doc ${n}.pdf`))
    fakeApi(listsApi({ folders: [folderRow(1, 'Tax')], files: many }))
    const { wrapper } = mountPage(FileBrowser, props({ folder: folderRow(3, 'Payroll') }))
    await settle()
    const scroller = document.body.querySelector('[data-list-viewport]')
    scroller.scrollTop = 150 * 36
    scroller.dispatchEvent(new Event('scroll'))
    await settle()
    await wrapper.setProps(props({ folder: folderRow(3, 'Payroll'), ...change }))
    await settle()
    expect(scroller.scrollTop).toBe(0)
    // The engine tells the list of the new position, as the simulated document does not.
    scroller.dispatchEvent(new Event('scroll'))
    await settle()
    expect(rowsOf('folder').map(text)).toEqual(['Tax'])
    wrapper.unmount()
  })
})

describe('FileBrowser and two-factor set-up', () => {
  it.each([
    ['opening a file for editing', { edit: async () => { throw TWO_FACTOR_TEXT } }, async () => { buttonByText('a.pdf').click() }],
    ['creating a folder', { createFolder: async () => { throw TWO_FACTOR_TEXT } }, async () => {
      document.body.querySelector('[aria-label="New folder"]').click()
      await settle()
      document.body.querySelector('#folder-name').value = 'Payroll'
      document.body.querySelector('#folder-name').dispatchEvent(new Event('input'))
      buttonByText('Create folder').click()
    }],
    ['renaming a folder', { renameFolder: async () => { throw TWO_FACTOR_TEXT } }, async () => {
      await openContextMenu(rowsOf('folder')[0])
      buttonByText('Rename').click()
      await settle()
      buttonByText('Rename').click()
    }],
  ])('raises the page banner when %s needs it', async (_, failing, act) => {
    fakeApi({ ...listsApi({ folders: [folderRow(1, 'Tax')], files: [file(1, 'a.pdf')] }), ...failing })
    const { wrapper } = mountPage(FileBrowser, props())
    await settle()
    await act()
    await settle()
    expect(twoFactorRequired.value).toBe(true)
    wrapper.unmount()
  })
})

describe('FileBrowser refresh', () => {
  it('redraws only the row whose upload moved on when a Snapshot rebuilds the lists', async () => {
    const { mount } = await import('@vue/test-utils')
    const { QueryClient, VueQueryPlugin } = await import('@tanstack/vue-query')
    const { TooltipProvider } = await import('reka-ui')
    const { defineComponent, h } = await import('vue')
    fakeApi(listsApi({ folders: [folderRow(1, 'Tax')], files: [file(1, 'a.pdf'), file(2, 'b.docx')] }))
    const redrawn = []
    const arriving = (parts) => [
      upload('moving', 'uploading', { parts: Array(parts).fill({}), part_checksums: Array(4).fill('c') }),
      upload('still', 'queued'),
    ]
    const Host = defineComponent({ inheritAttrs: false, setup: (_, { attrs }) => () => h(TooltipProvider, null, () => h(FileBrowser, attrs)) })
    const wrapper = mount(Host, {
      props: props({ arriving: arriving(1), edits: [edit(2, 'editing')] }),
      attachTo: document.body,
      global: {
        plugins: [[VueQueryPlugin, { queryClient: new QueryClient() }]],
        mixins: [{
          beforeUpdate() {
            const el = this.$el?.nodeType === 1 ? this.$el : this.$el?.parentElement
            redrawn.push({ name: this.$options.__name ?? this.$options.name, row: el?.closest('[data-row]') ?? null })
          },
        }],
      },
    })
    await settle()
    const bar = document.body.querySelector('[data-progress] span')
    expect(bar.style.width).toBe('25%')
    redrawn.length = 0
    await wrapper.setProps({ arriving: arriving(2), edits: [edit(2, 'editing')] })
    await settle()
    expect(bar.style.width).toBe('50%')
    // The toolbar's tooltips follow their parent; no list row draws again.
    const names = redrawn.map((entry) => entry.name)
    for (const rowPart of ['RowMenu', 'ContextMenuRoot', 'ContextMenuTrigger', 'UploadStatus', 'AppIcon']) {
      expect(names).not.toContain(rowPart)
    }
    // Nor does any part inside a folder or file row (a row part that reads
    // the Snapshot's rebuilt lists would draw every row again).
    expect(redrawn.filter((entry) => entry.row && entry.row.getAttribute('data-row') !== 'arriving')).toEqual([])
    wrapper.unmount()
  })
})

describe('FileBrowser windowing', () => {
  it('draws only the rows in view, keeps the full scroll height, and follows the scroll', async () => {
    giveListRoom(360)
    const many = Array.from({ length: 500 }, (_, n) => file(n, `doc ${n}.pdf`))
    fakeApi(listsApi({ folders: [folderRow(1, 'Tax')], files: many }))
    const { wrapper } = mountPage(FileBrowser, props({ arriving: [upload('q1', 'queued')] }))
    await settle()
    const names = () => rowsOf('file').map((row) => text(row.querySelector('button')))
    const drawn = () => document.body.querySelectorAll('[data-row]').length
    const spacer = () => rowsOf('file')[0].parentElement
    // The whole list's height stays: spacers stand for the rows not drawn.
    const height = () => parseFloat(spacer().style.paddingTop) + parseFloat(spacer().style.paddingBottom) + drawn() * 36
    expect(rowsOf('folder').map(text)).toEqual(['Tax'])
    expect(rowsOf('arriving')).toHaveLength(1)
    expect(names()[0]).toBe('doc 0.pdf')
    expect(drawn()).toBeLessThan(30)
    expect(height()).toBe(502 * 36)
    const scroller = document.body.querySelector('[data-list-viewport]')
    scroller.scrollTop = 400 * 36
    scroller.dispatchEvent(new Event('scroll'))
    await settle()
    expect(rowsOf('folder')).toEqual([])
    expect(rowsOf('arriving')).toEqual([])
    expect(names()).toContain('doc 400.pdf')
    expect(names()).not.toContain('doc 0.pdf')
    expect(drawn()).toBeLessThan(40)
    expect(height()).toBe(502 * 36)
    wrapper.unmount()
  })
})
