import { describe, expect, it, vi } from 'vitest'
import { bestClientMatch, fileWords, filingDestination, nameCut, nameParts, requestItemChoices, requestItemsHeading, suggestClient, watchedFolderNames } from '../src/filing.js'

describe('fileWords', () => {
  it.each([
    ['BirchHarbor_2024_Tax_Return.pdf', ['birch', 'harbor']],
    ['1040_Cedar-LLC_TY2023.pdf', ['cedar', 'llc']],
    ['K1 Schedule.pdf', []],
    ['.pdf', []],
    ['Oak oak OAK.pdf', ['oak']],
    ['alpha beta gamma delta epsilon.pdf', ['alpha', 'beta', 'gamma', 'delta']],
    ['Müller Ærø.pdf', ['müller', 'ærø']],
    ['no-extension', ['no']],
  ])('%s gives %o', (name, words) => {
    expect(fileWords(name)).toEqual(words)
  })
})

describe('nameParts', () => {
  it.each([
    ['Ann_Co_2024_Tax_Return.pdf', ['Ann_', 'Co_', '2024_', 'Tax_', 'Return', '.pdf']],
    ['Smith-Jones 2024.v2.PDF', ['Smith-', 'Jones 2024', '.v2', '.PDF']],
    ['.pdf', ['.pdf']],
    ['a__b', ['a_', '_', 'b']],
    ['株式会社サンプル.pdf', ['株式会社サンプル', '.pdf']],
    ['a_\u0301b', ['a_\u0301', 'b']],
  ])('%s wraps between %o', (name, parts) => {
    expect(nameParts(name)).toEqual(parts)
  })
})

describe('nameCut', () => {
  // The kept end: the last twelve characters, from the start of the word
  // they begin inside when it starts at most six characters earlier.
  it.each([
    ['Quarterly_Report_Abbott_Family_Trust_2024_Q1.pdf', '_2024_Q1.pdf'],
    ['Ann_Co_2024_Engagement_Letter_Signed_Final_Version_2.pdf', 'Version_2.pdf'],
    ['Birch_Harbor_Group_Holdings_2024_Form_1065_Partnership_Return_Signed.pdf', 'Return_Signed.pdf'],
    ['Smith and Jones Family Partnership 2024 Federal Return.pdf', 'Federal Return.pdf'],
    [`${'W'.repeat(37)}.PDF`, 'WWWWWWWW.PDF'],
    ['𝒜'.repeat(41), '𝒜'.repeat(12)],
    // Characters as read: an accent written apart and an emoji of several
    // code points are one each, never cut apart.
    ['Steuerunterlagen_Jahresabschluss_Steuerberaterbu\u0308roMeier.pdf', 'u\u0308roMeier.pdf'],
    [`Family_Photos_Summer_2024_Beach_Day_Album_${'👨‍👩‍👧'.repeat(4)}.pdf`, `Album_${'👨‍👩‍👧'.repeat(4)}.pdf`],
  ])('%s keeps %s', (name, end) => {
    expect(nameCut(name)).toEqual({ start: name.slice(0, name.length - end.length), end })
  })

  it.each(['Ann_Co_2024_Tax_Return.pdf', `${'W'.repeat(36)}.PDF`, '𝒜'.repeat(40), `${'A'.repeat(20)}${'e\u0301'.repeat(20)}`])('shows %s whole', (name) => {
    expect(nameCut(name)).toBeNull()
  })
})

describe('bestClientMatch', () => {
  it('takes the first Client with the highest score, whole words only', () => {
    const clients = [{ uuid: 'a', name: 'Harbor Birch' }, { uuid: 'b', name: 'Birch Harbor Group' }, { uuid: 'c', name: 'Birchwood' }]
    expect(bestClientMatch(['birch', 'harbor'], clients)).toEqual({ uuid: 'a', name: 'Harbor Birch' })
    expect(bestClientMatch(['birch'], [{ uuid: 'c', name: 'Birchwood' }])).toBeNull()
  })
})

describe('suggestClient', () => {
  it('searches with the words, then with the longest word on no match, scoring against all words', async () => {
    const search = vi.fn(async (query) => (query === 'oak cedar pine' ? { data: [{ uuid: 'x', name: 'Maple' }] } : { data: [{ uuid: 'y', name: 'Pine Cedar Trust' }] }))
    expect(await suggestClient('oak cedar pine.pdf', search)).toEqual({ uuid: 'y', name: 'Pine Cedar Trust' })
    expect(search.mock.calls).toEqual([['oak cedar pine'], ['cedar']])
  })

  it('makes no second search for one word and none at all without words', async () => {
    const search = vi.fn(async () => ({ data: [{ uuid: 'x', name: 'Maple' }] }))
    expect(await suggestClient('Cedar.pdf', search)).toBeNull()
    expect(search).toHaveBeenCalledTimes(1)
    expect(await suggestClient('K1 Schedule.pdf', search)).toBeNull()
    expect(search).toHaveBeenCalledTimes(1)
  })
})

describe('names whose letters carry marks', () => {
  // The same name looks the same whether its accents are composed or written
  // as a letter and a combining mark; a vowel sign of a script without
  // composed forms belongs to its word.
  const muller = (name) => [{ uuid: 'a', name: 'Abbott Family Trust' }, { uuid: 'm', name }]
  it.each([
    ['the file decomposed', 'Mu\u0308ller Family Trust 2025 Receipts.pdf', muller('Müller Family Trust'), 'müller family trust receipts'],
    ['the Client decomposed', 'Müller Family Trust 2025 Receipts.pdf', muller('Mu\u0308ller Family Trust'), 'müller family trust receipts'],
    ['both composed', 'Müller Family Trust 2025 Receipts.pdf', muller('Müller Family Trust'), 'müller family trust receipts'],
    ['both decomposed', 'MU\u0308LLER_Receipts.pdf', muller('Mu\u0308ller Family Trust'), 'müller receipts'],
    ['vowel signs', 'शर्मा Receipts.pdf', [{ uuid: 'a', name: 'शर्मिला Family' }, { uuid: 'm', name: 'शर्मा Family' }], 'शर्मा receipts'],
  ])('%s: the same Client', async (_, fileName, clients, query) => {
    const search = vi.fn(async () => ({ data: clients }))
    expect(await suggestClient(fileName, search)).toEqual({ uuid: 'm', name: clients[1].name })
    expect(search.mock.calls).toEqual([[query]])
  })
})

const client = { uuid: 'c1', name: 'Birch' }
const folder = { uuid: 'f1', name: 'Tax', parent_uuid: null }
const oneRequest = { uuid: 'j1', name: 'Return 2024', due_date: '2025-04-15', requests: [{ name: 'Organizer', items: [{ uuid: 'i1', name: 'W-2', has_document: false }, { uuid: 'i2', name: '1099', has_document: true }] }] }
const twoRequests = { ...oneRequest, requests: [...oneRequest.requests, { name: 'Payroll', items: [{ uuid: 'i3', name: 'W-3' }] }] }

describe('filing choices', () => {
  it('labels request items by the number of requests', () => {
    expect(requestItemsHeading(oneRequest)).toBe('Use in Organizer')
    expect(requestItemChoices(oneRequest).map((c) => c.label)).toEqual(['W-2', '1099'])
    expect(requestItemsHeading(twoRequests)).toBe('Use in a client request')
    expect(requestItemChoices(twoRequests).map((c) => c.label)).toEqual(['Organizer: W-2', 'Organizer: 1099', 'Payroll: W-3'])
  })

  it.each([
    ['top level, no Job', null, null, null,
      { client_uuid: 'c1', client_name: 'Birch', folder_uuid: null, folder_name: 'Files', destination: 'root' }],
    ['folder with a Job', folder, oneRequest, null,
      { client_uuid: 'c1', client_name: 'Birch', folder_uuid: 'f1', folder_name: 'Tax', destination: 'folder', task_uuid: 'j1', task_name: 'Return 2024' }],
    ['Job request item, own name not label', folder, twoRequests, twoRequests.requests[1].items[0],
      { client_uuid: 'c1', client_name: 'Birch', folder_uuid: 'f1', folder_name: 'Tax', destination: 'folder', task_uuid: 'j1', task_name: 'Return 2024', request_item_uuid: 'i3', request_item_name: 'W-3' }],
  ])('%s', (_name, chosenFolder, job, item, expected) => {
    expect(filingDestination(client, chosenFolder, job, item)).toStrictEqual(expected)
  })

  it('names watched folders by their last component', () => {
    expect(watchedFolderNames([{ path: '/Users/a/Documents/Corvanta Print/' }, { path: 'C:\\Scans' }])).toBe('Corvanta Print, Scans')
  })
})
