import { destinationFor } from './desktop.js'

// Words left out of a file name before a Client is suggested for it.
export const SUGGESTION_STOP_WORDS = [
  'amended', 'and', 'client', 'copy', 'draft', 'efile', 'engagement', 'estimate', 'estimates', 'extension',
  'federal', 'file', 'filing', 'final', 'for', 'form', 'invoice', 'irs', 'letter', 'of', 'organiser',
  'organizer', 'pdf', 'print', 'return', 'returns', 'scan', 'sch', 'schedule', 'signed', 'state', 'tax',
  'the', 'ty', 'voucher', 'vouchers', 'worksheet', 'worksheets',
]
const MAX_FILE_WORDS = 4

// Names are compared in their composed form: a name that reached the user
// through another system often writes "ü" as "u" and a combining mark, which
// looks the same. Marks stay inside their word, since many scripts write
// vowels as marks that have no composed form.
export function nameWords(name) {
  return name
    .normalize('NFC')
    .replace(/([a-z])([A-Z])/g, '$1 $2')
    .toLowerCase()
    .split(/[^\p{L}\p{M}]+/u)
    .filter((word) => [...word].length >= 2)
}

export function fileWords(fileName) {
  const dot = fileName.lastIndexOf('.')
  const stem = dot > 0 ? fileName.slice(0, dot) : fileName
  const unique = [...new Set(nameWords(stem))]
  return unique.filter((word) => !SUGGESTION_STOP_WORDS.includes(word)).slice(0, MAX_FILE_WORDS)
}

// The first Client sharing the most whole words with the file; none without a shared word.
export function bestClientMatch(words, clients) {
  let best = null
  let bestScore = 0
  for (const client of clients) {
    const own = new Set(nameWords(client.name))
    const score = words.filter((word) => own.has(word)).length
    if (score > bestScore) {
      best = client
      bestScore = score
    }
  }
  return best ? { uuid: best.uuid, name: best.name } : null
}

// `search(query)` answers the first page of the Client list for a query.
export async function suggestClient(fileName, search) {
  const words = fileWords(fileName)
  if (!words.length) return null
  const first = bestClientMatch(words, (await search(words.join(' ')))?.data ?? [])
  if (first || words.length === 1) return first
  const longest = words.reduce((kept, word) => ([...word].length > [...kept].length ? word : kept))
  return bestClientMatch(words, (await search(longest))?.data ?? [])
}

// Every item of every request of a Job, labelled for the user.
export function requestItemChoices(job) {
  const requests = job?.requests ?? []
  const single = requests.length === 1
  return requests.flatMap((request) =>
    (request.items ?? []).map((item) => ({ item, label: single ? item.name : `${request.name}: ${item.name}` })),
  )
}

export function requestItemsHeading(job) {
  return job.requests.length === 1 ? `Use in ${job.requests[0].name}` : 'Use in a client request'
}

export function filingDestination(client, folder, job, item) {
  const destination = destinationFor(client, folder)
  if (job) {
    destination.task_uuid = job.uuid
    destination.task_name = job.name
    if (item) {
      destination.request_item_uuid = item.uuid
      destination.request_item_name = item.name
    }
  }
  return destination
}

// The characters a reader sees: a letter with its accents written apart
// ("u" and U+0308) or an emoji made of several code points is one, and a cut
// or a line break never falls inside it.
const graphemeSegmenter = new Intl.Segmenter(undefined, { granularity: 'grapheme' })
function graphemes(text) {
  return Array.from(graphemeSegmenter.segment(text), ({ segment }) => segment)
}

// A waiting PDF's name shows whole up to this many characters, on as many
// lines as a narrow column needs: names waiting together differ anywhere (a
// year, a letter, their end). A longer one may be cut, but only in its
// middle: its last dozen characters or so, the extension with them, always
// show, as names of one batch often differ only there (…_Q1.pdf, …_Q4.pdf);
// the kept end takes in the rest of a word that those characters begin
// inside. Gives the part that may give way and the part kept, or null for a
// name shown whole.
const NAME_SHOWN_WHOLE = 40
const NAME_END_KEPT = 12
const NAME_END_WORD_REACH = 6
const BETWEEN_WORDS = /[\s_.-]/u
export function nameCut(name) {
  const characters = graphemes(name)
  if (characters.length <= NAME_SHOWN_WHOLE) return null
  const last = characters.length - NAME_END_KEPT
  const beginsWord = (at) => BETWEEN_WORDS.test(characters[at - 1]) || BETWEEN_WORDS.test(characters[at])
  let at = last
  while (at > last - NAME_END_WORD_REACH && !beginsWord(at)) at -= 1
  const cut = beginsWord(at) ? at : last
  return { start: characters.slice(0, cut).join(''), end: characters.slice(cut).join('') }
}

// A name in the pieces between which it may wrap before it wraps anywhere:
// after the underscores and hyphens that join its words, and before a dot,
// so that an extension stays whole. A mark written on one of them stays with it.
export function nameParts(name) {
  const parts = ['']
  for (const character of graphemes(name)) {
    const base = character[0]
    if (base === '.' && parts.at(-1)) parts.push('')
    parts[parts.length - 1] += character
    if (base === '_' || base === '-') parts.push('')
  }
  return parts.filter(Boolean)
}

// The folder names in "PDFs saved to {} show here.": the last non-empty
// component of each watched path, whichever separator it uses.
export function watchedFolderNames(folders) {
  return folders.map((folder) => folder.path.split(/[/\\]/).filter(Boolean).pop() ?? folder.path).join(', ')
}
