// A blind user's tour of every window with Orca in Debian's chromium (consoleSpeech.mjs).
import { speechTour } from './consoleSpeech.mjs';

speechTour('chromium');
