// setup/propshet.h
//
// The setup property sheet as a model: four pages (General, Advanced, Failover, About) whose
// fields edit the keyword rows of one ConfigDSN call, what each kind of row shows for a stored
// value and gives back, saving, the translator choice, the test connection and the About page's
// facts. A UI (a program of its own, out of the application's process) shows the model when a
// window is given and hands the user's edits back into the fields; nothing here draws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "setup/infs.h"
#include "setup/testconn.h"

inline constexpr std::uint32_t kDataSourceNameControl = 401;
inline constexpr std::uint32_t kDescriptionControl = 402;
inline constexpr std::uint32_t kTestConnectCommand = 317;
inline constexpr std::uint32_t kTranslatorCommand = 307;

// One control of a page. Edit and combo controls hold text, check boxes and radio buttons the
// checked state; a combo list also holds its entries.
struct SetupField {
    std::uint32_t controlId = 0;
    std::optional<std::size_t> row;  // none for the data-source name and the About page's texts
    BaseKeywordControlKind kind = BaseKeywordControlKind::Edit;
    std::uint32_t textLimit = 0;  // characters; 0: none
    std::vector<std::string> entries;
    std::string text;
    bool checked = false;
    bool enabled = true;
};

struct SetupPage {
    const char* name;
    std::uint32_t templateId;
    std::uint32_t titleId;  // display text
    const char* helpTopic;  // empty: none
    std::uint32_t focusControl;  // 0: the first
    std::vector<SetupField> fields;
};

// What the About page shows of the driver library: its path, last-write date ("mm/dd/yyyy"),
// size ("n bytes") and version.
struct SetupAboutFacts {
    std::string driverPath;
    std::string date;
    std::string size;
    std::string version;
};

// A combo list row's entries: its choices split at ",", each without its leading white space.
std::vector<std::string> comboListEntries(std::string_view choices);
// What a combo list gives back for an entry: its text up to the first white space ("05 Sec." is 05).
std::string comboListValue(std::string_view entry);

// Shows a stored value in a row's field, as the row's kind of control shows it.
void showValue(const BaseKeywordDescriptor& row, const std::optional<std::string>& value, SetupField& field);
// The value a row's field gives back: none for an unchecked radio button.
std::optional<std::string> returnedValue(const SetupField& field, const BaseKeywordDescriptor& row);

class SetupSheet {
public:
    // The sheet over a call's context; SAVEFILE's string goes to `connectionOut`.
    SetupSheet(SetupContext& context, std::string* connectionOut);

    static constexpr std::uint32_t kCaptionId = 20166;
    std::vector<SetupPage>& pages() { return pages_; }
    // The field of a control on any page, or null.
    SetupField* field(std::uint32_t controlId);
    const SetupAboutFacts& about() const { return about_; }
    SetupContext& context() { return context_; }

    // Fills every field from the context's values and names.
    void initControls();
    // Reads every field back into the context's values and its working name.
    void readControls();
    // OK or Apply: while a test connection collects the values, only reads them; otherwise saves.
    // 0, or 1 when the sheet must stay open.
    int apply(SetupMessageSink& sink);
    // Reads the fields, refuses an invalid name with its message, then writes the data source or,
    // for SAVEFILE, the connection string. 0 or 1.
    int save(SetupMessageSink& sink);
    // The translator command: the installer's choice becomes the hidden rows; a failure that
    // posted a diagnostic shows its text as a warning. 0 or 1.
    int chooseTranslator(void* window, SetupMessageSink& sink);
    // The Test Connect command: the fields are read (nothing is saved) and the test runs. 1 when
    // the connection stood.
    int testConnect(void* window, SetupMessageSink& sink);

private:
    SetupContext& context_;
    std::string* connectionOut_;
    std::vector<SetupPage> pages_;
    SetupAboutFacts about_;
};

// The UI that shows a sheet for a window: true when it showed it, `saved` then telling whether the
// user saved. Installed by the UI; null removes it. Answers the one it replaces.
using SetupSheetUi = bool (*)(SetupSheet& sheet, void* window, bool& saved);
SetupSheetUi setSetupSheetUi(SetupSheetUi ui);
// ConfigDSN's sheet for a window: false when no UI can show one.
bool runSetupSheet(SetupContext& context, void* window, std::string* connectionOut, bool& saved);
