// A new user's road of failed saves into the boot-media wizard (consoleRoad.mjs) on a busy machine: the demo, the
// browser and the driver held to two processors on which stress-ng workers run. The wizard is driven as a script
// drives a page, by its elements: its close box and Esc one second into the image tool's run, then "Закрыть" on its
// end page; once more with their requests held on their way until the image is ready. Many rounds:
// scripts/stress BUILD --load 0 --jobs 1 --rounds 10 console-road-loaded.test.mjs.
import { onBusyProcessors } from './busyMachine.mjs';
import { roadTests } from './consoleRoad.mjs';

onBusyProcessors({ count: 2, workers: 4 });
roadTests({ byElement: true, rounds: [[1000, false], [1000, true]] });
