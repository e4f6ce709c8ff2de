// macsim's scripting API: the simulated machine as tests and the demo drive
// it. `require('quorvel-presence/macsim')`. Every function checks its
// arguments and throws a TypeError naming the bad one.
/// <reference types="node" />

/** A four-character code as text ('prs#') or as its number. */
export type FourCharCode = string | number;

// --- the machine as a whole

/** Returns every service to its initial state (no processes, applications, pasteboard contents ...). */
export function reset(): void;
/** A relaunch of the application: the screen-capture answer is read afresh, and prompts may show again. */
export function relaunchProcess(): void;
export function liveObjectCount(): number;
export function liveQueueCount(): number;
export function heapBytesInUse(): number;
export function screenLockCount(): number;

// --- clocks

export interface TimerArming {
  timer: number;
  /** Milliseconds on the clock in use; null: never. */
  start: number | null;
  interval: number | null;
  leeway: number | null;
}
export function useManualClock(): void;
export function useRealClock(): void;
/** Moves the manual clock, firing due timers in time order; returns when every queue is idle. */
export function advance(milliseconds: number): void;
export function waitUntilIdle(): void;
export function timerArmings(): TimerArming[];
export function clearTimerArmings(): void;
export function failNextTimerCreations(count: number): void;

// --- audio hardware

export interface ProcessSpec {
  /** Unsigned 32-bit; 0 when absent. */
  pid?: number;
  /** Absent or null: the process reports none. */
  bundleId?: string | null;
  /** false: a string with no UTF-8 form. */
  bundleIdConvertible?: boolean;
  input?: boolean;
  output?: boolean;
  hasIsRunning?: boolean;
  hasIsRunningInput?: boolean;
  hasIsRunningOutput?: boolean;
}
export interface DeviceSpec {
  inputStreams?: number;
  runningSomewhere?: boolean;
}
export type AudioOperation = 'hasProperty' | 'getSize' | 'getData' | 'addListener' | 'removeListener';
export interface AudioFailure {
  object: number | 'any';
  selector: FourCharCode;
  operation: AudioOperation;
  /** A status number or four-character code; unspecified error when absent. */
  status?: number | string;
  /** How many calls fail; all when absent. */
  times?: number;
}
export interface SizeQuirk {
  object: number | 'any';
  selector: FourCharCode;
  size: number;
  times?: number;
}
export interface AudioListener {
  object: number;
  selector: string;
  scope: string;
  element: number;
}
/** Returns the new process object's id. `notify` (true when absent) tells the listeners. */
export function addProcess(description: ProcessSpec, notify?: boolean): number;
export function removeProcess(object: number, notify?: boolean): void;
export function setProcessInput(object: number, value: boolean, notify?: boolean): void;
export function setProcessOutput(object: number, value: boolean, notify?: boolean): void;
export function setProcessBundleId(object: number, bundleId: string | null | undefined, convertible?: boolean): void;
export function addDevice(description?: DeviceSpec, notify?: boolean): number;
export function removeDevice(object: number, notify?: boolean): void;
export function setDeviceRunningSomewhere(object: number, value: boolean, notify?: boolean): void;
export function setDeviceInputStreams(object: number, inputStreams: number, notify?: boolean): void;
export function setProcessObjectListSupported(supported: boolean): void;
export function notify(object: number, selector: FourCharCode): void;
/**
 * The audio service restarts: every listener registration is gone, every process object and
 * device gets a new id, and those listening for 'srst' hear of it. Answers [oldId, newId] pairs.
 */
export function restartAudioService(): Array<[number, number]>;
/** Off by default: an id list that grew since the size query answers '!siz' rather than the part that fits. */
export function setGrownListAnswersBadSize(enabled: boolean): void;
/** Every audio hardware call takes this long (0 to 1e6 µs; 0 by default), as a Mac's round trip to the audio server. */
export function setAudioCallCost(microseconds: number): void;
export function injectFailure(failure: AudioFailure): void;
export function setReportedSize(quirk: SizeQuirk): void;
export function setReturnedSize(quirk: SizeQuirk): void;
export function callCount(object: number, selector: FourCharCode, operation: AudioOperation): number;
export function listeners(): AudioListener[];

// --- accessibility trust and screen capture

export function setAccessibilityTrusted(trusted: boolean): void;
export function accessibilityPromptCount(): number;
/** The user's answer to the trust prompt, given in System Settings about 50 ms after the prompting check returned. */
export function setAccessibilityTrustedOnPrompt(trusted: boolean): void;
export function accessibilityTrustCheckWithOptionsCount(): number;
export function setScreenCaptureAllowed(allowed: boolean): void;
/** The user's answer to the request's prompt: it changes the setting, which this process sees after a relaunch. */
export function setScreenCaptureAllowedOnRequest(allowed: boolean): void;
/** The user's setting; a process sees the value it read first until relaunchProcess(). */
export function screenCaptureAllowedSetting(): boolean;
export function screenCapturePreflightCount(): number;
export function screenCaptureRequestCount(): number;
export function screenCapturePromptCount(): number;

// --- pasteboard

export interface PasteboardEntry {
  type: string;
  /** null: declared without data. */
  data: Buffer | null;
}
export type PasteboardCall =
  | { operation: 'declareTypes'; types: string[] }
  | { operation: 'setData'; type: string; length: number; accepted: boolean };
export function pasteboardContents(): PasteboardEntry[];
/** What another application's write does: declares the types (the change count moves once) and stores the data. */
export function setPasteboardContents(entries: ReadonlyArray<{ type: string; data?: Buffer | null }>): void;
export function pasteboardCalls(): PasteboardCall[];
export function pasteboardChangeCount(): number;
export function setPasteboardChangeCount(count: number): void;
/** Not a Mac's behaviour (it answers NO only after losing ownership): makes one type's setData answer NO. */
export function setPasteboardRefusesType(type: string, refuses: boolean): void;
/** declareTypes:owner: raises, as AppKit may: the contents stay, and the write is not stored. */
export function setPasteboardDeclarationsRaise(raise: boolean): void;
/**
 * Another application writes in the middle of this process's next write: after its declaration, once
 * `afterSets` (0 when absent) items are stored. The rest of that write's setData answers NO.
 */
export function takePasteboardOwnershipDuringNextWrite(takeover: {
  entries: ReadonlyArray<{ type: string; data?: Buffer | null }>;
  afterSets?: number;
}): void;
/** On by default, as on a Mac: formats() lists legacy aliases of well-known types beside them. */
export function setPasteboardAliases(enabled: boolean): void;
export function bytesCopiedIntoData(): number;

// --- consent service

export type ConsentFramework = 'present' | 'absent' | 'no-preflight' | 'no-request';
export interface LoaderOpen {
  path: string;
  mode: number;
  found: boolean;
}
export interface ConsentRequestBehavior {
  /**
   * 'delayed' (the default, as on a Mac): answered on the service's thread after `delayMs`, never before
   * the request call returned. 'at-once': before the call returns, on the caller's thread; no Mac does this.
   */
  mode: 'at-once' | 'delayed' | 'held' | 'never';
  granted?: boolean;
  delayMs?: number;
}
export function setConsentFramework(framework: ConsentFramework): void;
export function consentFramework(): ConsentFramework;
export function loaderOpens(): LoaderOpen[];
export function loaderSymbolLookups(): string[];
export function loaderCloseCount(): number;
/** `answer`: 0 allowed, 2 not determined, anything else denied. */
export function setConsentPreflightAnswer(service: string, answer: number): void;
/** A service the simulated system version does not know: its preflight answers 1 (denied). */
export function setConsentServiceKnown(service: string, known: boolean): void;
export function consentPreflightCount(service: string): number;
export function setConsentRequestBehavior(behavior: ConsentRequestBehavior): void;
export function consentRequestCount(service: string): number;
export function pendingConsentRequestCount(): number;
export function liveConsentHandlerCount(): number;
/** Answers the oldest held requests (all when `count` is absent) on the service's thread. */
export function answerHeldConsentRequests(granted: boolean, count?: number): number;
export function dropHeldConsentRequests(count?: number): number;

// --- workspace

export interface RunningApplicationSpec {
  pid: number;
  activationPolicy?: 'regular' | 'accessory' | 'prohibited' | number;
  bundleId?: string | null;
  localizedName?: string | null;
}
export function addRunningApplication(application: RunningApplicationSpec): void;
export function removeRunningApplication(pid: number): void;
/**
 * Off by default, as in plain Node on a Mac: the running applications a process sees change only
 * when a caller turns the main run loop. On: a host that runs it all the time (an Electron main process).
 */
export function setMainRunLoopTurnsByItself(turns: boolean): void;
/** Turns of the main run loop made by callers on the main thread. */
export function mainRunLoopTurnCount(): number;

// --- processes as proc_pidinfo reads them (apart from their audio objects)

/**
 * A process as the system reads it: its parent (1: started by launchd) and the process the
 * system holds responsible for it (absent: itself). A process not described does not run.
 */
export interface ProcessInfoSpec {
  pid: number;
  parentPid?: number;
  responsiblePid?: number | null;
  /** Another user's process: its full BSD record is refused (EPERM), as on a Mac; its short one is not. */
  otherUser?: boolean;
}
/** Adds the process's record, or replaces the one with that id. */
export function setProcessInfo(process: ProcessInfoSpec): void;
/** The process exits (its audio object, if any, is removeProcess's). */
export function removeProcessInfo(pid: number): void;
/** Whether libSystem's responsibility lookup is found at run time (present after reset()). */
export function setResponsibilityLookupPresent(present: boolean): void;
/** Calls of the responsibility lookup since the last reset(). */
export function responsibilityLookupCount(): number;

// --- accessibility elements

export type AttributeValue =
  | string
  | number
  | boolean
  | ElementDescription[]
  | { url: string }
  | { point: [number, number] }
  | { size: [number, number] }
  | { text: string; convertible?: boolean }
  | { error: number };

export interface ElementDescription {
  /** Names the element in the request log. */
  label?: string;
  role?: AttributeValue;
  description?: AttributeValue;
  title?: AttributeValue;
  identifier?: AttributeValue;
  value?: AttributeValue;
  document?: AttributeValue;
  position?: [number, number] | AttributeValue;
  size?: [number, number] | AttributeValue;
  children?: AttributeValue;
  windows?: AttributeValue;
  /** Any attribute by name, over the keys above. */
  attributes?: Record<string, AttributeValue>;
  /** Attributes whose reads fail: names, or names with AXError codes. */
  unreadable?: string[] | Record<string, number>;
  /** Seconds each request to this element takes. */
  latency?: number;
  multipleReadError?: number;
  multipleReadCount?: number;
  /** Attributes a caller may set: names (the value is kept and read back), or names with the AXError code setting fails with. Others answer unsupported. */
  settable?: string[] | Record<string, number>;
}
export interface ApplicationDescription extends ElementDescription {
  creatable?: boolean;
  /**
   * Every element has no children until AXManualAccessibility or AXEnhancedUserInterface is set
   * to true on the application element (both settable unless `settable` says otherwise).
   */
  treeOnRequest?: boolean;
}
export interface AccessibilityRequest {
  element: string;
  attributes: string[];
  timeout: number;
  /** Present (true) for a setting request. */
  set?: true;
}
export function setAccessibilityApplication(pid: number, application: ApplicationDescription): void;
export function removeAccessibilityApplication(pid: number): void;
export function setApplicationElementCreatable(pid: number, creatable: boolean): void;
export function accessibilityRequests(): AccessibilityRequest[];
export function applicationElementCreations(): number[];
export function clearAccessibilityRequests(): void;
/** Attribute requests that began while another was in flight since the last reset: misuse (one thread at a time). */
export function overlappingAccessibilityRequestCount(): number;
