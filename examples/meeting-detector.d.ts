// The example meeting detector (examples/meeting-detector.js): "in a
// meeting" from the activity stream plus window titles.
import { EventEmitter } from 'node:events';
import type { ActivityListener, AppWindow, ProcessAudioActivity, RunningApp } from '../lib/index.js';

/** What the detector needs of quorvel-presence (the module itself fits). */
export interface PresenceSource {
  start(listener: ActivityListener): boolean;
  stop(): void;
  getWindows(processIds: number[]): Promise<AppWindow[] | null>;
  /** Without it each capturing process counts for itself only. */
  getOwningApps?(processIds: number[]): (RunningApp | null)[];
}

export interface DetectorOptions {
  /** Window titles that mean a meeting; by default meeting, call, huddle, webinar, stand-up. */
  titlePatterns?: readonly RegExp[];
  /** Bundle identifiers whose microphone use never counts. */
  ignoreProcessNames?: readonly string[];
  /** How often window titles are read again while a microphone is in use; 2000 by default. */
  pollIntervalMs?: number;
}

export interface MeetingDecision {
  inMeeting: boolean;
  /** Why, in words. */
  reason: string;
  /** When in a meeting: the application that captures the microphone, and its window. */
  processId?: number;
  processName?: string;
  /** When the application captures through a helper process: that process. */
  helperProcessId?: number;
  helperProcessName?: string;
  windowTitle?: string;
  url?: string;
}

/**
 * The decision for one moment; `windows` null when titles cannot be read. `owners` maps a
 * capturing process id to the application it belongs to (getOwningApps' answers); a process
 * without an entry counts for itself.
 */
export function decide(
  activity: readonly ProcessAudioActivity[],
  windows: readonly AppWindow[] | null,
  options?: Omit<DetectorOptions, 'pollIntervalMs'> & { owners?: ReadonlyMap<number, RunningApp> },
): MeetingDecision;

export const DEFAULT_TITLE_PATTERNS: readonly RegExp[];

/** Events: 'activity' (each list), 'change' (a new decision), 'error' (an evaluation that failed). */
export class MeetingDetector extends EventEmitter {
  constructor(presence: PresenceSource, options?: DetectorOptions);
  readonly decision: MeetingDecision;
  readonly activity: ProcessAudioActivity[];
  /** Starts the activity stream; false when this system has no live activity. */
  start(): boolean;
  stop(): void;
  /** Reads the windows of the capturing processes and decides again. */
  evaluate(): Promise<MeetingDecision>;
  on(event: 'activity', listener: (activity: ProcessAudioActivity[]) => void): this;
  on(event: 'change', listener: (decision: MeetingDecision) => void): this;
  on(event: 'error', listener: (error: unknown) => void): this;
}
