import { reactive } from 'vue'
import { noteTwoFactor } from './desktop.js'

// One user request of a component: pending while it runs, then its error text
// (empty on success). Requests are never retried.
export function useRequest() {
  const state = reactive({ pending: false, error: '', failed: false, value: undefined })
  async function run(value, call) {
    state.pending = true
    state.value = value
    state.error = ''
    state.failed = false
    try {
      const answer = await call()
      return { ok: true, answer }
    } catch (error) {
      noteTwoFactor(error)
      state.failed = true
      state.error = typeof error === 'string' ? error : String(error?.message ?? error)
      return { ok: false, error }
    } finally {
      state.pending = false
    }
  }
  return { state, run }
}
