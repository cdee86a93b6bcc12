// framework/baseprompt.h
//
// The driver's dialogs on screen. No toolkit runs inside the application's process: a dialog is
// shown by the driver's own dialog program (tzifcl24ui, installed beside the driver library),
// started for one dialog and spoken to over a socket pair with the messages of
// foundation/zopromptwire.h. The application's window handle says only that the application
// allows a dialog; it is never read. Without the program or without a display, no dialog can be
// shown and the connect answers as the headless driver does.
#pragma once

#include <memory>
#include <string>

#include "foundation/zopromptwire.h"

// One open dialog of the dialog program.
class BasePromptUi {
public:
    virtual ~BasePromptUi() = default;
    // Sends one message: 0, or 1 when the dialog program is gone.
    virtual int send(const ZoPromptMessage& message) = 0;
    // Waits for the user's next action: 0, or 1 when the dialog program is gone or spoke nonsense.
    virtual int receive(ZoPromptMessage& event) = 0;
};

// The dialog program's path: beside the module that holds this code.
std::string defaultPromptProgram();

// Whether a dialog can be shown: the dialog program is there and a display is named (DISPLAY or
// WAYLAND_DISPLAY), or a test put a factory in place.
bool promptUiAvailable();

// Starts the dialog program (a test's factory when one is set): null when it cannot be started.
std::unique_ptr<BasePromptUi> openPromptUi();
// Starts the given program as the dialog program: null when it cannot be started.
std::unique_ptr<BasePromptUi> openPromptProgram(const std::string& program);

// Tests: a factory in place of the dialog program; null restores the program. Answers the one it
// replaces.
using BasePromptUiFactory = std::unique_ptr<BasePromptUi> (*)();
BasePromptUiFactory setPromptUiFactory(BasePromptUiFactory factory);
