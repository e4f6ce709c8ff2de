// One activity stream shared by several parts of an application: the first
// subscriber starts quorvel-presence's stream, the last unsubscribe stops it.
// Use either this helper or the module's start()/stop(), not both.
import type { ActivityListener } from './index.js';

/**
 * Adds a listener: it gets the latest list (at once when the stream already
 * runs), then every change. True when the stream runs; false when this
 * system has no live activity, and the listener was not added.
 */
export function subscribe(listener: ActivityListener): boolean;

/** Removes a listener; true when it was subscribed. The last one stops the stream. */
export function unsubscribe(listener: ActivityListener): boolean;
