'use strict';
// An example meeting detector: how an application might decide "the user is
// in a meeting" from what quorvel-presence reports. Reusable as it stands,
// and meant to be read.
//
// The rule: a process that captures the microphone, and shows a window whose
// title looks like a meeting, means a meeting. Audio output alone (music, a
// video) is not a meeting; a microphone alone is not proof either (dictation,
// a voice memo), so the window titles decide. Browsers and most meeting
// applications capture in a helper process that has no windows of its own,
// so the windows looked at are those of the application the capturing
// process belongs to (getOwningApps).
//
//   const presence = require('quorvel-presence');
//   const { MeetingDetector } = require('quorvel-presence/meeting-detector');
//   const detector = new MeetingDetector(presence);
//   detector.on('change', (decision) => console.log(decision.inMeeting, decision.reason));
//   detector.start();      // false: no live audio activity on this system
//   ...
//   detector.stop();
//
// Where things run: the activity stream calls back on the JavaScript thread
// with the whole list of processes that use audio, once per change; window
// titles are read on a worker thread (getWindows returns a promise). Window
// titles change without any audio change, so while a microphone is in use the
// detector also reads them every `pollIntervalMs`.
const { EventEmitter } = require('node:events');

const DEFAULT_TITLE_PATTERNS = [/\bmeeting\b/i, /\bcall\b/i, /\bhuddle\b/i, /\bwebinar\b/i, /\bstand-?up\b/i];

function label(activity) {
  return activity.processName ? `${activity.processName} (${activity.processId})` : `process ${activity.processId}`;
}

// The decision for one moment, from the activity list, the windows of the
// applications that capture the microphone (null: titles cannot be read,
// which happens without accessibility access) and `owners`, the application
// each capturing process belongs to (getOwningApps' answer as a Map from
// process id; a process without an entry counts for itself). Pure, so it can
// be tested and reused on recorded data.
function decide(activity, windows, { titlePatterns = DEFAULT_TITLE_PATTERNS, ignoreProcessNames = [], owners = new Map() } = {}) {
  const capturing = activity.filter((a) => a.inputActive && !ignoreProcessNames.includes(a.processName));
  if (capturing.length === 0) {
    const playing = activity.filter((a) => a.outputActive);
    const reason = playing.length > 0 ? `only audio output (${playing.map(label).join(', ')})` : 'no audio activity';
    return { inMeeting: false, reason };
  }
  // The application, and the helper when the capturing process is not the application itself.
  const roles = capturing.map((process) => {
    const app = owners.get(process.processId);
    return app && app.processId !== process.processId ? { app, helper: process } : { app: process };
  });
  const describe = ({ app, helper }) => (helper ? `${label(app)} through ${label(helper)}` : label(app));
  const who = roles.map(describe).join(', ');
  if (windows === null) {
    return { inMeeting: false, reason: `${who} captures the microphone, but window titles cannot be read` };
  }
  for (const role of roles) {
    const { app, helper } = role;
    const window = windows.find((w) => w.processId === app.processId && titlePatterns.some((p) => p.test(w.title)));
    if (window) {
      return {
        inMeeting: true,
        processId: app.processId,
        processName: app.processName,
        ...(helper ? { helperProcessId: helper.processId, helperProcessName: helper.processName } : {}),
        windowTitle: window.title,
        ...(window.url ? { url: window.url } : {}),
        reason: `${describe(role)} captures the microphone and shows "${window.title}"`,
      };
    }
  }
  return { inMeeting: false, reason: `${who} captures the microphone, but shows no meeting window` };
}

function sameDecision(a, b) {
  return (
    a.inMeeting === b.inMeeting &&
    a.processId === b.processId &&
    a.helperProcessId === b.helperProcessId &&
    a.windowTitle === b.windowTitle
  );
}

// Events: 'activity' (each list the stream reports), 'change' (a new
// decision), 'error' (an evaluation that failed). Holds the module's one
// activity stream while started: a second detector on the same module would
// take the stream over.
class MeetingDetector extends EventEmitter {
  #presence;
  #options;
  #activity = [];
  #decision = { inMeeting: false, reason: 'not evaluated yet' };
  #decided = false;
  #queue = Promise.resolve();
  #poll = null;
  #running = false;

  constructor(presence, { titlePatterns = DEFAULT_TITLE_PATTERNS, ignoreProcessNames = [], pollIntervalMs = 2000 } = {}) {
    super();
    this.#presence = presence;
    this.#options = { titlePatterns, ignoreProcessNames, pollIntervalMs };
  }

  get decision() {
    return this.#decision;
  }

  get activity() {
    return this.#activity;
  }

  // Starts the activity stream; false when this system has no live activity.
  start() {
    this.stop();
    this.#running = this.#presence.start((activity) => {
      this.#activity = activity;
      this.emit('activity', activity);
      this.evaluate().catch((error) => this.emit('error', error));
    });
    return this.#running;
  }

  stop() {
    if (this.#running) this.#presence.stop();
    this.#running = false;
    this.#stopPolling();
  }

  // Reads the windows of the capturing processes and decides again. Calls
  // are served one after another, so decisions arrive in order.
  evaluate() {
    const run = this.#queue.then(() => this.#evaluateNow());
    this.#queue = run.catch(() => {});
    return run;
  }

  async #evaluateNow() {
    const activity = this.#activity;
    const capturing = activity.filter((a) => a.inputActive).map((a) => a.processId);
    // Each capturing process counts for the application it belongs to.
    const owners = new Map();
    if (capturing.length > 0 && this.#presence.getOwningApps) {
      this.#presence.getOwningApps(capturing).forEach((app, i) => app && owners.set(capturing[i], app));
    }
    const ids = [...new Set(capturing.map((id) => owners.get(id)?.processId ?? id))];
    const windows = ids.length > 0 ? await this.#presence.getWindows(ids) : [];
    const decision = decide(activity, windows, { ...this.#options, owners });
    if (this.#running && capturing.length > 0) this.#startPolling();
    else this.#stopPolling();
    const changed = !this.#decided || !sameDecision(decision, this.#decision);
    this.#decision = decision;
    this.#decided = true;
    if (changed) this.emit('change', decision);
    return decision;
  }

  #startPolling() {
    if (this.#poll) return;
    this.#poll = setInterval(() => this.evaluate().catch((error) => this.emit('error', error)), this.#options.pollIntervalMs);
    this.#poll.unref();
  }

  #stopPolling() {
    if (this.#poll) clearInterval(this.#poll);
    this.#poll = null;
  }
}

module.exports = { MeetingDetector, decide, DEFAULT_TITLE_PATTERNS };
