import { describe, expect, it } from 'vitest'
import { createLimit } from '../src/limit.js'
import { deferred, flushPromises } from './support/page.js'

describe('createLimit', () => {
  it('runs tasks in order, never more than its limit, and skips one whose signal was aborted while it waited', async () => {
    const run = createLimit(2)
    const started = []
    const held = [deferred(), deferred(), deferred()]
    const task = (n) => () => { started.push(n); return held[n].promise }
    const aborted = new AbortController()
    const results = Promise.allSettled([run(task(0)), run(task(1)), run(() => started.push('skipped'), aborted.signal), run(task(2))])
    aborted.abort('closed')
    await flushPromises()
    expect(started).toEqual([0, 1])
    held[0].resolve('a')
    await flushPromises()
    expect(started).toEqual([0, 1, 2])
    held[1].reject('refused')
    held[2].resolve('c')
    const settled = await results
    expect(settled.map((r) => r.value ?? r.reason)).toEqual(['a', 'refused', 'closed', 'c'])
  })
})
