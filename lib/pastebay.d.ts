// Pastebay: the general pasteboard in raw-byte formats.
// `require('quorvel-presence/pastebay')` gives the module's exports object itself.
/// <reference types="node" />

/** Bytes to write: a Buffer, any typed array (all of its bytes are written), or a DataView (the bytes it views). */
export type PasteboardData =
  | Uint8Array
  | Uint8ClampedArray
  | Int8Array
  | Uint16Array
  | Int16Array
  | Uint32Array
  | Int32Array
  | Float32Array
  | Float64Array
  | BigInt64Array
  | BigUint64Array
  | DataView;

export interface PasteboardItem {
  /** A pasteboard type name ("public.utf8-plain-text" ...), not empty, without NUL characters. */
  format: string;
  data: PasteboardData;
}

/**
 * Replaces the contents with these formats, in order, and returns how many items
 * there were. Throws TypeError (e.g. "Expected at least 1 item in the array") for a
 * bad argument, leaving the pasteboard as it was. On Linux, throws Error "The
 * pasteboard did not take the contents" when the X server gave the clipboard to
 * another application meanwhile (or there is none), again leaving it as it was.
 * On Linux a Mac name ("public.utf8-plain-text", "public.html" ...) is also offered
 * under the X targets other applications read, where the bytes fit them.
 */
export function write(items: readonly PasteboardItem[]): number;

/**
 * The formats the pasteboard holds, in its order. On Linux the owner's X targets,
 * then the Mac names those targets offer (a read of one takes its bytes from them).
 */
export function formats(): string[];

/** Empties the pasteboard. */
export function clear(): null;

/** A copy of one format's bytes; empty when the pasteboard holds none. */
export function read(format: string): Buffer;

/** The pasteboard's change count; it moves with every write and clear. */
export function changeCounter(): number;
