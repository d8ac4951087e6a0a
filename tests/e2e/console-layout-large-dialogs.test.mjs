// The layout of the real console's views: every dialog and boot-media wizard page in a larger tab, the
// main window enlarged to it (consoleLayoutTour.mjs).
import { layoutTests } from './consoleLayoutTour.mjs';

layoutTests('large dialogs');
