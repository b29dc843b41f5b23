import { afterEach, describe, expect, it, vi } from 'vitest'
import ActivityStatus from '../src/components/ActivityStatus.vue'
import { mountPage, settle } from './support/page.js'

const top = { client_uuid: 'c1', client_name: 'Birch', folder_uuid: null, folder_name: 'Files', destination: 'root' }
const tax = { client_uuid: 'c1', client_name: 'Birch', folder_uuid: 'f1', folder_name: 'Tax', destination: 'folder' }
const upload = (id, state, destination = top) => ({ id, file_name: `${id}.pdf`, state, version_of: null, destination })
const text = (el) => el.textContent.replace(/\s+/g, ' ').trim()
const line = () => document.body.querySelector('[data-activity-line]')

afterEach(() => { vi.restoreAllMocks(); document.body.innerHTML = '' })

describe('ActivityStatus', () => {
  it('lists the sections in the popover and sends the chosen entry destination', async () => {
    const queue = [upload('failed', 'failed', tax), upload('one', 'queued'), upload('two', 'uploading')]
    const { wrapper, inner } = mountPage(ActivityStatus, { queue, edits: [] })
    await settle()
    expect(text(line())).toBe('1 file needs attention')
    expect(line().className).toContain('text-danger')
    expect(line().querySelector('svg').getAttribute('data-icon')).toBe('alert')
    line().click()
    await settle()
    const sections = [...document.body.querySelectorAll('[data-section]')]
    expect(sections.map((section) => [section.dataset.section, section.querySelectorAll('button').length])).toEqual([['Needs attention', 1], ['Uploading', 2]])
    expect(text(sections[0].querySelector('button'))).toBe('failed.pdfBirch / Tax')
    sections[0].querySelector('button').click()
    await settle()
    expect(inner.emitted('go')).toEqual([[tax]])
    expect(document.body.querySelector('[data-section]')).toBeNull()
    wrapper.unmount()
  })

  it('shows nothing when no list has entries and closes its popover when the last entry goes', async () => {
    const { wrapper } = mountPage(ActivityStatus, { queue: [upload('one', 'uploading')], edits: [] })
    await settle()
    expect(line().className).toContain('text-muted')
    line().click()
    await settle()
    await wrapper.setProps({ queue: [upload('one', 'cancelling'), upload('x', 'failed', null)] })
    await settle()
    expect(line()).toBeNull()
    expect(document.body.querySelector('[data-section]')).toBeNull()
    wrapper.unmount()
  })
})
