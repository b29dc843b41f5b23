import { afterEach, describe, expect, it, vi } from 'vitest'
import ToFileList from '../src/components/ToFileList.vue'
import { buttonByText, deferred, fakeApi, mountPage, settle } from './support/page.js'

const birch = { uuid: '00000000-0000-4000-8000-000000000001', name: 'Birch Harbor' }
const watched = (id, name) => ({ id, file_name: name, file_size: 2048, detected_at: 1700000000 })
const text = (el) => el.textContent.replace(/\s+/g, ' ').trim()
const suggestedCells = () => [...document.body.querySelectorAll('[data-suggested]')].map(text)

afterEach(() => { vi.useRealTimers(); vi.restoreAllMocks(); document.body.innerHTML = '' })

describe('ToFileList', () => {
  it('suggests a Client once per file name, whole on hover, and searches nothing for names without words', async () => {
    const api = fakeApi({ clients: async () => ({ data: [birch], next_page: null }) })
    const files = [watched('a', 'BirchHarbor_2024_Tax_Return.pdf'), watched('b', 'BirchHarbor_2024_Tax_Return.pdf'), watched('c', 'K1 Schedule.pdf')]
    const { wrapper } = mountPage(ToFileList, { account: 'acct', files, folders: [{ path: '/home/a/Scans' }], recent: [] })
    await settle()
    expect(api.clients.mock.calls).toEqual([['birch harbor', 1]])
    expect(suggestedCells()).toEqual(['Birch Harbor', 'Birch Harbor', ''])
    expect([...document.body.querySelectorAll('[data-suggested]')].map((el) => el.getAttribute('title'))).toEqual(['Birch Harbor', 'Birch Harbor', null])
    wrapper.unmount()
  })

  it('runs at most four Client searches at a time and suggests for every file in the end', async () => {
    const words = ['Alder', 'Birch', 'Cedar', 'Dogwood', 'Elm', 'Fir', 'Ginkgo', 'Hazel', 'Juniper', 'Larch']
    const waiting = []
    let running = 0
    let most = 0
    const api = fakeApi({
      clients: (query) => {
        running += 1
        most = Math.max(most, running)
        const answer = deferred()
        waiting.push({ query, answer })
        return answer.promise.finally(() => { running -= 1 })
      },
    })
    const files = words.map((word, n) => watched(`w${n}`, `${word}_2024.pdf`))
    const { wrapper } = mountPage(ToFileList, { account: 'acct', files, folders: [], recent: [] })
    await settle()
    while (waiting.length) {
      expect(running).toBeLessThanOrEqual(4)
      const { query, answer } = waiting.shift()
      answer.resolve({ data: [{ uuid: query, name: `${query} LLC` }], next_page: null })
      await settle()
    }
    expect(most).toBe(4)
    expect(api.clients).toHaveBeenCalledTimes(words.length)
    expect(suggestedCells()).toEqual(words.map((word) => `${word.toLowerCase()} LLC`))
    wrapper.unmount()
  })

  it('drops the searches still waiting when the view closes', async () => {
    const waiting = []
    const api = fakeApi({
      clients: (query) => {
        const answer = deferred()
        waiting.push({ query, answer })
        return answer.promise
      },
    })
    const files = ['Alder', 'Birch', 'Cedar', 'Dogwood', 'Elm', 'Fir'].map((word, n) => watched(`w${n}`, `${word}.pdf`))
    const { wrapper } = mountPage(ToFileList, { account: 'acct', files, folders: [], recent: [] })
    await settle()
    expect(api.clients).toHaveBeenCalledTimes(4)
    wrapper.unmount()
    for (const { query, answer } of waiting) answer.resolve({ data: [{ uuid: query, name: query }], next_page: null })
    await settle()
    expect(api.clients).toHaveBeenCalledTimes(4)
  })

  it('opens the filing dialog on the Client search and gives focus back to the row once it closes', async () => {
    fakeApi({ clients: async () => ({ data: [], next_page: null }) })
    const { wrapper } = mountPage(ToFileList, { account: 'acct', files: [watched('a', 'Oak.pdf'), watched('b', 'Elm.pdf')], folders: [], recent: [] })
    await settle()
    const row = document.body.querySelectorAll('[data-row="to-file"]')[1]
    row.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: 5, clientY: 5 }))
    await settle()
    buttonByText('File', document.body.querySelector('[role="menu"]')).click()
    await settle()
    expect(document.body.querySelector('[role="dialog"]').textContent).toContain('File Elm.pdf')
    expect(document.activeElement).toBe(document.body.querySelector('[role="dialog"] input[aria-label="Find a Client"]'))
    document.body.querySelector('[role="dialog"] [aria-label="Close"]').click()
    await settle()
    expect(document.body.querySelector('[role="dialog"]')).toBeNull()
    expect(document.activeElement).toBe(document.body.querySelector('[aria-label="File Elm.pdf"]'))
    wrapper.unmount()
  })

  it('draws each name as one text, whole on hover, and lets a name past 40 characters give way only before its end', async () => {
    fakeApi({ clients: async () => ({ data: [], next_page: null }) })
    const quarter = 'Quarterly_Report_Abbott_Family_Trust_2024_Q1.pdf'
    const names = ['Ann_Co_2024_Tax_Return.pdf', '株式会社サンプル御中見積書最終版.pdf', `${'W'.repeat(36)}.PDF`, `${'W'.repeat(37)}.PDF`, quarter]
    const { wrapper } = mountPage(ToFileList, { account: 'acct', files: names.map((name, n) => watched(`w${n}`, name)), folders: [], recent: [] })
    await settle()
    const buttons = names.map((name) => buttonByText(name))
    expect(buttons.map((button) => button.title)).toEqual(names)
    // One element holds the whole text, with only the empty line breaks
    // offered between its pieces, so that no block boundary splits it for
    // reading; of a long name, an inline box inside it holds the part that
    // the engine's line clamp may cut, and the end stays out of it.
    const inner = buttons.map((button) => [...button.querySelectorAll('*')].filter((el) => el.tagName !== 'WBR'))
    expect(inner.map((elements) => elements.map((el) => el.textContent))).toEqual([
      ...names.slice(0, 3).map((name) => [name]), [names[3], 'W'.repeat(29)], [quarter, 'Quarterly_Report_Abbott_Family_Trust'],
    ])
    expect(inner.map((elements) => elements.map((el) => el.classList.contains('line-clamp-2')))).toEqual([[false], [false], [false], [false, true], [false, true]])
    wrapper.unmount()
  })

  it('shows the core text when Open or Dismiss fails and clears it when the next one starts', async () => {
    let failDismiss = true
    const api = fakeApi({
      clients: async () => ({ data: [], next_page: null }),
      openWatched: async () => { throw 'The PDF is gone' },
      dismissWatched: async () => { if (failDismiss) throw 'Could not dismiss'; return null },
    })
    const { wrapper } = mountPage(ToFileList, { account: 'acct', files: [watched('a', 'Oak.pdf')], folders: [], recent: [] })
    await settle()
    buttonByText('Oak.pdf').click()
    await settle()
    expect(api.openWatched).toHaveBeenCalledWith('a')
    expect(text(document.body.querySelector('[role="alert"]'))).toBe('The PDF is gone')
    document.body.querySelector('[aria-label="Dismiss Oak.pdf"]').click()
    await settle()
    expect(text(document.body.querySelector('[role="alert"]'))).toBe('Could not dismiss')
    failDismiss = false
    document.body.querySelector('[aria-label="Dismiss Oak.pdf"]').click()
    await settle()
    expect(document.body.querySelector('[role="alert"]')).toBeNull()
    wrapper.unmount()
  })

  it('files through the dialog with the suggestion and confirms for 8 seconds', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    const api = fakeApi({
      clients: async () => ({ data: [birch], next_page: null }),
      folders: async () => ({ data: [], next_page: null }),
      jobs: async () => ({ data: [{ uuid: 'j1', name: 'Return 2024', requests: [] }], next_page: null }),
      fileWatched: async () => null,
    })
    const file = watched('a', 'BirchHarbor_2024.pdf')
    const { wrapper } = mountPage(ToFileList, { account: 'acct', files: [file], folders: [], recent: [] })
    await settle()
    document.body.querySelector('[aria-label="File BirchHarbor_2024.pdf"]').click()
    await settle()
    expect(text(document.body.querySelector('[data-chosen-client]'))).toBe('Birch Harbor')
    buttonByText('Return 2024').click()
    await settle()
    buttonByText('File to Files').click()
    await settle()
    expect(api.fileWatched).toHaveBeenCalledWith('a', expect.objectContaining({ client_uuid: birch.uuid, task_name: 'Return 2024' }))
    expect(document.body.querySelector('[data-chosen-client]')).toBeNull()
    expect(text(document.body.querySelector('[role="status"]'))).toBe('BirchHarbor_2024.pdf is uploading to Birch Harbor / Files, on Return 2024.')
    await vi.advanceTimersByTimeAsync(8000)
    expect(document.body.querySelector('[role="status"]')).toBeNull()
    wrapper.unmount()
  })

  it('names a long PDF in its filing dialog\'s heading and in the confirmation by cuts that show, whole on hover', async () => {
    fakeApi({
      clients: async () => ({ data: [birch], next_page: null }),
      folders: async () => ({ data: [], next_page: null }),
      jobs: async () => ({ data: [], next_page: null }),
      fileWatched: async () => null,
    })
    const name = 'Birch_Harbor_Group_Holdings_2024_Form_1065_Partnership_Return_Signed.pdf'
    const { wrapper } = mountPage(ToFileList, { account: 'acct', files: [watched('a', name)], folders: [], recent: [] })
    await settle()
    document.body.querySelector('[data-file-button]').click()
    await settle()
    // The heading's one line gives way in its middle, before the close
    // button, and keeps the name's end.
    const dialog = document.body.querySelector('[role="dialog"]')
    const heading = document.getElementById(dialog.getAttribute('aria-labelledby'))
    expect([heading.title, heading.getAttribute('aria-label'), heading.textContent.trim()]).toEqual(Array(3).fill(`File ${name}`))
    expect(heading.nextElementSibling.getAttribute('aria-label')).toBe('Close')
    const [start, end] = heading.querySelector('[data-heading]').children
    expect([start.textContent, end.textContent]).toEqual([`File ${name.slice(0, -'Return_Signed.pdf'.length)}`, 'Return_Signed.pdf'])
    expect([heading, start, end].map((el) => ['min-w-0', 'truncate', 'text-ellipsis', 'shrink-0'].filter((c) => el.classList.contains(c))))
      .toEqual([['min-w-0', 'truncate'], ['text-ellipsis'], ['shrink-0']])
    buttonByText('File to Files').click()
    await settle()
    // The confirmation wraps its names inside the line, the PDF's as its row does.
    const shown = document.body.querySelector('[role="status"] [data-name]')
    expect(shown.title).toBe(name)
    expect(shown.querySelector('.line-clamp-2')).not.toBeNull()
    expect([...shown.parentElement.classList]).toEqual(expect.arrayContaining(['min-w-0', 'wrap-anywhere']))
    expect(text(shown.parentElement)).toBe(`${name} is uploading to Birch Harbor / Files.`)
    wrapper.unmount()
  })

  it.each([
    [[], ['No watched folders', 'Save PDFs from ProSeries or any program into a watched folder to file them here.', 'Watch a folder']],
    [[{ path: '/Users/a/Documents/Corvanta Print/' }, { path: 'C:\\Scans' }], ['Nothing to file', 'PDFs saved to Corvanta Print, Scans show here.']],
  ])('shows the empty state for watched folders %o', async (folders, expected) => {
    const { wrapper, inner } = mountPage(ToFileList, { account: 'acct', files: [], folders, recent: [] })
    await settle()
    const lines = [...document.body.querySelector('.empty').children].filter((el) => el.tagName !== 'svg').map(text)
    expect(lines).toEqual(expected)
    buttonByText('Watch a folder')?.click()
    expect(inner.emitted('settings')?.length ?? 0).toBe(folders.length ? 0 : 1)
    wrapper.unmount()
  })
})
