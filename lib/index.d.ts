// quorvel-presence: audio activity, privacy permissions, running
// applications, windows and accessibility trees. `require('quorvel-presence')`
// gives the module's exports object itself.

/** A privacy permission the application may need. */
export type PermissionKind = 'systemAudio' | 'screenRecording' | 'accessibility';

/** What the system says about a permission. */
export type PermissionStatus = 'granted' | 'denied' | 'not-determined' | 'not-required' | 'unknown';

/** One process's audio use; lists hold only processes with a flag set, by ascending process id. */
export interface ProcessAudioActivity {
  /** Unsigned 32-bit process id. */
  processId: number;
  /**
   * Mac: the bundle identifier, empty when the process has none. Linux: what the audio
   * server's client tells, its executable's name (`pacat`, `chromium`), else its
   * application's name.
   */
  processName: string;
  /** Capturing audio (the microphone). */
  inputActive: boolean;
  /** Playing audio. */
  outputActive: boolean;
}

/** Called on the JavaScript thread with the whole activity list, once per change. */
export type ActivityListener = (activity: ProcessAudioActivity[]) => void;

/** A regular running application (one with a user interface). */
export interface RunningApp {
  processId: number;
  /**
   * Mac: the bundle identifier, else the localized name, else empty. Linux: the window's
   * X class (`Yad`, `Chromium`), else the executable's name.
   */
  processName: string;
}

/** A titled window of a process. */
export interface AppWindow {
  processId: number;
  title: string;
  /** The address of the window's document; absent when it has none. */
  url?: string;
}

/** x, y, width, height. */
export type Frame = [x: number, y: number, width: number, height: number];

/** One element of a window's accessibility tree, in depth-first order. */
export interface AccessibilityNode {
  /** 0 for the window's children. */
  depth: number;
  /** The element's role ("AXButton" ...), possibly empty. */
  role: string;
  /** The element's description; absent when empty. */
  name?: string;
  title?: string;
  /** Present only when values were asked for and the value is not empty. */
  value?: string;
  identifier?: string;
  frame?: Frame;
}

export interface AccessibilityWindow {
  title: string;
  frame?: Frame;
  nodes: AccessibilityNode[];
}

export interface AccessibilityTreeOptions {
  /**
   * Levels below the expanded windows (those expandWindowTitlePrefixes names): an integer
   * >= 0, 8 by default, at most 32. Every other window is read to depth 0 (its direct
   * children), so without expandWindowTitlePrefixes this changes nothing.
   */
  maxDepth?: number | undefined;
  /** Elements in all: an integer >= 0, 800 by default, at most 5000. */
  maxNodes?: number | undefined;
  /** Read the elements' values too; false by default. */
  includeValues?: boolean | undefined;
  /** Windows whose title starts with one of these are read first and deep, the others to depth 0. */
  expandWindowTitlePrefixes?: readonly string[] | undefined;
  /** Resolve to { windows, cutShort } instead of the window list alone; false by default. */
  reportCutShort?: boolean | undefined;
  /**
   * Mac: first ask the application to build its web content tree (sets its AXManualAccessibility),
   * as Chromium and Electron applications expose their pages only on request. It changes that
   * application for as long as it runs; false by default. Linux: accepted, and nothing is changed.
   */
  enableWebContent?: boolean | undefined;
  /** Mac: with enableWebContent, also set AXEnhancedUserInterface (it changes window animations); false by default. */
  enhancedUserInterface?: boolean | undefined;
}

/**
 * Why part of a tree was left unread: the node cap; the depth cap of an expanded window;
 * a window expandWindowTitlePrefixes did not name, with elements below its depth 0
 * ('unexpanded'); the time budget; an application that stopped answering (Linux).
 */
export type TreeCutShortReason = 'maxNodes' | 'maxDepth' | 'unexpanded' | 'time' | 'unanswered';

/** A tree read with reportCutShort: the windows, and the limits that cut it (empty when it is whole). */
export interface AccessibilityTreeReport {
  windows: AccessibilityWindow[];
  cutShort: TreeCutShortReason[];
}

/** Whether this system has the audio process list the activity reads need. */
export function isSupported(): boolean;

/** The processes using audio right now; empty when the list cannot be read. */
export function snapshot(): ProcessAudioActivity[];

/**
 * Starts the live activity stream, ending any earlier one: the listener gets the
 * current list first, then each new list. Returns false when monitoring cannot start.
 * Throws TypeError "Activity listener expected" unless given exactly one function.
 */
export function start(listener: ActivityListener): boolean;

/** Ends the live activity stream; the listener is called no more. */
export function stop(): void;

/** Throws TypeError "Permission kind expected" for anything but exactly one kind. */
export function getPermissionStatus(kind: PermissionKind): PermissionStatus;

/** Resolves once the system has answered; never rejects once made. */
export function requestPermission(kind: PermissionKind): Promise<PermissionStatus>;

/**
 * The regular running applications (those with a user interface), in the system's order;
 * answers at once, on the JavaScript thread. Empty when none can be listed (on Linux, no X
 * server to ask: quorvel-presence/availability says which).
 */
export function getRunningApps(): RunningApp[];

/**
 * For each process id, in order, the running application it belongs to (as getRunningApps
 * lists it): the process itself when it is one, else (on macOS) the process the system holds
 * responsible for it when that is one, else its nearest ancestor that is one; null for an id
 * no process has, or one that belongs to no application. Answers at once.
 * Throws TypeError "Process id array expected".
 */
export function getOwningApps(processIds: readonly number[]): (RunningApp | null)[];

/**
 * The titled windows of the given processes, read on a worker thread; null when this
 * process is not trusted for accessibility. Throws TypeError "Process id array expected".
 */
export function getWindows(processIds: readonly number[]): Promise<AppWindow[] | null>;

/**
 * The windows of a process with their elements, read on a worker thread; null when this
 * process is not trusted for accessibility. Throws TypeError "Process id and tree options expected".
 */
export function getAccessibilityTree(
  processId: number,
  options: AccessibilityTreeOptions & { reportCutShort: true },
): Promise<AccessibilityTreeReport | null>;
export function getAccessibilityTree(
  processId: number,
  options?: AccessibilityTreeOptions & { reportCutShort?: false | undefined },
): Promise<AccessibilityWindow[] | null>;
/** With reportCutShort not known until run time: either shape. */
export function getAccessibilityTree(
  processId: number,
  options?: AccessibilityTreeOptions,
): Promise<AccessibilityWindow[] | AccessibilityTreeReport | null>;
