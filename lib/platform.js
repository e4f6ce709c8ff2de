'use strict';
// Which platform the modules answer for: the real machine they run on, or
// the simulated Mac (macsim). Chosen once per process, at the first load of
// a binary (a module's first call, not its import): QUORVEL_PLATFORM=macsim chooses the simulated Mac, and so does
// loading its scripting API, the machine-description loader or the tool's
// --machine. Once made, a conflicting choice is an error: one process never
// mixes the two.
const { isMainThread, getEnvironmentData, setEnvironmentData } = require('node:worker_threads');

const SIMULATED_MAC = 'macsim';
const ENVIRONMENT_KEY = 'quorvel-presence.platform';

// The real platform's name is the operating system's.
const REAL = process.platform;

// Build subdirectory of each platform's binaries: the real platform's are at
// the top of a build, the simulated Mac's in macsim/ beside them.
const SUBDIRECTORY = { [REAL]: '', [SIMULATED_MAC]: SIMULATED_MAC };

let chosen = null;
let chosenBy = null;

function platformError(message, code) {
  const error = new Error(message);
  error.code = code;
  return error;
}

// The platform the environment names: QUORVEL_PLATFORM, else the one a
// parent thread chose before starting this worker, else none.
function requested() {
  const value = process.env.QUORVEL_PLATFORM;
  if (value !== undefined && value !== '') {
    if (!Object.hasOwn(SUBDIRECTORY, value)) {
      throw platformError(
        `QUORVEL_PLATFORM=${value} is not a platform; use "${SIMULATED_MAC}" for the simulated Mac, ` +
          `"${REAL}" or nothing for this machine`,
        'QUORVEL_PLATFORM_UNKNOWN',
      );
    }
    return { platform: value, by: `QUORVEL_PLATFORM=${value}` };
  }
  const inherited = isMainThread ? undefined : getEnvironmentData(ENVIRONMENT_KEY);
  return inherited === undefined ? null : { platform: inherited, by: 'the thread that started this worker' };
}

// Whether the platform is known already: chosen, or named by the
// environment (QUORVEL_PLATFORM, or the thread that started this worker).
// Throws now if QUORVEL_PLATFORM names no platform; chooses nothing.
function isDecided() {
  const request = requested();
  return chosen !== null || request !== null;
}

function record(platform, by) {
  chosen = platform;
  chosenBy = by;
  // Workers started from now on follow this choice; child processes follow
  // the simulated Mac, since they are part of the same simulation.
  setEnvironmentData(ENVIRONMENT_KEY, platform);
  if (platform === SIMULATED_MAC) process.env.QUORVEL_PLATFORM = SIMULATED_MAC;
}

// The chosen platform, choosing the requested one (or the real machine) now
// if nothing has been chosen yet.
function currentPlatform() {
  if (chosen === null) {
    const request = requested();
    if (request !== null) record(request.platform, request.by);
    else record(REAL, 'the first load of a module');
  }
  return chosen;
}

// Chooses the simulated Mac for this process; `by` names what asked, for
// the error when the real machine was chosen already.
function chooseSimulatedMac(by) {
  if (chosen === null) {
    const request = requested();
    if (request !== null && request.platform !== SIMULATED_MAC) {
      throw platformError(
        `${by} needs the simulated Mac, but ${request.by} chose ${request.platform}`,
        'QUORVEL_PLATFORM_CONFLICT',
      );
    }
    record(SIMULATED_MAC, request?.by ?? by);
  } else if (chosen !== SIMULATED_MAC) {
    throw platformError(
      `${by} needs the simulated Mac, but this process already answers for ${chosen} (chosen by ${chosenBy}); ` +
        `set QUORVEL_PLATFORM=${SIMULATED_MAC}, or load ${by} before any module`,
      'QUORVEL_PLATFORM_CONFLICT',
    );
  }
  return chosen;
}

function platformSubdirectory(platform) {
  return SUBDIRECTORY[platform];
}

module.exports = { SIMULATED_MAC, isDecided, currentPlatform, chooseSimulatedMac, platformSubdirectory };
