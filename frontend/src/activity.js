// What the activity line and its popover list, from the Snapshot's queue and
// editing sessions.

function entry(id, fileName, destination) {
  return { id, file_name: fileName, destination }
}

export function activityGroups(queue, edits) {
  const attention = []
  const uploading = []
  const open = []
  // A new version's upload is represented by its editing session instead.
  for (const item of queue) {
    if (item.version_of != null || item.destination == null) continue
    if (item.state === 'failed') attention.push(entry(item.id, item.file_name, item.destination))
    else if (item.state === 'queued' || item.state === 'uploading') uploading.push(entry(item.id, item.file_name, item.destination))
  }
  for (const edit of edits) {
    const row = entry(edit.id, edit.file_name, edit.copy_to)
    if (edit.state === 'conflict' || edit.state === 'failed') attention.push(row)
    else open.push(row)
  }
  return { attention, uploading, open }
}

export function countPhrase(n, one, many) {
  return `${n} ${n === 1 ? one : many}`
}

export function activitySummary({ attention, uploading, open }) {
  if (attention.length) return countPhrase(attention.length, 'file needs attention', 'files need attention')
  if (uploading.length) return `Uploading ${countPhrase(uploading.length, 'file', 'files')}`
  if (open.length) return `${countPhrase(open.length, 'file', 'files')} open on this computer`
  return ''
}
