// The layout of the real console's views: every pane, tab and utility page in a larger tab, the main
// window enlarged to it, and back in the smaller tab (consoleLayoutTour.mjs).
import { layoutTests } from './consoleLayoutTour.mjs';

layoutTests('large');
