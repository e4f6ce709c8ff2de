'use strict';
// One activity stream shared by several parts of an application. The module
// has one listener per JavaScript environment (a second start() replaces the
// first), so parts that each want the stream subscribe here instead: the
// first subscriber starts the module's stream, the last unsubscribe stops it,
// and every subscriber gets every list. A subscriber that joins a running
// stream gets the latest list at once (on a later tick), then each change.
// Use either this helper or start()/stop() directly, not both.
const presence = require('./index');

// Each subscriber with the last list it was given (undefined: none yet).
const subscribers = new Map();
let latest = null;

function rethrowLater(error) {
  // A subscriber's exception reaches the process as the module's own
  // listener's would, without keeping the list from the other subscribers.
  queueMicrotask(() => {
    throw error;
  });
}

function give(listener, activity) {
  subscribers.set(listener, activity);
  try {
    listener(activity);
  } catch (error) {
    rethrowLater(error);
  }
}

function deliver(activity) {
  latest = activity;
  for (const listener of [...subscribers.keys()]) {
    if (subscribers.has(listener)) give(listener, activity);
  }
}

// Adds a listener; true when the stream runs, false when this system has no
// live activity (the listener is then not added). Subscribing twice is one
// subscription.
function subscribe(listener) {
  if (typeof listener !== 'function') throw new TypeError('Listener function expected');
  if (subscribers.has(listener)) return true;
  if (subscribers.size === 0) {
    latest = null;
    if (!presence.start(deliver)) return false;
  }
  subscribers.set(listener, undefined);
  if (latest !== null) {
    const joinedAt = latest;
    setImmediate(() => {
      if (subscribers.has(listener) && subscribers.get(listener) === undefined) give(listener, joinedAt);
    });
  }
  return true;
}

// Removes a listener; true when it was subscribed. The last one stops the
// module's stream.
function unsubscribe(listener) {
  if (!subscribers.delete(listener)) return false;
  if (subscribers.size === 0) {
    presence.stop();
    latest = null;
  }
  return true;
}

module.exports = { subscribe, unsubscribe };
