import { describe, expect, it } from 'vitest'
import { activityGroups, activitySummary } from '../src/activity.js'

const dest = { client_uuid: 'c1', client_name: 'Birch', folder_uuid: null, folder_name: 'Files', destination: 'root' }
const upload = (id, state, extra = {}) => ({ id, file_name: `${id}.pdf`, state, version_of: null, destination: dest, ...extra })
const edit = (id, state) => ({ id, file_name: `${id}.docx`, state, copy_to: dest })
const ids = (groups) => Object.fromEntries(Object.entries(groups).map(([k, v]) => [k, v.map((e) => e.id)]))

describe('activityGroups', () => {
  it.each([
    ['failed upload and two uploading', [upload('f', 'failed'), upload('q', 'queued'), upload('u', 'uploading')], [],
      { attention: ['f'], uploading: ['q', 'u'], open: [] }, '1 file needs attention'],
    ['two uploading', [upload('a', 'queued'), upload('b', 'uploading')], [],
      { attention: [], uploading: ['a', 'b'], open: [] }, 'Uploading 2 files'],
    ['one open editing copy', [], [edit('e', 'editing')],
      { attention: [], uploading: [], open: ['e'] }, '1 file open on this computer'],
    ['nothing listed: no destination, cancelling, failed version, finished', [
      upload('x', 'failed', { destination: null }), upload('c', 'cancelling'),
      upload('v', 'failed', { version_of: 'file-1' }), upload('d', 'completed'), upload('n', 'cancelled')], [],
      { attention: [], uploading: [], open: [] }, ''],
    ['saving is open, conflict and failed need attention after failed uploads', [upload('f', 'failed')],
      [edit('s', 'saving'), edit('k', 'conflict'), edit('o', 'opening'), edit('g', 'failed')],
      { attention: ['f', 'k', 'g'], uploading: [], open: ['s', 'o'] }, '3 files need attention'],
  ])('%s', (_name, queue, edits, expected, summary) => {
    const groups = activityGroups(queue, edits)
    expect(ids(groups)).toEqual(expected)
    expect(activitySummary(groups)).toBe(summary)
  })

  it('takes an editing session destination from copy_to', () => {
    const { open } = activityGroups([], [edit('e', 'editing')])
    expect(open[0]).toEqual({ id: 'e', file_name: 'e.docx', destination: dest })
  })
})
