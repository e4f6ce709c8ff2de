'use strict';
// Why an answer may be empty: for each capability, whether it can answer on
// this machine now and, if not, why, as a stable code a program can switch on
// and a sentence a person can read. The methods' own answers keep their
// shapes ([] and null stay what they were); this says what they cannot.
//
//   const { getAvailability } = require('quorvel-presence/availability');
//   const { windows } = await getAvailability();
//   if (!windows.available) console.log(windows.code, windows.reason);
const fs = require('node:fs');
const presence = require('./index');
const pastebay = require('./pastebay');
const { binaryPath, missingLibraryOf } = require('./native');
const { currentPlatform } = require('./platform');

const CAPABILITIES = ['audioActivity', 'runningApps', 'windows', 'trees', 'pasteboard', 'screenLock'];

const available = () => ({ available: true, code: null, reason: null });
const unavailable = (code, reason) => ({ available: false, code, reason });

const libraryMissing = (library) =>
  unavailable('library-missing', `${library} is not installed, so this build answers as on a machine without a desktop`);

// What the X server's absence means on Linux, where the applications and
// windows come from it.
function displayProblem(env) {
  if (!env.DISPLAY) {
    return env.WAYLAND_DISPLAY
      ? unavailable('no-display', 'only a Wayland compositor runs here, with no X server (XWayland) to list applications and windows')
      : unavailable('no-display', 'no display: DISPLAY is not set, so no X server is there to ask');
  }
  return unavailable('display-unreachable', `the X server of DISPLAY=${env.DISPLAY} does not answer`);
}

// A Pastebay call's documented errors, as a capability's state.
function pasteboardState(displayState) {
  try {
    pastebay.formats();
    return available();
  } catch (error) {
    if (error.message === 'Pastebay is not available on this platform yet') {
      const library = missingLibraryOf('Pastebay');
      return library ? libraryMissing(library) : unavailable('not-this-platform', 'this build has no pasteboard for this platform');
    }
    if (error.message === 'no clipboard service this process can reach') {
      return displayState.available ? unavailable('no-clipboard-service', error.message) : displayState;
    }
    throw error;
  }
}

function screenLockState() {
  try {
    return fs.existsSync(binaryPath('duskgate')) ? available() : unavailable('not-this-platform', 'duskgate is not built for this platform');
  } catch (error) {
    return unavailable('not-this-platform', error.message.split('\n')[0]);
  }
}

// Whether an X server answers: Pastebay's connection to it tells.
function xServerAnswers() {
  try {
    pastebay.formats();
    return true;
  } catch (error) {
    return error.message !== 'no clipboard service this process can reach';
  }
}

async function linuxAvailability(env) {
  const library = missingLibraryOf('quorvel-presence');
  const audio = presence.isSupported()
    ? available()
    : unavailable('no-audio-server', 'no audio server answers: PulseAudio, or PipeWire with pipewire-pulse, in this session');
  const display = xServerAnswers() ? available() : displayProblem(env);
  const accessibility = presence.getPermissionStatus('accessibility');
  const trees =
    accessibility === 'denied'
      ? unavailable('no-accessibility-bus', 'the accessibility bus (AT-SPI) cannot be reached in this session')
      : accessibility === 'not-determined'
        ? unavailable('accessibility-off', 'the session\'s accessibility switch is off: requestPermission("accessibility") switches it on')
        : available();
  // Applications and windows come from the X server, and from the
  // accessibility bus for those it does not list (native Wayland ones).
  const listing = display.available || trees.available ? available() : display;
  const states = { audioActivity: audio, runningApps: listing, windows: listing, trees };
  if (library) for (const name of Object.keys(states)) states[name] = libraryMissing(library);
  return { ...states, pasteboard: pasteboardState(display), screenLock: screenLockState() };
}

async function macAvailability() {
  const audio = presence.isSupported()
    ? available()
    : unavailable('no-process-list', 'this macOS has no audio process list (macOS 14.2 and later have one)');
  const trusted = presence.getPermissionStatus('accessibility') === 'granted';
  const access = trusted
    ? available()
    : unavailable('not-trusted', 'this process is not trusted for accessibility: the user allows it in System Settings, Privacy & Security, Accessibility');
  return {
    audioActivity: audio,
    runningApps: available(),
    windows: access,
    trees: access,
    pasteboard: pasteboardState(available()),
    screenLock: screenLockState(),
  };
}

// Resolves with { audioActivity, runningApps, windows, trees, pasteboard,
// screenLock }, each { available, code, reason } (code and reason null when
// available). Asks the same services the methods ask, each within its own
// bounds, on the JavaScript thread except the window list's check.
async function getAvailability({ env = process.env } = {}) {
  let platform;
  try {
    platform = currentPlatform();
    presence.isSupported(); // loads the binary: a platform without one is said here
  } catch (error) {
    const state = unavailable('not-this-platform', String(error.message).split('\n')[0]);
    return Object.fromEntries(CAPABILITIES.map((name) => [name, state]));
  }
  return platform === 'linux' ? linuxAvailability(env) : macAvailability();
}

module.exports = { getAvailability, CAPABILITIES };
