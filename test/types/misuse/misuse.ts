// Deliberate misuses: test/js/types.test.js expects exactly the errors marked
// on each line ("error TS...") and no other.
import presence = require('quorvel-presence');
import pastebay = require('quorvel-presence/pastebay');

async function misuse(): Promise<void> {
  const status: 'granted' | 'denied' = presence.getPermissionStatus('accessibility'); // error TS2322
  const windows = await presence.getWindows([1]);
  windows.length; // error TS18047
  pastebay.write([{ format: 'public.html', data: '<b>hi</b>' }]); // error TS2322
  void status;
}
void misuse;
