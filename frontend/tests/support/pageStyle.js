import { readFileSync } from 'node:fs'
import { dirname, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'

const sheet = readFileSync(resolve(dirname(fileURLToPath(import.meta.url)), '../../src/style.css'), 'utf8')

// The page's own rules, those of its style sheet's layers, in the simulated
// document: it reads neither layers nor the generated utilities, but applies
// plain rules, enough for what the page's own rules decide alone, such as
// the focus ring of a list row. Gives a function that takes them out again.
export function addPageRules() {
  const rules = []
  for (const layer of sheet.matchAll(/@layer \w+ \{/g)) {
    let depth = 1
    let end = layer.index + layer[0].length
    while (depth) {
      if (sheet[end] === '{') depth += 1
      if (sheet[end] === '}') depth -= 1
      end += 1
    }
    rules.push(sheet.slice(layer.index + layer[0].length, end - 1))
  }
  const style = document.createElement('style')
  style.textContent = rules.join('\n')
  document.head.append(style)
  return () => style.remove()
}
