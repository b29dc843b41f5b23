import { describe, expect, it } from 'vitest'
import { editMenuActions, editStatus, fileMenuEditActions, holdsOnlyCopy, isLocallyEditable, lockBadge, progressWidth, queueStatus, uploadProgress } from '../src/fileRows.js'

describe('file row descriptions', () => {
  it.each([
    ['queued', 'Queued', 'pending'],
    ['uploading', 'Uploading', 'pending'],
    ['failed', 'Upload failed', 'error'],
    ['cancelling', 'Cancelling', 'pending'],
  ])('queue state %s shows %s', (state, label, tone) => {
    expect(queueStatus(state)).toEqual({ label, tone })
  })

  it.each([
    ['conflict', 'Not saved', 'error'],
    ['failed', 'Save failed', 'error'],
    ['saving', 'Saving', 'pending'],
    ['opening', 'Open', 'pending'],
    ['editing', 'Open', 'pending'],
  ])('editing state %s shows %s', (state, label, tone) => {
    expect(editStatus(state)).toEqual({ label, tone })
  })

  it('names the lock reasons', () => {
    expect(lockBadge('approval')).toEqual({ label: 'Approval', reason: 'Part of an approval, so it opens in Corvanta' })
    expect(lockBadge('signature')).toEqual({ label: 'Signature', reason: 'Part of a signature request, so it opens in Corvanta' })
    expect(lockBadge(null)).toBeNull()
  })

  it.each([
    ['Budget.XLSX', null, true],
    ['scan.pdf', null, true],
    ['Budget.xlsx', 'approval', false],
    ['.pdf', null, false],
    ['notes', null, false],
    ['report.', null, false],
    ['archive.zip', null, false],
  ])('%s locked %s editable: %s', (name, locked, editable) => {
    expect(isLocallyEditable({ name, locked })).toBe(editable)
  })

  it.each([
    [{ state: 'uploading', parts: [1, 2, 3], part_checksums: Array(8).fill('x') }, 0.375, 37.5],
    [{ state: 'uploading', parts: [], part_checksums: [] }, 0.5, 50],
    [{ state: 'uploading', parts: [1], part_checksums: Array(50).fill('x') }, 0.02, 6],
    [{ state: 'queued', parts: [], part_checksums: [] }, null, null],
    [{ state: 'failed', parts: [1], part_checksums: ['a', 'b'] }, null, null],
  ])('progress of %o', (item, progress, width) => {
    expect(uploadProgress(item)).toBe(progress)
    if (width != null) expect(progressWidth(progress)).toBe(width)
  })

  it.each([
    ['Budget.xlsx', '/Users/me/Documents/Budget.xlsx', null, false],
    ['Budget (my changes).xlsx', '/Users/me/.corvanta/edits/e1/Budget.xlsx', null, true],
    ['Budget.xlsx', '/Users/me/.corvanta/edits/e1/Budget 2.xlsx', { file_uuid: 'f1' }, false],
  ])('%s from %s (version of %o) holds the only copy: %s', (file_name, source, version_of, only) => {
    expect(holdsOnlyCopy({ file_name, source, version_of })).toBe(only)
  })
})

const labels = (actions) => actions.map((action) => `${action.label}→${action.operation}(${action.id})`)
const session = (state, extra = {}) => ({ id: 'e1', state, closing: false, pending_item: null, ...extra })

describe('editing actions', () => {
  it.each([
    ['conflict', {}, ['Show in Files→showEdit(e1)', 'Save my changes as a copy→saveEditCopy(e1)'],
      ['Save my changes as a copy→saveEditCopy(e1)', 'Discard my changes→discardEdit(e1)', 'Show in Files→showEdit(e1)']],
    ['failed', { pending_item: 'q9' }, ['Show in Files→showEdit(e1)', 'Retry saving→retry(q9)', 'Save my changes as a copy→saveEditCopy(e1)'],
      ['Retry saving→retry(q9)', 'Save my changes as a copy→saveEditCopy(e1)', 'Discard my changes→discardEdit(e1)', 'Show in Files→showEdit(e1)']],
    ['failed', {}, ['Show in Files→showEdit(e1)', 'Stop editing→finishEditing(e1)', 'Save my changes as a copy→saveEditCopy(e1)'],
      ['Stop editing→finishEditing(e1)', 'Save my changes as a copy→saveEditCopy(e1)', 'Discard my changes→discardEdit(e1)', 'Show in Files→showEdit(e1)']],
    ['failed', { closing: true }, ['Show in Files→showEdit(e1)', 'Save my changes as a copy→saveEditCopy(e1)'],
      ['Save my changes as a copy→saveEditCopy(e1)', 'Discard my changes→discardEdit(e1)', 'Show in Files→showEdit(e1)']],
    ['editing', {}, ['Show in Files→showEdit(e1)', 'Stop editing→finishEditing(e1)'],
      ['Show in Files→showEdit(e1)', 'Stop editing→finishEditing(e1)']],
    ['editing', { closing: true }, ['Show in Files→showEdit(e1)'], ['Show in Files→showEdit(e1)']],
    ['saving', {}, ['Show in Files→showEdit(e1)', 'Stop editing→finishEditing(e1)'],
      ['Show in Files→showEdit(e1)', 'Stop editing→finishEditing(e1)']],
  ])('%s %o', (state, extra, fileMenu, pillMenu) => {
    expect(labels(fileMenuEditActions(session(state, extra), false))).toEqual(fileMenu)
    expect(labels(editMenuActions(session(state, extra), false))).toEqual(pillMenu)
  })

  it('uses the macOS wording only on a Mac', () => {
    expect(fileMenuEditActions(session('editing'), true)[0].label).toBe('Show in Finder')
  })
})
