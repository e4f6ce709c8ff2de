// An application's TypeScript (CommonJS), compiled against the installed
// declarations.
import presence = require('quorvel-presence');
import pastebay = require('quorvel-presence/pastebay');
import { duskgatePath } from 'quorvel-presence/duskgate';

const supported: boolean = presence.isSupported();
const changes: number = pastebay.changeCounter();
const lock: string = duskgatePath();
void [supported, changes, lock];
