import { afterEach, describe, expect, it, onTestFinished, vi } from 'vitest'
import FileToDialog from '../src/components/FileToDialog.vue'
import { formatDate } from '../src/desktop.js'
import { buttonByText, deferred, fakeApi, mountPage, settle } from './support/page.js'
import { addPageRules } from './support/pageStyle.js'

const uuid = (n) => `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`
const birch = { uuid: uuid(1), name: 'Birch Harbor' }
const watched = { id: 'w1', file_name: 'BirchHarbor_2024.pdf', file_size: 1000, detected_at: 1700000000 }
const tax = { uuid: uuid(11), name: 'Tax', parent_uuid: null }
const y2024 = { uuid: uuid(12), name: '2024', parent_uuid: uuid(11) }
const organizer = { uuid: uuid(21), name: 'Return 2024', due_date: '2025-04-15', requests: [{ name: 'Organizer', items: [{ uuid: uuid(31), name: 'W-2', has_document: false }, { uuid: uuid(32), name: '1099', has_document: true }] }] }
const payroll = { uuid: uuid(22), name: 'Payroll', due_date: null, requests: [] }

const text = (el) => el.textContent.replace(/\s+/g, ' ').trim()
const pressed = (selector) => [...document.body.querySelectorAll(`${selector} [aria-pressed="true"]`)].map(text)

function workspace({ folders, jobs } = {}) {
  return {
    clients: async () => ({ data: [birch], next_page: null }),
    folders: folders ?? (async (_c, folder) => ({ data: folder == null ? [tax] : folder === tax.uuid ? [y2024] : [], next_page: null })),
    jobs: jobs ?? (async () => ({ data: [organizer, payroll], next_page: null })),
    fileWatched: async () => null,
  }
}

afterEach(() => { vi.restoreAllMocks(); document.body.innerHTML = '' })

describe('FileToDialog', () => {
  it('walks from the Client picker to a folder, a Job and a request item and files there', async () => {
    const api = fakeApi(workspace())
    const { wrapper, inner } = mountPage(FileToDialog, { account: 'acct', file: watched, suggested: null, recent: [] })
    await settle()
    expect(document.body.textContent).toContain('File BirchHarbor_2024.pdf')
    expect(api.folders).not.toHaveBeenCalled()
    buttonByText('Birch Harbor').click()
    await settle()
    expect(text(document.body.querySelector('[data-chosen-client]'))).toBe('Birch Harbor')
    document.body.querySelector('[data-subfolder]').click()
    await settle()
    document.body.querySelector('[data-subfolder]').click()
    await settle()
    expect(api.folders).toHaveBeenLastCalledWith(birch.uuid, y2024.uuid, 1)
    expect(document.body.textContent).toContain('No folders inside 2024.')
    expect([...document.body.querySelectorAll('nav[aria-label="Folder"] button')].map(text)).toEqual(['Files', 'Tax', '2024'])
    expect(pressed('[data-job-list]')).toEqual(['No Job'])
    expect([...document.body.querySelectorAll('[data-job-list] button')].map(text)).toEqual(['No Job', `Return 2024${formatDate('2025-04-15T00:00:00')}`, 'Payroll'])
    buttonByText('Return 2024').click()
    await settle()
    expect(document.body.textContent).toContain('Use in Organizer')
    expect(pressed('[data-item-list]')).toEqual(['Only file it'])
    expect([...document.body.querySelectorAll('[data-item-list] button')].map(text)).toEqual(['W-2', '1099Replaces its PDF', 'Only file it'])
    buttonByText('1099').click()
    await settle()
    buttonByText('File to 2024').click()
    await settle()
    const destination = {
      client_uuid: birch.uuid, client_name: 'Birch Harbor', folder_uuid: y2024.uuid, folder_name: '2024', destination: 'folder',
      task_uuid: organizer.uuid, task_name: 'Return 2024', request_item_uuid: uuid(32), request_item_name: '1099',
    }
    expect(api.fileWatched).toHaveBeenCalledWith('w1', destination)
    expect(inner.emitted('filed')).toEqual([[watched, destination]])
    wrapper.unmount()
  })

  it('files a suggested Client at the top level without a Job, and goes back along the breadcrumb', async () => {
    const api = fakeApi(workspace())
    const { wrapper } = mountPage(FileToDialog, { account: 'acct', file: watched, suggested: birch, recent: [] })
    await settle()
    document.body.querySelector('[data-subfolder]').click()
    await settle()
    buttonByText('Files').click()
    await settle()
    ;[...document.body.querySelectorAll('[data-job-list] button')][1].click()
    await settle()
    buttonByText('No Job').click()
    await settle()
    expect(document.body.querySelector('[data-item-list]')).toBeNull()
    buttonByText('File to Files').click()
    await settle()
    expect(api.fileWatched.mock.calls[0][1]).toStrictEqual({ client_uuid: birch.uuid, client_name: 'Birch Harbor', folder_uuid: null, folder_name: 'Files', destination: 'root' })
    wrapper.unmount()
  })

  it('resets the item on another Job and folder and Job on Change; keeps choices when filing fails', async () => {
    const api = fakeApi({ ...workspace(), fileWatched: async () => { throw 'This PDF is no longer in the folder' } })
    const { wrapper, inner } = mountPage(FileToDialog, { account: 'acct', file: watched, suggested: birch, recent: [] })
    await settle()
    const jobButtons = () => [...document.body.querySelectorAll('[data-job-list] button')]
    jobButtons()[1].click()
    await settle()
    buttonByText('W-2').click()
    await settle()
    jobButtons()[2].click()
    await settle()
    expect(document.body.querySelector('[data-item-list]')).toBeNull()
    jobButtons()[1].click()
    await settle()
    expect(pressed('[data-item-list]')).toEqual(['Only file it'])
    document.body.querySelector('[data-subfolder]').click()
    await settle()
    buttonByText('File to Tax').click()
    await settle()
    expect(document.body.querySelector('[role="alert"]').textContent).toBe('This PDF is no longer in the folder')
    expect(inner.emitted('filed')).toBeUndefined()
    expect(buttonByText('File to Tax')).toBeDefined()
    buttonByText('Change').click()
    await settle()
    expect(document.body.querySelector('input[aria-label="Find a Client"]')).not.toBeNull()
    buttonByText('Birch Harbor').click()
    await settle()
    expect(buttonByText('File to Files')).toBeDefined()
    expect(pressed('[data-job-list]')).toEqual(['No Job'])
    expect(api.fileWatched).toHaveBeenCalledTimes(1)
    wrapper.unmount()
  })

  it('keeps the keyboard on the control the user needs next, from the first Enter on', async () => {
    const firstList = deferred()
    const api = workspace()
    fakeApi({ ...api, folders: (client, folder, page) => (folder == null ? firstList.promise : api.folders(client, folder, page)) })
    const { wrapper } = mountPage(FileToDialog, { account: 'acct', file: watched, suggested: birch, recent: [] })
    await settle()
    const focused = () => document.activeElement
    // Enter presses the focused button, as in the window.
    const pressEnter = async () => {
      if (focused().tagName === 'BUTTON') focused().click()
      await settle()
    }
    expect(focused()).toBe(document.body.querySelector('[data-folder-box]'))
    await pressEnter()
    expect(text(document.body.querySelector('[data-chosen-client]'))).toBe('Birch Harbor')
    firstList.resolve({ data: [tax], next_page: null })
    await settle()
    expect(text(focused())).toBe('Tax')
    await pressEnter()
    expect(text(focused())).toBe('2024')
    await pressEnter()
    expect(focused()).toBe(buttonByText('File to 2024'))
    buttonByText('Change').click()
    await settle()
    expect(focused()).toBe(document.body.querySelector('input[aria-label="Find a Client"]'))
    buttonByText('Birch Harbor').click()
    await settle()
    expect(text(focused())).toBe('Tax')
    wrapper.unmount()
  })

  it('shows the folder failure with Retry and leaves out the Job section when Jobs fail', async () => {
    let failFolders = true
    const api = fakeApi(workspace({
      folders: async () => { if (failFolders) throw 'boom'; return { data: [], next_page: null } },
      jobs: async () => { throw 'boom' },
    }))
    const { wrapper } = mountPage(FileToDialog, { account: 'acct', file: watched, suggested: birch, recent: [] })
    await settle()
    expect(document.body.textContent).toContain('Folders could not load.')
    expect(document.body.querySelector('[data-job-list]')).toBeNull()
    failFolders = false
    buttonByText('Retry').click()
    await settle()
    expect(api.folders).toHaveBeenCalledTimes(2)
    expect(document.body.textContent).toContain('No folders inside Files.')
    wrapper.unmount()
  })

  it.each([
    ['a cached list fails to load again', false, (queryClient) => queryClient.invalidateQueries()],
    ['the first load fails', true, async () => {}],
  ])('keeps the keyboard on the folder box when %s: on Retry, then on the first folder', async (_, failAtOnce, failAgain) => {
    const api = workspace()
    let failing = failAtOnce
    fakeApi({ ...api, folders: async (...args) => { if (failing) throw 'boom'; return api.folders(...args) } })
    const { wrapper, queryClient } = mountPage(FileToDialog, { account: 'acct', file: watched, suggested: birch, recent: [] })
    await settle()
    failing = true
    await failAgain(queryClient)
    await settle()
    expect(document.activeElement).toBe(buttonByText('Retry'))
    failing = false
    buttonByText('Retry').click()
    await settle()
    expect(text(document.activeElement)).toBe('Tax')
    wrapper.unmount()
  })

  it.each([
    ['More folders', 'folders', 'Folder'],
    ['More Jobs', 'jobs', 'Job'],
  ])('gives the keyboard the first row that %s brings', async (label, list, name) => {
    const page = (numbers, next) => ({ data: numbers.map((n) => ({ uuid: uuid(n), name: `${name} ${n}`, parent_uuid: null })), next_page: next })
    const lastPage = (n) => (n === 1 ? page([41, 42], 2) : page([43, 44], null))
    fakeApi(workspace({ [list]: async (...args) => lastPage(args.at(-1)) }))
    const { wrapper } = mountPage(FileToDialog, { account: 'acct', file: watched, suggested: birch, recent: [] })
    await settle()
    const more = buttonByText(label)
    more.focus()
    more.click()
    await settle()
    expect(buttonByText(label)).toBeUndefined()
    expect(text(document.activeElement)).toBe(`${name} 43`)
    wrapper.unmount()
  })

  it('gives the chosen Client, folders, Jobs and the filing button their whole names on hover', async () => {
    const long = 'Anderson & Sons Construction Inc'
    const folder = { ...tax, name: `${long} Engagement Letters and Signed Returns` }
    const job = { ...payroll, name: `${long} Quarterly Payroll Filings` }
    fakeApi(workspace({ folders: async () => ({ data: [folder], next_page: null }), jobs: async () => ({ data: [job], next_page: null }) }))
    const { wrapper } = mountPage(FileToDialog, { account: 'acct', file: watched, suggested: { uuid: birch.uuid, name: long }, recent: [] })
    await settle()
    const hover = (selector) => document.body.querySelector(selector).getAttribute('title')
    expect([hover('[data-chosen-client]'), hover('[data-subfolder] [title]'), hover('[data-job-list] [title]')]).toEqual([long, folder.name, job.name])
    document.body.querySelector('[data-subfolder]').click()
    await settle()
    expect(hover('[type="submit"] [title]')).toBe(`File to ${folder.name}`)
    wrapper.unmount()
  })

  it('draws the focus ring of every row of its lists inside the row, where the scrolling box does not cut it', async () => {
    onTestFinished(addPageRules())
    fakeApi(workspace())
    const { wrapper } = mountPage(FileToDialog, { account: 'acct', file: watched, suggested: birch, recent: [] })
    await settle()
    buttonByText('Return 2024').click()
    await settle()
    const rows = [...document.body.querySelectorAll('[data-folder-box] button, [data-job-list] button, [data-item-list] button')]
    const offsets = rows.map((row) => {
      row.focus()
      return getComputedStyle(row).outlineOffset
    })
    expect(rows.map(text)).toEqual(['Tax', 'No Job', `Return 2024${formatDate('2025-04-15T00:00:00')}`, 'Payroll', 'W-2', '1099Replaces its PDF', 'Only file it'])
    expect(offsets).toEqual(rows.map(() => '-2px'))
    wrapper.unmount()
  })

  it('takes the suggestion only when a file arrives', async () => {
    fakeApi(workspace())
    const { wrapper } = mountPage(FileToDialog, { account: 'acct', file: watched, suggested: null, recent: [] })
    await settle()
    await wrapper.setProps({ suggested: birch })
    await settle()
    expect(document.body.querySelector('[data-chosen-client]')).toBeNull()
    await wrapper.setProps({ file: null })
    await wrapper.setProps({ file: { ...watched, id: 'w2' } })
    await settle()
    expect(text(document.body.querySelector('[data-chosen-client]'))).toBe('Birch Harbor')
    wrapper.unmount()
  })
})
