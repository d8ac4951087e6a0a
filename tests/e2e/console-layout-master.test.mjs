// The layout of the real console's views: the master-password window and its box after a start with passwords
// stored under a master password, at 1200×950 and in a larger tab (consoleLayoutTour.mjs).
import { layoutTests } from './consoleLayoutTour.mjs';

layoutTests('master');
