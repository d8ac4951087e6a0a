#include "vxc/optionsDialog.h"

optionEditorSelection currentOptionEditorSelection;

void resetOptionEditorSelection() { currentOptionEditorSelection = optionEditorSelection{}; }
