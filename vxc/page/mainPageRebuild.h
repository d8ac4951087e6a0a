// The main page is the shell's; what lies below it and changes what the page shows (the mode, the
// installed versions, the current terminal) asks for the page to be built anew through this seam.
#pragma once

// The shell hands in its builder at start-up (and the page tests with their page).
void setMainPageBuilder(void (*build)());
// Builds the main page anew; nothing while no builder is set.
void rebuildMainPage();
