import { afterEach, describe, expect, it, vi } from 'vitest'
import DesktopSettings from '../src/components/DesktopSettings.vue'
import { buttonByText, deferred, fakeApi, mountPage, settle } from './support/page.js'

const settings = (extra = {}) => ({ autostart: false, watched_folders: [{ path: '/home/a/Scans' }], recent_clients: [], ...extra })
const alerts = () => [...document.body.querySelectorAll('[role="alert"]')].map((el) => el.textContent.trim())

afterEach(() => { vi.restoreAllMocks(); document.body.innerHTML = '' })

describe('DesktopSettings', () => {
  it('shows the switch on and disabled while saving, then the stored value and the fixed error on failure', async () => {
    const request = deferred()
    const api = fakeApi({ setAutostart: () => request.promise, watchSuggestions: async () => [] })
    const { wrapper } = mountPage(DesktopSettings, { open: true, settings: settings(), version: '1.2.0', update: null })
    await settle()
    const toggle = document.body.querySelector('#autostart')
    expect(toggle.getAttribute('aria-checked')).toBe('false')
    toggle.click()
    await settle()
    expect(api.setAutostart).toHaveBeenCalledWith(true)
    expect(toggle.getAttribute('aria-checked')).toBe('true')
    expect(toggle.disabled).toBe(true)
    request.reject('Could not write the autostart entry')
    await settle()
    expect(toggle.getAttribute('aria-checked')).toBe('false')
    expect(toggle.disabled).toBe(false)
    expect(alerts()).toEqual(['This setting could not be saved. Try again.'])
    wrapper.unmount()
  })

  it('watches and unwatches folders, showing the core error unchanged and sharing one request', async () => {
    const request = deferred()
    const api = fakeApi({
      watchSuggestions: async () => [{ path: '/home/a/Documents', label: 'Documents' }],
      unwatchFolder: () => request.promise,
      watchFolder: async () => null,
    })
    const { wrapper } = mountPage(DesktopSettings, { open: true, settings: settings(), version: '1.2.0', update: null })
    await settle()
    expect(document.body.querySelectorAll('[data-suggestion]').length).toBe(1)
    buttonByText('Stop watching').click()
    await settle()
    expect(api.unwatchFolder).toHaveBeenCalledWith('/home/a/Scans')
    for (const label of ['Choose folder', 'Watch', 'Stop watching']) expect(buttonByText(label).disabled).toBe(true)
    request.reject('This folder is not watched')
    await settle()
    expect(alerts()).toEqual(['This folder is not watched'])
    buttonByText('Watch').click()
    await settle()
    expect(api.watchFolder).toHaveBeenCalledWith('/home/a/Documents')
    buttonByText('Choose folder').click()
    await settle()
    expect(api.watchFolder).toHaveBeenLastCalledWith(null)
    expect(alerts()).toEqual([])
    wrapper.unmount()
  })

  it('fetches suggestions only while open, again on reopening and when the watched list changes', async () => {
    const api = fakeApi({ watchSuggestions: async () => [{ path: '/home/a/Desktop', label: 'Desktop' }] })
    const { wrapper } = mountPage(DesktopSettings, { open: false, settings: settings(), version: '1', update: null })
    await settle()
    expect(api.watchSuggestions).not.toHaveBeenCalled()
    await wrapper.setProps({ open: true })
    await settle()
    expect(api.watchSuggestions).toHaveBeenCalledTimes(1)
    await wrapper.setProps({ settings: settings({ watched_folders: [{ path: '/home/a/Scans' }, { path: '/home/a/Desktop' }] }) })
    await settle()
    expect(api.watchSuggestions).toHaveBeenCalledTimes(2)
    await wrapper.setProps({ open: false })
    await settle()
    await wrapper.setProps({ open: true })
    await settle()
    expect(api.watchSuggestions).toHaveBeenCalledTimes(3)
    wrapper.unmount()
  })

  it('shows no suggestion rows and no error when suggestions fail', async () => {
    fakeApi({ watchSuggestions: async () => { throw 'no home folder' } })
    const { wrapper } = mountPage(DesktopSettings, { open: true, settings: settings(), version: '1', update: null })
    await settle()
    expect(document.body.querySelectorAll('[data-suggestion]').length).toBe(0)
    expect(alerts()).toEqual([])
    wrapper.unmount()
  })

  it('walks the version line through a check and shows the check error before the install error', async () => {
    const check = deferred()
    fakeApi({ watchSuggestions: async () => [], checkUpdate: () => check.promise, installUpdate: async () => { throw 'Install failed' } })
    const { wrapper } = mountPage(DesktopSettings, { open: true, settings: settings(), version: '1.2.0', update: null })
    await settle()
    const line = () => document.body.querySelector('[data-version-line]').textContent
    expect(line()).toBe('Version 1.2.0')
    buttonByText('Check for updates').click()
    await settle()
    expect(line()).toBe('Checking for updates')
    expect(buttonByText('Check for updates').disabled).toBe(true)
    check.resolve(null)
    await settle()
    expect(line()).toBe('Version 1.2.0 is up to date')
    await wrapper.setProps({ update: '1.3.0' })
    expect(line()).toBe('Version 1.3.0 is ready')
    buttonByText('Restart to update').click()
    await settle()
    expect(alerts()).toEqual(['Install failed'])
    wrapper.unmount()
  })

  it.each([
    ['Sign out failed. Check your connection and retry', 'Sign out failed. Connect to the internet and retry.'],
    ['Sign out failed. Unlock the keyring that holds your sign-in, then retry', 'Sign out failed. Unlock the keyring that holds your sign-in, then retry'],
    ['The secure credential store is unavailable', 'The secure credential store is unavailable'],
  ])('answers the sign-out refusal %j with %j', async (refusal, shown) => {
    fakeApi({ watchSuggestions: async () => [], signOut: async () => { throw refusal } })
    const { wrapper } = mountPage(DesktopSettings, { open: true, settings: settings(), version: '1', update: null })
    await settle()
    buttonByText('Sign out').click()
    await settle()
    expect(alerts()).toEqual([shown])
    wrapper.unmount()
  })

  it('closes after signing out, and shows the fixed text when sign-out fails', async () => {
    let fail = true
    fakeApi({ watchSuggestions: async () => [], signOut: async () => { if (fail) throw 'The connection failed' } })
    const { wrapper, inner } = mountPage(DesktopSettings, { open: true, settings: settings(), version: '1', update: null })
    await settle()
    buttonByText('Sign out').click()
    await settle()
    expect(alerts()).toEqual(['Sign out failed. Connect to the internet and retry.'])
    expect(inner.emitted('close')).toBeUndefined()
    fail = false
    buttonByText('Sign out').click()
    await settle()
    expect(inner.emitted('close')).toHaveLength(1)
    wrapper.unmount()
  })
})
