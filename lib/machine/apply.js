'use strict';
// Puts a checked machine description (lib/machine/validate.js) onto the
// simulated machine through its scripting API.

// The consent service's names for the permission kinds, and its preflight
// answers (0 allowed, 1 denied, 2 not determined).
const SERVICES = {
  systemAudio: 'kTCCServiceAudioCapture',
  screenRecording: 'kTCCServiceScreenCapture',
  accessibility: 'kTCCServiceAccessibility',
};
const PREFLIGHT_ANSWERS = { allowed: 0, denied: 1, 'not-determined': 2 };

// What the machine has now: the audio object of each process id, and the
// process ids of its applications.
function emptyState() {
  return { processes: new Map(), applications: new Set(), treeOnRequest: new Set() };
}

function addProcess(macsim, state, process) {
  const id = macsim.addProcess({
    pid: process.pid,
    bundleId: process.bundleId ?? null,
    input: process.input ?? false,
    output: process.output ?? false,
  });
  state.processes.set(process.pid, id);
  // Where it comes from, for getOwningApps: only when the description says.
  if ((process.parentPid ?? null) !== null || (process.responsiblePid ?? null) !== null) {
    macsim.setProcessInfo({ pid: process.pid, parentPid: process.parentPid ?? 1, responsiblePid: process.responsiblePid });
  }
}

function changeProcess(macsim, state, change) {
  const id = state.processes.get(change.pid);
  if (id === undefined) {
    addProcess(macsim, state, change);
    return;
  }
  if (change.bundleId !== undefined) macsim.setProcessBundleId(id, change.bundleId);
  if (change.input !== undefined) macsim.setProcessInput(id, change.input);
  if (change.output !== undefined) macsim.setProcessOutput(id, change.output);
}

function removeApplication(macsim, state, pid) {
  macsim.removeRunningApplication(pid);
  macsim.removeAccessibilityApplication(pid);
  state.applications.delete(pid);
  state.treeOnRequest.delete(pid);
}

// The application's elements; one that builds its tree on request keeps
// doing so when its windows change.
function describeElements(macsim, state, pid, windows) {
  macsim.setAccessibilityApplication(pid, { windows, ...(state.treeOnRequest.has(pid) ? { treeOnRequest: true } : {}) });
}

function addApplication(macsim, state, app) {
  if (state.applications.has(app.pid)) removeApplication(macsim, state, app.pid);
  macsim.addRunningApplication({
    pid: app.pid,
    bundleId: app.bundleId,
    localizedName: app.name,
    activationPolicy: app.activationPolicy,
  });
  state.applications.add(app.pid);
  if (app.treeOnRequest) state.treeOnRequest.add(app.pid);
  if (app.windows !== null) describeElements(macsim, state, app.pid, app.windows);
}

// `replace`: set the contents even when there are none (a step that empties
// the pasteboard); a fresh machine keeps its change count of 0 instead.
function setPasteboard(macsim, pasteboard, { replace }) {
  if (replace || pasteboard.items.length > 0 || pasteboard.changeCount !== null) {
    macsim.setPasteboardContents(pasteboard.items.map(({ format, data }) => ({ type: format, data })));
  }
  if (pasteboard.changeCount !== null) macsim.setPasteboardChangeCount(pasteboard.changeCount);
  for (const format of pasteboard.refusedFormats) macsim.setPasteboardRefusesType(format, true);
}

// One timeline step (or change), its parts in a fixed order.
function applyStep(macsim, state, step) {
  if (step.process) changeProcess(macsim, state, step.process);
  if (step.removeProcess !== undefined) {
    macsim.removeProcess(state.processes.get(step.removeProcess));
    macsim.removeProcessInfo(step.removeProcess);
    state.processes.delete(step.removeProcess);
  }
  if (step.application) addApplication(macsim, state, step.application);
  if (step.applicationWindows) {
    describeElements(macsim, state, step.applicationWindows.pid, step.applicationWindows.windows);
  }
  if (step.removeApplication !== undefined) removeApplication(macsim, state, step.removeApplication);
  if (step.pasteboard) setPasteboard(macsim, step.pasteboard, { replace: true });
}

// Resets the machine, then describes it. Returns the state for later steps.
function applyMachine(macsim, machine) {
  const state = emptyState();
  macsim.reset();
  macsim.setProcessObjectListSupported(machine.processListSupported);
  for (const device of machine.devices) macsim.addDevice(device);
  for (const process of machine.processes) addProcess(macsim, state, process);
  for (const app of machine.applications) addApplication(macsim, state, app);

  macsim.setAccessibilityTrusted(machine.accessibility.trusted);
  macsim.setAccessibilityTrustedOnPrompt(machine.accessibility.trustedOnPrompt);
  macsim.setScreenCaptureAllowed(machine.screenCapture.allowed);
  macsim.setScreenCaptureAllowedOnRequest(machine.screenCapture.allowedOnRequest);

  const { consent } = machine;
  if (consent.framework !== null) macsim.setConsentFramework(consent.framework);
  for (const [kind, answer] of Object.entries(consent.answers)) {
    macsim.setConsentPreflightAnswer(SERVICES[kind], PREFLIGHT_ANSWERS[answer]);
  }
  macsim.setConsentRequestBehavior(consent.requests);

  setPasteboard(macsim, machine.pasteboard, { replace: false });
  return state;
}

module.exports = { applyMachine, applyStep };
