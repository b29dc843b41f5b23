import { afterEach, describe, expect, it, onTestFinished, vi } from 'vitest'
import ClientPicker from '../src/components/ClientPicker.vue'
import { installFakeDesktop } from './support/fakeDesktop.js'
import { addPageRules } from './support/pageStyle.js'
import { buttonByText, fakeApi, mountPage, settle } from './support/page.js'

const client = (n) => ({ uuid: `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`, name: `Client ${n}` })
const recent = (n) => ({ client_uuid: client(n).uuid, client_name: `Recent ${n}` })
const headings = () => [...document.body.querySelectorAll('h3')].map((el) => el.textContent.trim())
const rowNames = (section) => [...document.body.querySelectorAll(`[data-section="${section}"] li span.truncate`)].map((el) => el.textContent.trim())
const alertText = () => document.body.querySelector('[role="alert"]')?.textContent.replace(/\s+/g, ' ').trim()

afterEach(() => { vi.useRealTimers(); vi.restoreAllMocks(); document.body.innerHTML = '' })

async function type(text) {
  const input = document.body.querySelector('input[aria-label="Find a Client"]')
  input.value = text
  input.dispatchEvent(new Event('input'))
}

describe('ClientPicker', () => {
  it('sends one search per pause with the trimmed words and shows Recent again for blanks', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    const api = fakeApi({ clients: async () => ({ data: [client(1)], next_page: null }) })
    const { wrapper } = mountPage(ClientPicker, { account: 'acct', recent: [recent(9)] })
    await settle()
    expect(api.clients).toHaveBeenCalledTimes(1)
    expect(api.clients).toHaveBeenLastCalledWith('', 1)
    await type('birch')
    vi.advanceTimersByTime(200)
    await type('birch harbor ')
    vi.advanceTimersByTime(249)
    await settle()
    expect(api.clients).toHaveBeenCalledTimes(1)
    vi.advanceTimersByTime(1)
    await settle()
    expect(api.clients).toHaveBeenCalledTimes(2)
    expect(api.clients).toHaveBeenLastCalledWith('birch harbor', 1)
    expect(headings()).toEqual([])
    await type('   ')
    vi.advanceTimersByTime(250)
    await settle()
    expect(headings()).toEqual(['Recent', 'All Clients'])
    wrapper.unmount()
  })

  it('passes a 200-character query through unchanged', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    const api = fakeApi({ clients: async () => ({ data: [], next_page: null }) })
    const { wrapper } = mountPage(ClientPicker, { account: 'acct', recent: [] })
    await settle()
    const long = 'b'.repeat(200)
    await type(long)
    vi.advanceTimersByTime(250)
    await settle()
    expect(api.clients).toHaveBeenLastCalledWith(long, 1)
    expect(document.body.textContent).toContain('No Clients found.')
    wrapper.unmount()
  })

  it('shows five recent Clients, all loaded pages, and pages by next_page', async () => {
    const api = fakeApi({
      clients: async (_q, page) => (page === 1 ? { data: [client(1), client(2)], next_page: 2 } : { data: [client(3)] }),
    })
    const { wrapper, inner } = mountPage(ClientPicker, { account: 'acct', recent: [1, 2, 3, 4, 5, 6, 7, 8].map(recent), selected: client(2).uuid })
    await settle()
    expect(rowNames('recent')).toEqual(['Recent 1', 'Recent 2', 'Recent 3', 'Recent 4', 'Recent 5'])
    expect(headings()).toEqual(['Recent', 'All Clients'])
    expect(document.body.querySelectorAll('[aria-current="true"]').length).toBe(2)
    buttonByText('More Clients').click()
    await settle()
    expect(api.clients).toHaveBeenLastCalledWith('', 2)
    expect(rowNames('all')).toEqual(['Client 1', 'Client 2', 'Client 3'])
    expect(buttonByText('More Clients')).toBeUndefined()
    document.body.querySelectorAll('[data-section="all"] button')[2].click()
    expect(inner.emitted('select')[0]).toEqual([{ uuid: client(3).uuid, name: 'Client 3' }])
    wrapper.unmount()
  })

  it('gives every Client row its whole name on hover, for names a narrow sidebar cuts alike', async () => {
    const names = ['Anderson & Sons Construction LLC', 'Anderson & Sons Construction Inc']
    fakeApi({ clients: async () => ({ data: names.map((name, n) => ({ ...client(n + 1), name })), next_page: null }) })
    const { wrapper } = mountPage(ClientPicker, { account: 'acct', recent: [{ client_uuid: client(1).uuid, client_name: names[0] }] })
    await settle()
    const hovers = [...document.body.querySelectorAll('[data-section] li button')].map((row) => row.querySelector('[title]')?.title)
    expect(hovers).toEqual([names[0], ...names])
    wrapper.unmount()
  })

  it('draws a row\'s focus ring inside the row, where the filing dialog\'s scrolling picker does not cut it', async () => {
    onTestFinished(addPageRules())
    fakeApi({ clients: async () => ({ data: [client(1)], next_page: null }) })
    const { wrapper } = mountPage(ClientPicker, { account: 'acct', recent: [] })
    await settle()
    const row = document.body.querySelector('[data-section] li button')
    row.focus()
    expect(getComputedStyle(row).outlineOffset).toBe('-2px')
    wrapper.unmount()
  })

  it('has no heading without recent Clients and tells an empty workspace apart', async () => {
    fakeApi({ clients: async () => ({ data: [], next_page: null }) })
    const { wrapper } = mountPage(ClientPicker, { account: 'acct', recent: [] })
    await settle()
    expect(headings()).toEqual([])
    expect(document.body.textContent).toContain('No Clients you can access yet.')
    wrapper.unmount()
  })

  it('offers sign-in when the list needs it and reloads on the next change after signing in', async () => {
    const desktop = installFakeDesktop()
    let failing = true
    const api = fakeApi({
      clients: async () => { if (failing) throw 'Sign in again to continue'; return { data: [client(1)], next_page: null } },
      signIn: async () => null,
    })
    const { wrapper } = mountPage(ClientPicker, { account: 'acct', origin: 'https://ws.example', recent: [] })
    await settle()
    expect(alertText()).toBe('Sign in again to load Clients. Sign in')
    buttonByText('Sign in').click()
    await settle()
    expect(api.signIn).toHaveBeenCalledWith('https://ws.example')
    failing = false
    expect(desktop.listening('desktop:changed')).toBe(1)
    desktop.emit('desktop:changed')
    await settle()
    expect(rowNames('all')).toEqual(['Client 1'])
    wrapper.unmount()
    expect(desktop.listening('desktop:changed')).toBe(0)
  })

  it('shows the workspace status with Retry, and no Sign in button inside the filing dialog', async () => {
    let answer = () => { throw 'The server could not accept this request (502)' }
    const api = fakeApi({ clients: async () => answer() })
    const { wrapper } = mountPage(ClientPicker, { account: 'acct', recent: [] })
    await settle()
    expect(alertText()).toBe('Clients could not load (error 502). Retry')
    answer = () => { throw 'Sign in again to continue' }
    buttonByText('Retry').click()
    await settle()
    expect(api.clients).toHaveBeenCalledTimes(2)
    expect(alertText()).toBe('Sign in again to load Clients.')
    wrapper.unmount()
  })
})
