import { afterEach, describe, expect, it, vi } from 'vitest'
import EditMenu from '../src/components/EditMenu.vue'
import { buttonByText, deferred, fakeApi, mountPage, settle } from './support/page.js'

const session = (state, extra = {}) => ({ id: 'e1', file_uuid: 'f1', file_name: 'Budget.xlsx', state, closing: false, pending_item: null, ...extra })
const menuItems = () => [...document.body.querySelectorAll('[role="menuitem"]')].map((el) => el.textContent.trim())

async function openMenu() {
  const trigger = document.body.querySelector('[aria-label="Actions for Budget.xlsx"]')
  trigger.click()
  await settle()
}

afterEach(() => { vi.restoreAllMocks(); document.body.innerHTML = '' })

describe('EditMenu', () => {
  it('asks before discarding, keeps Discard disabled while it runs and closes on failure with the core text', async () => {
    const discard = deferred()
    const api = fakeApi({ discardEdit: () => discard.promise })
    const { wrapper, inner } = mountPage(EditMenu, { edit: session('conflict') })
    await settle()
    expect(document.body.textContent).toContain('Not saved')
    await openMenu()
    expect(menuItems()).toEqual(['Save my changes as a copy', 'Discard my changes', 'Show in Files'])
    buttonByText('Discard my changes').click()
    await settle()
    expect(api.discardEdit).not.toHaveBeenCalled()
    expect(document.body.textContent).toContain('The copy on this computer is deleted. Corvanta keeps its current version.')
    buttonByText('Discard').click()
    await settle()
    expect(api.discardEdit).toHaveBeenCalledWith('e1')
    expect(buttonByText('Discard').disabled).toBe(true)
    discard.reject('The copy is in use')
    await settle()
    expect(buttonByText('Discard')).toBeUndefined()
    expect(inner.emitted('error')).toEqual([[''], ['The copy is in use']])
    wrapper.unmount()
  })

  it('gives focus back to its pill once the discard confirmation closes', async () => {
    fakeApi({ discardEdit: async () => null })
    const { wrapper } = mountPage(EditMenu, { edit: session('conflict') })
    await settle()
    const pill = document.body.querySelector('[aria-label="Actions for Budget.xlsx"]')
    for (const answer of ['Cancel', 'Discard']) {
      await openMenu()
      buttonByText('Discard my changes').click()
      await settle()
      buttonByText(answer).click()
      await settle()
      expect(buttonByText('Discard')).toBeUndefined()
      expect(document.activeElement).toBe(pill)
    }
    wrapper.unmount()
  })

  it('retries the pending version of a failed save and offers no Stop editing while closing', async () => {
    const api = fakeApi({ retry: async () => null })
    const { wrapper, inner } = mountPage(EditMenu, { edit: session('failed', { pending_item: 'q7' }) })
    await settle()
    expect(document.body.textContent).toContain('Save failed')
    await openMenu()
    buttonByText('Retry saving').click()
    await settle()
    expect(api.retry).toHaveBeenCalledWith('q7')
    expect(inner.emitted('error')).toEqual([['']])
    await wrapper.setProps({ edit: session('editing', { closing: true }) })
    await openMenu()
    expect(menuItems()).toEqual(['Show in Files'])
    wrapper.unmount()
  })
})
