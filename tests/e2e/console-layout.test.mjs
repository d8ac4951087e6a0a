// The layout of the real console's views at 1200×950, and what axe-core finds in each of them: every pane, tab
// and utility page, every boot-media wizard page and the writer's last page (consoleLayoutTour.mjs).
import { layoutTests } from './consoleLayoutTour.mjs';

layoutTests('panes', 'wizards');
