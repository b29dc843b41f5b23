import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { defineComponent, h } from 'vue'
import { TooltipProvider } from 'reka-ui'
import AppIcon from '../src/components/AppIcon.vue'
import HoverTip from '../src/components/HoverTip.vue'
import { settle } from './support/page.js'

const ICONS = ['users', 'upload', 'inbox', 'settings', 'search', 'plus', 'folder', 'folder-plus', 'folder-open', 'file',
  'file-text', 'file-sheet', 'image', 'external', 'chevron-right', 'arrow-left', 'x', 'retry', 'check', 'alert']

describe('AppIcon', () => {
  it('is a 16 px square by default and scales its 24-unit drawing', () => {
    const small = mount(AppIcon, { props: { name: 'x' } }).find('svg')
    expect([small.attributes('width'), small.attributes('height'), small.attributes('viewBox')]).toEqual(['16', '16', '0 0 24 24'])
    expect(small.attributes('stroke-width')).toBe('1.75')
    expect(small.attributes('aria-hidden')).toBe('true')
    expect(mount(AppIcon, { props: { name: 'x', size: 28 } }).find('svg').attributes('width')).toBe('28')
  })

  it.each(ICONS)('draws %s', (name) => {
    expect(mount(AppIcon, { props: { name } }).findAll('svg > *').length).toBeGreaterThan(0)
  })

  it('reads circles and rounded squares from their texts', () => {
    const image = mount(AppIcon, { props: { name: 'image' } })
    expect(image.find('rect').attributes()).toMatchObject({ x: '3', y: '3', width: '18', height: '18', rx: '2' })
    expect(image.find('circle').attributes()).toMatchObject({ cx: '9', cy: '9', r: '2' })
  })
})

describe('HoverTip', () => {
  it('opens at once when its element gets focus, without wrapping the element', async () => {
    const Host = defineComponent({
      render: () => h(TooltipProvider, { delayDuration: 400 }, () => h(HoverTip, { text: 'New folder' }, () => h('button', { id: 'target' }, 'x'))),
    })
    const wrapper = mount(Host, { attachTo: document.body })
    const button = document.getElementById('target')
    // The element itself is the trigger: the tooltip adds no element around it.
    expect(button.parentElement.hasAttribute('data-v-app')).toBe(true)
    button.dispatchEvent(new FocusEvent('focus'))
    await settle()
    expect([...document.body.querySelectorAll('[role="tooltip"]')].map((el) => el.textContent.trim())).toEqual(['New folder'])
    wrapper.unmount()
  })
})
