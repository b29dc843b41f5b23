// How the file browser describes uploads, editing copies and workspace files.

export const LOCALLY_EDITABLE_EXTENSIONS = [
  'pdf', 'png', 'jpg', 'jpeg', 'tif', 'tiff', 'gif', 'webp', 'bmp',
  'doc', 'docx', 'xls', 'xlsx', 'ppt', 'pptx', 'csv', 'txt',
]

const QUEUE_STATUS = {
  queued: { label: 'Queued', tone: 'pending' },
  uploading: { label: 'Uploading', tone: 'pending' },
  failed: { label: 'Upload failed', tone: 'error' },
  cancelling: { label: 'Cancelling', tone: 'pending' },
}

const EDIT_STATUS = {
  conflict: { label: 'Not saved', tone: 'error' },
  failed: { label: 'Save failed', tone: 'error' },
  saving: { label: 'Saving', tone: 'pending' },
  opening: { label: 'Open', tone: 'pending' },
  editing: { label: 'Open', tone: 'pending' },
}

const LOCK_BADGE = {
  signature: { label: 'Signature', reason: 'Part of a signature request, so it opens in Corvanta' },
  approval: { label: 'Approval', reason: 'Part of an approval, so it opens in Corvanta' },
}

export function queueStatus(state) {
  return QUEUE_STATUS[state] ?? null
}

export function editStatus(state) {
  return EDIT_STATUS[state] ?? null
}

export function lockBadge(locked) {
  return LOCK_BADGE[locked] ?? null
}

export function isLocallyEditable(file) {
  if (file.locked != null) return false
  const dot = file.name.lastIndexOf('.')
  if (dot <= 0) return false
  return LOCALLY_EDITABLE_EXTENSIONS.includes(file.name.slice(dot + 1).toLowerCase())
}

export function uploadProgress(item) {
  if (item.state !== 'uploading') return null
  const total = item.part_checksums?.length ?? 0
  if (total === 0) return 0.5
  return (item.parts?.length ?? 0) / total
}

// The bar never shrinks to nothing, so a started upload always shows a sliver.
export function progressWidth(progress) {
  return Math.max(6, progress * 100)
}

// Linux has no Finder or File Explorer: the file manager is called Files.
export function showActionLabel(mac) {
  return mac ? 'Show in Finder' : 'Show in Files'
}

// The editing actions of a file row's context menu, after the show action.
// Each names the desktop operation and the id it takes.
export function fileMenuEditActions(edit, mac) {
  const actions = [{ label: showActionLabel(mac), operation: 'showEdit', id: edit.id }]
  if (edit.state === 'conflict') actions.push(saveCopyAction(edit))
  else if (edit.state === 'failed') actions.push(...retryOrStop(edit), saveCopyAction(edit))
  else actions.push(...stopAction(edit))
  return actions
}

// The items of the edit pill's menu. "Discard my changes" asks first.
export function editMenuActions(edit, mac) {
  const show = { label: showActionLabel(mac), operation: 'showEdit', id: edit.id }
  const discard = { label: 'Discard my changes', operation: 'discardEdit', id: edit.id, confirm: true }
  if (edit.state === 'conflict') return [saveCopyAction(edit), discard, show]
  if (edit.state === 'failed') return [...retryOrStop(edit), saveCopyAction(edit), discard, show]
  return [show, ...stopAction(edit)]
}

function saveCopyAction(edit) {
  return { label: 'Save my changes as a copy', operation: 'saveEditCopy', id: edit.id }
}

function stopAction(edit) {
  return edit.closing ? [] : [{ label: 'Stop editing', operation: 'finishEditing', id: edit.id }]
}

// A failed session without a version on its way has nothing to retry: it
// offers "Stop editing" instead.
function retryOrStop(edit) {
  return edit.pending_item ? [{ label: 'Retry saving', operation: 'retry', id: edit.pending_item }] : stopAction(edit)
}

// A copy of refused changes goes up under a workspace name of its own, and
// the editing copy it was captured from is removed once it is queued:
// cancelling it loses the changes for good. Every other capture keeps its
// source's name, and a new version of a workspace file still has its
// editing copy.
export function holdsOnlyCopy(item) {
  return item.version_of == null && item.file_name !== item.source.slice(item.source.lastIndexOf('/') + 1)
}
