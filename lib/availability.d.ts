// Why an answer may be empty: for each capability, whether it can answer on
// this machine now and, if not, why.

/** The capabilities, in this order. */
export type Capability = 'audioActivity' | 'runningApps' | 'windows' | 'trees' | 'pasteboard' | 'screenLock';

/**
 * Why a capability cannot answer, stable for a program to switch on:
 * - 'not-this-platform': the package has no binary (or no such part) for this platform
 * - 'library-missing': Linux, a desktop library is not installed (the reason names it)
 * - 'no-audio-server': Linux, no PulseAudio (or PipeWire's pipewire-pulse) answers
 * - 'no-process-list': Mac, this macOS has no audio process list
 * - 'no-display': Linux, DISPLAY is not set (a Wayland-only session included)
 * - 'display-unreachable': Linux, the X server DISPLAY names does not answer
 * - 'no-accessibility-bus': Linux, the accessibility bus (AT-SPI) cannot be reached
 * - 'accessibility-off': Linux, the session's accessibility switch is off
 * - 'not-trusted': Mac, this process is not trusted for accessibility
 * - 'no-clipboard-service': no clipboard service this process can reach
 */
export type UnavailableCode =
  | 'not-this-platform'
  | 'library-missing'
  | 'no-audio-server'
  | 'no-process-list'
  | 'no-display'
  | 'display-unreachable'
  | 'no-accessibility-bus'
  | 'accessibility-off'
  | 'not-trusted'
  | 'no-clipboard-service';

export type CapabilityState =
  | { available: true; code: null; reason: null }
  | { available: false; code: UnavailableCode; /** In words, for a person. */ reason: string };

export type Availability = Record<Capability, CapabilityState>;

/** Each capability's state on this machine now. `env` (default process.env) is where DISPLAY is read. */
export function getAvailability(options?: { env?: NodeJS.ProcessEnv }): Promise<Availability>;

export const CAPABILITIES: readonly Capability[];
