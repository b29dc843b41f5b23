// Runs at most `max` tasks at a time; the others wait their turn in order.
// A task whose signal was aborted while it waited is skipped.
export function createLimit(max) {
  let running = 0
  const waiting = []

  function next() {
    while (running < max && waiting.length) {
      const { task, signal, resolve, reject } = waiting.shift()
      if (signal?.aborted) {
        reject(signal.reason)
        continue
      }
      running += 1
      Promise.resolve()
        .then(task)
        .then(resolve, reject)
        .finally(() => {
          running -= 1
          next()
        })
    }
  }

  return function run(task, signal) {
    return new Promise((resolve, reject) => {
      waiting.push({ task, signal, resolve, reject })
      next()
    })
  }
}
