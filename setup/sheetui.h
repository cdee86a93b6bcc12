// setup/sheetui.h
//
// The property sheet on screen: its four pages shown by the driver's dialog program
// (framework/baseprompt.h), out of the application's process. The program reports OK, Apply,
// Cancel, Test Connect and Help with the fields as the user left them; the sheet's model
// (setup/propshet.h) decides what each does, and its messages go back to the program as message
// boxes. Saving happens here, never in the program.
#pragma once

#include "setup/propshet.h"

class BasePromptUi;

// The conversation over an open dialog program: 0 when the sheet closed (`saved` tells whether
// an OK or Apply saved), 1 when the program ended before it showed the sheet, 2 when it ended
// after.
int runSheetDialog(SetupSheet& sheet, void* window, BasePromptUi& ui, bool& saved);

// The SetupSheetUi of the dialog program: false when the program could not show the sheet, so
// ConfigDSN goes on as without a window.
bool showSheetInDialogProgram(SetupSheet& sheet, void* window, bool& saved);
