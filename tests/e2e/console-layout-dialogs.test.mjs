// The layout of the real console's views, and what axe-core finds in each of them: every dialog of the terminals
// pane and its message boxes at 1200×950 (consoleLayoutTour.mjs).
import { layoutTests } from './consoleLayoutTour.mjs';

layoutTests('dialogs');
