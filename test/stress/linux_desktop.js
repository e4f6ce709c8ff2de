'use strict';
// The real Linux desktop that the fuzz and stress runs meet when they run
// for this machine rather than the simulated Mac: a private desktop session
// (started here, unless the run is already inside one), real GTK
// applications whose windows and trees are read, another application's
// copy on the clipboard, and recording and playing processes that come and
// go while streams watch them.
const { spawn } = require('node:child_process');
const { programEnvironment, startSession, stopSession } = require('../js/helpers/desktop_session');
const { startFixture, stopAll, waitFor } = require('../js/helpers/gtk_apps');

// The format another application's copy is offered in.
const OTHER_FORMAT = 'text/x-quorvel-other';

// Programs started here, stopped by close().
const children = new Set();

function startProgram(command, args, stdin = 'ignore') {
  const child = spawn(command, args, { stdio: [stdin, 'ignore', 'ignore'], env: programEnvironment() });
  child.on('error', () => {});
  children.add(child);
  child.on('exit', () => children.delete(child));
  return child;
}

// Starts the private desktop session unless this process is inside one.
// Returns its directory when it was started here (null otherwise).
function enterSession() {
  if (process.env.QUORVEL_DESKTOP_SESSION) return null;
  const env = startSession();
  Object.assign(process.env, env);
  return env.QUORVEL_DESKTOP_SESSION;
}

// Enters the desktop: the session, `applications` GTK windows with a
// document and labels in their trees. Load the modules only after this, so
// they meet the session's servers.
async function openDesktop(random, { applications = 2 } = {}) {
  const startedSession = enterSession();
  const apps = [];
  for (let i = 0; i < applications; i += 1) {
    apps.push(startFixture(['--title', `Meeting ${i}`, '--document', `https://meet.example/${i}`, '--labels', String(5 + random.int(40))]));
  }
  const presence = require('../../lib/index.js');
  const appPids = apps.map((child) => child.pid);
  await waitFor('the applications\' windows', async () => {
    const windows = await presence.getWindows(appPids);
    return appPids.every((pid) => windows.some((window) => window.processId === pid));
  });

  let churn = null;
  const players = [];
  return {
    appPids,

    // Another application copies `text`: xclip owns the clipboard until
    // someone else takes it. Resolves once the clipboard serves it.
    async giveClipboardToAnotherApplication(text) {
      const pastebay = require('../../lib/pastebay.js');
      const xclip = startProgram('xclip', ['-quiet', '-selection', 'clipboard', '-t', OTHER_FORMAT, '-i'], 'pipe');
      xclip.stdin.end(text);
      await waitFor('xclip\'s copy', () => pastebay.read(OTHER_FORMAT).toString() === text);
    },

    // Recording and playing processes start and end every few milliseconds,
    // at most three at a time.
    startAudioChurn() {
      churn = setInterval(() => {
        if (players.length >= 3 || (players.length > 0 && random.chance(0.5))) {
          players.splice(random.int(players.length), 1)[0].kill('SIGKILL');
        } else {
          players.push(random.chance(0.5)
            ? startProgram('parecord', ['--raw', '/dev/null'])
            : startProgram('paplay', ['--raw', '/dev/zero']));
        }
      }, 20);
    },
    stopAudioChurn() {
      clearInterval(churn);
      for (const player of players.splice(0)) player.kill('SIGKILL');
    },

    // A recording process that was not there: the next list differs for sure.
    startRecorder() {
      return startProgram('parecord', ['--raw', '/dev/null']);
    },

    async close() {
      clearInterval(churn);
      for (const child of children) child.kill('SIGKILL');
      await stopAll();
      if (startedSession !== null) stopSession(startedSession);
    },
  };
}

module.exports = { openDesktop, OTHER_FORMAT };
