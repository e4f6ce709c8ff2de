// The example meeting detector (examples/meeting-detector.js): "in a
// meeting" from the activity stream plus window titles, page addresses, the
// communication applications it knows and their call controls.
import { EventEmitter } from 'node:events';
import type {
  AccessibilityTreeOptions,
  AccessibilityWindow,
  ActivityListener,
  AppWindow,
  ProcessAudioActivity,
  RunningApp,
} from '../lib/index.js';

/** What the detector needs of quorvel-presence (the module itself fits). */
export interface PresenceSource {
  start(listener: ActivityListener): boolean;
  stop(): void;
  getWindows(processIds: number[]): Promise<AppWindow[] | null>;
  /** Without it each capturing process counts for itself only. */
  getOwningApps?(processIds: number[]): (RunningApp | null)[];
  /** Without it no call is told by its controls. */
  getAccessibilityTree?(processId: number, options?: AccessibilityTreeOptions): Promise<AccessibilityWindow[] | null>;
}

/** A communication application: capturing the microphone is a call. */
export interface CallApp {
  name: string;
  /** Linux executables' names. */
  processNames?: readonly string[];
  /** Mac bundle identifiers; a helper's identifier starts with one and a dot. */
  bundleIds?: readonly string[];
  /**
   * For an application that captures outside calls too: whether its tree shows a call, and
   * where (`control` in words, for the reason). Capturing alone then decides nothing.
   */
  showsCall?(windows: readonly AccessibilityWindow[]): { window: AccessibilityWindow; control: string } | null;
}

/** What decided a meeting: a title, a page address, a call application, or its controls in its tree. */
export type MeetingSignal = 'title' | 'url' | 'application' | 'controls';

export interface DetectorOptions {
  /**
   * Window titles that mean a meeting; by default meeting, call(s), huddle, webinar, stand-up,
   * a SIP address, Google Meet's and Jitsi Meet's titles (DEFAULT_TITLE_PATTERNS).
   */
  titlePatterns?: readonly RegExp[];
  /** Page addresses that mean a meeting; the usual web meeting services by default (DEFAULT_MEETING_URLS). */
  meetingUrls?: readonly RegExp[];
  /** Communication applications; the usual meeting, voice-chat and SIP clients by default (DEFAULT_CALL_APPS). */
  callApps?: readonly CallApp[];
  /** Process names (Linux) or bundle identifiers (Mac) whose microphone use never counts. */
  ignoreProcessNames?: readonly string[];
  /** How often windows are read again while a microphone is in use; 500 by default. */
  pollIntervalMs?: number;
  /** How often, at most, a capturing application's tree is read again while its windows do not decide; 2000 by default. */
  treeIntervalMs?: number;
}

export interface MeetingDecision {
  inMeeting: boolean;
  /** Why, in words. */
  reason: string;
  /** When in a meeting: what told it. */
  signal?: MeetingSignal;
  /** When in a meeting: the application that captures the microphone, and its window. */
  processId?: number;
  processName?: string;
  /** When the application captures through a helper process: that process. */
  helperProcessId?: number;
  helperProcessName?: string;
  /** The window that shows the meeting; for 'application', the application's first window, if any. */
  windowTitle?: string;
  url?: string;
}

/**
 * The decision for one moment; `windows` null when titles cannot be read. `owners` maps a
 * capturing process id to the application it belongs to (getOwningApps' answers); a process
 * without an entry counts for itself. `trees` maps an application's process id to its tree.
 */
export function decide(
  activity: readonly ProcessAudioActivity[],
  windows: readonly AppWindow[] | null,
  options?: Omit<DetectorOptions, 'pollIntervalMs' | 'treeIntervalMs'> & {
    owners?: ReadonlyMap<number, RunningApp>;
    trees?: ReadonlyMap<number, readonly AccessibilityWindow[]>;
    /** Why titles cannot be read when `windows` is null (quorvel-presence/availability's reason). */
    windowsUnavailable?: string | null;
  },
): MeetingDecision;

export const DEFAULT_TITLE_PATTERNS: readonly RegExp[];
export const DEFAULT_MEETING_URLS: readonly RegExp[];
export const DEFAULT_CALL_APPS: readonly CallApp[];

/** Events: 'activity' (each list), 'change' (a new decision), 'error' (an evaluation that failed). */
export class MeetingDetector extends EventEmitter {
  constructor(presence: PresenceSource, options?: DetectorOptions);
  readonly decision: MeetingDecision;
  readonly activity: ProcessAudioActivity[];
  /**
   * Starts the activity stream (with this package's module, through quorvel-presence/shared-stream,
   * beside its other subscribers); false when this system has no live activity.
   */
  start(): boolean;
  stop(): void;
  /** Reads the windows of the capturing processes and decides again. */
  evaluate(): Promise<MeetingDecision>;
  on(event: 'activity', listener: (activity: ProcessAudioActivity[]) => void): this;
  on(event: 'change', listener: (decision: MeetingDecision) => void): this;
  on(event: 'error', listener: (error: unknown) => void): this;
}
