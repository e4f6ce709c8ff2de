'use strict';
// Watches the JavaScript thread while something runs: a 10 ms interval that
// counts its ticks and the longest gap between two of them.
function watchEventLoop() {
  let ticks = 0;
  let last = performance.now();
  let longestGap = 0;
  const timer = setInterval(() => {
    const now = performance.now();
    longestGap = Math.max(longestGap, now - last);
    last = now;
    ticks += 1;
  }, 10);
  return {
    stop() {
      clearInterval(timer);
      return { ticks, longestGap };
    },
  };
}

module.exports = { watchEventLoop };
