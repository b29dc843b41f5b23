import { afterEach, describe, expect, it } from 'vitest'
import { defineComponent, h, ref } from 'vue'
import { mount } from '@vue/test-utils'
import ToggleSwitch from '../src/components/ToggleSwitch.vue'

afterEach(() => { document.body.innerHTML = '' })

describe('ToggleSwitch', () => {
  it('keeps its own toggled value without a listener and shows only the owner value with one', async () => {
    const alone = mount(ToggleSwitch, { props: { modelValue: false }, attachTo: document.body })
    await alone.find('button').trigger('click')
    expect(alone.find('button').attributes('aria-checked')).toBe('true')
    alone.unmount()

    const owner = defineComponent({
      setup() {
        const value = ref(false)
        const changes = []
        return { value, changes }
      },
      render() {
        return h(ToggleSwitch, { modelValue: this.value, 'onUpdate:modelValue': (v) => this.changes.push(v) })
      },
    })
    const owned = mount(owner, { attachTo: document.body })
    await owned.find('button').trigger('click')
    expect(owned.vm.changes).toEqual([true])
    expect(owned.find('button').attributes('aria-checked')).toBe('false')
    owned.unmount()
  })

  it('ignores clicks while disabled', async () => {
    const wrapper = mount(ToggleSwitch, { props: { modelValue: false, disabled: true }, attachTo: document.body })
    await wrapper.find('button').trigger('click')
    expect(wrapper.emitted('update:modelValue')).toBeUndefined()
    wrapper.unmount()
  })
})
