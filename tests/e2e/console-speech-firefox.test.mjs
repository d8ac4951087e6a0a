// A blind user's tour of every window with Orca in Debian's Firefox ESR (consoleSpeech.mjs).
import { speechTour } from './consoleSpeech.mjs';

speechTour('firefox');
