import { afterEach, describe, expect, it, vi } from 'vitest'
import { h } from 'vue'
import { mount } from '@vue/test-utils'
import ModalDialog from '../src/components/ModalDialog.vue'
import { settle } from './support/page.js'

afterEach(() => { vi.restoreAllMocks(); document.body.innerHTML = '' })

function mountDialog(size) {
  return mount(ModalDialog, { props: { open: true, title: 'New folder', size }, slots: { default: () => h('p', 'Body') }, attachTo: document.body })
}

describe('ModalDialog', () => {
  it('asks to close from its button and Escape but stays open until the owner closes it', async () => {
    const wrapper = mountDialog('small')
    await settle()
    const panel = document.body.querySelector('[role="dialog"]')
    expect(panel.dataset.size).toBe('small')
    expect(panel.className).toContain('w-[min(92vw,400px)]')
    expect(panel.textContent).toContain('New folder')
    document.body.querySelector('[aria-label="Close"]').click()
    await settle()
    panel.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))
    await settle()
    expect(wrapper.emitted('close')).toHaveLength(2)
    expect(document.body.querySelector('[role="dialog"]')).not.toBeNull()
    await wrapper.setProps({ open: false })
    await settle()
    expect(document.body.querySelector('[role="dialog"]')).toBeNull()
    wrapper.unmount()
  })

  it('is medium by default', async () => {
    const wrapper = mountDialog(undefined)
    await settle()
    expect(document.body.querySelector('[role="dialog"]').className).toContain('w-[min(92vw,540px)]')
    wrapper.unmount()
  })
})

