// The example meeting detector for `import`.
import detector from './meeting-detector.js';

export default detector;
export const { MeetingDetector, decide, DEFAULT_TITLE_PATTERNS, DEFAULT_MEETING_URLS, DEFAULT_CALL_APPS } = detector;
