// duskgate, the program that locks the screen at once: it takes no
// arguments, prints nothing, and exits with the lock call's result (0: locked).

/**
 * The absolute path of the duskgate executable, found like the modules
 * (QUORVEL_NATIVE_DIR, the prebuilt binaries, the local build). Throws an
 * Error with `code` "QUORVEL_BINARY_MISSING" listing every path tried.
 */
export function duskgatePath(): string;
