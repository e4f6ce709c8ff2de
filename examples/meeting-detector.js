'use strict';
// An example meeting detector: how an application might decide "the user is
// in a meeting" from what quorvel-presence reports. Reusable as it stands,
// and meant to be read.
//
// The rule: a process that captures the microphone, and shows that it is in
// a call, means a meeting. Audio output alone (music, a video) is not a
// meeting; a microphone alone is not proof either (dictation, a voice memo).
// What shows a call, in the order it is looked at (`signal` in a decision):
//   'title'        a window title that names a call (titlePatterns: "Meeting",
//                  "Call", "Calls", a SIP address, Google Meet's "Meet – …",
//                  "… | Jitsi Meet" ...)
//   'url'          a window on a web meeting's address (meetingUrls)
//   'application'  a communication application (callApps: meeting, voice-chat
//                  and SIP clients, by Linux process name or Mac bundle
//                  identifier) capturing the microphone
//   'controls'     where neither tells, the call's own controls in the
//                  capturing application's accessibility tree: a hang-up,
//                  leave, end-call or disconnect button (or an entry's own
//                  rule: Mumble keeps its microphone open whenever it runs,
//                  and only its channel list shows it is connected)
// Browsers and most meeting applications capture in a helper process that
// has no windows of its own, so the windows looked at are those of the
// application the capturing process belongs to (getOwningApps).
//
//   const presence = require('quorvel-presence');
//   const { MeetingDetector, DEFAULT_CALL_APPS } = require('quorvel-presence/meeting-detector');
//   const detector = new MeetingDetector(presence, {
//     callApps: [...DEFAULT_CALL_APPS, { name: 'Our softphone', processNames: ['oursoftphone'] }],
//   });
//   detector.on('change', (decision) => console.log(decision.inMeeting, decision.signal, decision.reason));
//   detector.start();      // false: no live audio activity on this system
//   ...
//   detector.stop();
//
// Where things run: the activity stream calls back on the JavaScript thread
// with the whole list of processes that use audio, once per change; windows
// and trees are read on worker threads (their calls return promises). Window
// titles change without any audio change, so while a microphone is in use the
// detector reads the windows again every `pollIntervalMs`, and a tree at most
// every `treeIntervalMs` for each application whose windows do not decide.
// The stream is the module's one stream, shared through
// quorvel-presence/shared-stream with every other part of the application
// that subscribes there.
const { EventEmitter } = require('node:events');

const DEFAULT_TITLE_PATTERNS = [
  /\bmeeting\b/i,
  /\bcalls?\b/i,
  /\bhuddle\b/i,
  /\bwebinar\b/i,
  /\bstand-?up\b/i,
  /\bsips?:[^\s@]+@\S+/i,
  /^Meet\b/,
  /\bJitsi Meet\b/,
];

// Pages of the usual web meeting services.
const DEFAULT_MEETING_URLS = [
  /^https:\/\/meet\.google\.com\/[a-z]+-[a-z]+-[a-z]+/,
  /^https:\/\/([\w-]+\.)*zoom\.us\/(j|wc|s|my)\//,
  /^https:\/\/teams\.(microsoft|live)\.com\/.*(meetup-join|\/meet\/|\/call)/,
  /^https:\/\/meet\.jit\.si\/[^/?#]+/,
  /^https:\/\/([\w-]+\.)*webex\.com\/(meet|join|wbxmjs|webappng)/,
  /^https:\/\/app\.slack\.com\/huddle\//,
  /^https:\/\/whereby\.com\/[^/?#]+/,
  /^https:\/\/([\w-]+\.)*gotomeeting\.com\/join\//,
  /^https:\/\/app\.gather\.town\//,
];

// Mumble's channel list holds the server's channels only while connected.
const mumbleConnected = (windows) => {
  for (const window of windows) {
    const list = window.nodes.findIndex((node) => node.role === 'AXOutline');
    const channel = list >= 0 && window.nodes.slice(list + 1).find((node) => node.role === 'AXCell');
    if (channel) return { window, control: `channel "${channel.title ?? ''}"` };
  }
  return null;
};

// Communication applications. `processNames` are Linux executables'
// names, `bundleIds` Mac bundle identifiers (their helpers' identifiers
// start with the application's and a dot). Capturing the microphone is a
// call for each, except where `showsCall` is given: that application
// captures outside calls too, and its tree decides.
const DEFAULT_CALL_APPS = [
  { name: 'Zoom', processNames: ['zoom', 'ZoomLauncher'], bundleIds: ['us.zoom.xos'] },
  { name: 'Microsoft Teams', processNames: ['teams', 'teams-for-linux', 'ms-teams'], bundleIds: ['com.microsoft.teams', 'com.microsoft.teams2'] },
  { name: 'Webex', processNames: ['webex', 'CiscoCollabHost'], bundleIds: ['com.cisco.webexmeetingsapp', 'Cisco-Systems.Spark'] },
  { name: 'Slack', processNames: ['slack'], bundleIds: ['com.tinyspeck.slackmacgap'] },
  { name: 'Discord', processNames: ['Discord', 'discord'], bundleIds: ['com.hnc.Discord'] },
  { name: 'Skype', processNames: ['skypeforlinux'], bundleIds: ['com.skype.skype'] },
  { name: 'FaceTime', processNames: [], bundleIds: ['com.apple.FaceTime'] },
  { name: 'Signal', processNames: ['signal-desktop'], bundleIds: ['org.whispersystems.signal-desktop'] },
  { name: 'Telegram', processNames: ['telegram-desktop', 'Telegram'], bundleIds: ['ru.keepcoder.Telegram', 'org.telegram.desktop'] },
  { name: 'Element', processNames: ['element-desktop'], bundleIds: ['im.riot.app'] },
  { name: 'Jami', processNames: ['jami', 'jami-qt', 'jami-gnome', 'jamid'], bundleIds: ['com.savoirfairelinux.jami'] },
  { name: 'baresip', processNames: ['baresip'], bundleIds: [] },
  { name: 'Linphone', processNames: ['linphone'], bundleIds: ['org.linphone.phone', 'com.belledonne-communications.linphone'] },
  { name: 'Twinkle', processNames: ['twinkle'], bundleIds: [] },
  { name: 'GNOME Calls', processNames: ['gnome-calls'], bundleIds: [] },
  { name: 'Zoiper', processNames: ['zoiper', 'Zoiper5'], bundleIds: ['com.securax.zoiper5'] },
  { name: 'Mumble', processNames: ['mumble'], bundleIds: ['info.mumble.Mumble', 'net.sourceforge.mumble.Mumble'], showsCall: mumbleConnected },
];

// The controls a user presses to end a call in progress.
const CALL_CONTROL = /^(hang ?up|end( the)? (call|meeting)|leave( the)?( call| meeting)?|disconnect|bye)$/i;

const defaultShowsCall = (windows) => {
  for (const window of windows) {
    const node = window.nodes.find((n) => n.role === 'AXButton' && CALL_CONTROL.test((n.title ?? '').trim()));
    if (node) return { window, control: `"${node.title.trim()}"` };
  }
  return null;
};

// The tree a capturing application is read with: every window, deep enough
// for a call's controls, well within the module's caps.
const TREE_OPTIONS = Object.freeze({ expandWindowTitlePrefixes: [''], maxDepth: 16, maxNodes: 2000 });

function label(activity) {
  return activity.processName ? `${activity.processName} (${activity.processId})` : `process ${activity.processId}`;
}

function knownApp(callApps, ...processes) {
  const names = processes.map((process) => process.processName).filter(Boolean);
  return callApps.find((app) =>
    names.some((name) => app.processNames?.includes(name) || app.bundleIds?.some((id) => name === id || name.startsWith(`${id}.`))),
  );
}

// The applications behind the capturing processes: each with the helper
// that captures for it, when it is not the application itself.
function capturingRoles(activity, { ignoreProcessNames = [], owners = new Map() } = {}) {
  return activity
    .filter((a) => a.inputActive && !ignoreProcessNames.includes(a.processName))
    .map((process) => {
      const app = owners.get(process.processId);
      return app && app.processId !== process.processId ? { app, helper: process } : { app: process };
    });
}

// The decision for one moment, from the activity list, the windows of the
// applications that capture the microphone (null: titles cannot be read,
// which happens without accessibility access), `owners`, the application
// each capturing process belongs to (getOwningApps' answer as a Map from
// process id; a process without an entry counts for itself), and `trees`,
// the accessibility trees read of capturing applications (a Map from process
// id); `windowsUnavailable`, why titles cannot be read when `windows` is
// null (quorvel-presence/availability's reason). Pure, so it can be tested
// and reused on recorded data.
function decide(activity, windows, {
  titlePatterns = DEFAULT_TITLE_PATTERNS,
  meetingUrls = DEFAULT_MEETING_URLS,
  callApps = DEFAULT_CALL_APPS,
  ignoreProcessNames = [],
  owners = new Map(),
  trees = new Map(),
  windowsUnavailable = null,
} = {}) {
  const roles = capturingRoles(activity, { ignoreProcessNames, owners });
  if (roles.length === 0) {
    const playing = activity.filter((a) => a.outputActive);
    const reason = playing.length > 0 ? `only audio output (${playing.map(label).join(', ')})` : 'no audio activity';
    return { inMeeting: false, reason };
  }
  const describe = ({ app, helper }) => (helper ? `${label(app)} through ${label(helper)}` : label(app));
  const who = roles.map(describe).join(', ');
  const inMeeting = ({ app, helper }, signal, window, why) => ({
    inMeeting: true,
    signal,
    processId: app.processId,
    processName: app.processName,
    ...(helper ? { helperProcessId: helper.processId, helperProcessName: helper.processName } : {}),
    ...(window ? { windowTitle: window.title } : {}),
    ...(window?.url ? { url: window.url } : {}),
    reason: `${describe({ app, helper })} captures the microphone and ${why}`,
  });
  const windowsOf = (app) => (windows ?? []).filter((w) => w.processId === app.processId);

  for (const role of roles) {
    const window = windowsOf(role.app).find((w) => titlePatterns.some((p) => p.test(w.title)));
    if (window) return inMeeting(role, 'title', window, `shows "${window.title}"`);
  }
  for (const role of roles) {
    const window = windowsOf(role.app).find((w) => w.url && meetingUrls.some((p) => p.test(w.url)));
    if (window) return inMeeting(role, 'url', window, `shows the meeting page ${window.url}`);
  }
  for (const role of roles) {
    const known = knownApp(callApps, role.app, role.helper ?? role.app);
    if (known && !known.showsCall) {
      const window = windowsOf(role.app)[0];
      return inMeeting(role, 'application', window, `is a call client (${known.name})`);
    }
  }
  for (const role of roles) {
    const tree = trees.get(role.app.processId);
    if (!tree) continue;
    const known = knownApp(callApps, role.app, role.helper ?? role.app);
    const shown = (known?.showsCall ?? defaultShowsCall)(tree);
    if (shown) {
      const window = windowsOf(role.app).find((w) => w.title === shown.window.title) ?? { title: shown.window.title };
      return inMeeting(role, 'controls', window, `shows ${shown.control} in "${shown.window.title}"`);
    }
  }
  if (windows === null) {
    const why = windowsUnavailable ? `: ${windowsUnavailable}` : '';
    return { inMeeting: false, reason: `${who} captures the microphone, but window titles cannot be read${why}` };
  }
  return { inMeeting: false, reason: `${who} captures the microphone, but shows no meeting window` };
}

function sameDecision(a, b) {
  return ['inMeeting', 'signal', 'processId', 'helperProcessId', 'windowTitle', 'url'].every((key) => a[key] === b[key]);
}

// The stream for `presence`: the shared one when it is this package's own
// module, so that other subscribers keep theirs; its own start and stop
// otherwise (a stand-in, a test's source).
function streamOf(presence) {
  let shared = null;
  try {
    if (presence === require('../lib/index.js')) shared = require('../lib/shared-stream.js');
  } catch {
    shared = null;
  }
  if (shared) return { start: (listener) => shared.subscribe(listener), stop: (listener) => shared.unsubscribe(listener) };
  return { start: (listener) => presence.start(listener), stop: () => presence.stop() };
}

// Events: 'activity' (each list the stream reports), 'change' (a new
// decision), 'error' (an evaluation that failed).
class MeetingDetector extends EventEmitter {
  #presence;
  #stream;
  #options;
  #activity = [];
  #decision = { inMeeting: false, reason: 'not evaluated yet' };
  #decided = false;
  #queue = Promise.resolve();
  #poll = null;
  #running = false;
  #listener = (activity) => {
    this.#activity = activity;
    this.emit('activity', activity);
    this.evaluate().catch((error) => this.emit('error', error));
  };
  // Each application's tree, read at most every treeIntervalMs: { at, tree }.
  #trees = new Map();

  constructor(presence, {
    titlePatterns = DEFAULT_TITLE_PATTERNS,
    meetingUrls = DEFAULT_MEETING_URLS,
    callApps = DEFAULT_CALL_APPS,
    ignoreProcessNames = [],
    pollIntervalMs = 500,
    treeIntervalMs = 2000,
  } = {}) {
    super();
    this.#presence = presence;
    this.#stream = streamOf(presence);
    this.#options = { titlePatterns, meetingUrls, callApps, ignoreProcessNames, pollIntervalMs, treeIntervalMs };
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
    this.#running = this.#stream.start(this.#listener);
    return this.#running;
  }

  stop() {
    if (this.#running) this.#stream.stop(this.#listener);
    this.#running = false;
    this.#stopPolling();
    this.#trees.clear();
  }

  // Reads the windows (and, where they do not decide, the trees) of the
  // capturing processes and decides again. Calls are served one after
  // another, so decisions arrive in order.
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
    const options = { ...this.#options, owners };
    if (windows === null) options.windowsUnavailable = await this.#windowsUnavailable();
    let decision = decide(activity, windows, options);
    if (!decision.inMeeting && windows !== null && ids.length > 0 && this.#presence.getAccessibilityTree) {
      decision = decide(activity, windows, { ...options, trees: await this.#treesOf(ids) });
    }
    if (this.#running && capturing.length > 0) this.#startPolling();
    else this.#stopPolling();
    const changed = !this.#decided || !sameDecision(decision, this.#decision);
    this.#decision = decision;
    this.#decided = true;
    if (changed) this.emit('change', decision);
    return decision;
  }

  // Why window titles cannot be read, where this package's module is the
  // source; null otherwise.
  async #windowsUnavailable() {
    if (this.#presence !== require('../lib/index.js')) return null;
    const { windows } = await require('../lib/availability.js').getAvailability();
    return windows.reason;
  }

  // The trees of `ids`, each read again once it is treeIntervalMs old.
  async #treesOf(ids) {
    const now = Date.now();
    for (const id of this.#trees.keys()) if (!ids.includes(id)) this.#trees.delete(id);
    await Promise.all(ids.map(async (id) => {
      const kept = this.#trees.get(id);
      if (kept && now - kept.at < this.#options.treeIntervalMs) return;
      const tree = await this.#presence.getAccessibilityTree(id, TREE_OPTIONS);
      this.#trees.set(id, { at: now, tree: tree ?? [] });
    }));
    return new Map([...this.#trees].map(([id, { tree }]) => [id, tree]));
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

module.exports = { MeetingDetector, decide, DEFAULT_TITLE_PATTERNS, DEFAULT_MEETING_URLS, DEFAULT_CALL_APPS };
