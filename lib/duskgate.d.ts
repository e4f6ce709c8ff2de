// duskgate, the program that locks the screen at once: it takes no
// arguments, prints nothing, and exits with the lock call's result (0: locked).

/**
 * The absolute path of the duskgate executable, found like the modules
 * (QUORVEL_NATIVE_DIR, the prebuilt binaries, the local build). Throws an
 * Error with `code` "QUORVEL_BINARY_MISSING" listing every path tried.
 */
export function duskgatePath(): string;

/** The Error lockScreen rejects with. */
export interface LockScreenError extends Error {
  code: 'QUORVEL_LOCK_FAILED';
  /** duskgate's exit status (null when a signal ended it). */
  status: number | null;
  /** What was tried and what it answered, one line each, e.g. "org.gnome.ScreenSaver Lock: refused (…)". */
  attempts: string[];
}

/**
 * Runs duskgate: resolves once the screen is locked; rejects with a LockScreenError saying
 * which services were tried and what each answered (or, from duskgatePath, the Error of a
 * missing binary).
 */
export function lockScreen(): Promise<void>;
