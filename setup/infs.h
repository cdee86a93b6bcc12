// setup/infs.h
//
// The data-source setup's chief header. Map of the folder:
//   infs       ConfigDSN: the attribute list, the values of the keyword rows, writing, renaming and
//              removing a data source through the ODBC installer, the SAVEFILE connection string
//   infsprops  ODBCINSTGetProperties: the keyword rows as unixODBC's setup tools list them
//   propshet   the property sheet's model: pages, fields and what each kind of row shows and
//              gives back, the About page's facts
//   testconn   the test connection and the message sink that hears its outcome
// Nothing here opens a window: a UI shows the sheet's model, and without one ConfigDSN writes the
// attributes it was given. Failures of an installer call reach the caller through the installer's
// own error queue (SQLPostInstallerError), posted after the last installer call, which empties it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/baseconnect.h"
#include "framework/baseinstaller.h"

enum class SetupRequest : std::uint16_t {
    Add = 1,  // ODBC_ADD_DSN
    Configure = 2,  // ODBC_CONFIG_DSN
    Remove = 3,  // ODBC_REMOVE_DSN
};

// The refused names' message, as the sheet shows it and the installer's queue reports it.
inline constexpr char kInvalidNameText[] =
    "Invalid data source name.  The first character must be a letter, and the name cannot contain any of the "
    "following characters:  [ ] { } ( ) ? * = ! @ , ;";

// Why a setup step failed: the installer's error code (ODBC_ERROR_...) and its text.
struct SetupFailure {
    std::uint32_t code = 0;  // 0: none
    std::string text;
};

// One ConfigDSN call: the request, the keyword rows with one value each, and the names.
struct SetupContext {
    SetupRequest request = SetupRequest::Add;
    bool hasWindow = false;
    std::string driver;  // the driver's description, the odbcinst.ini section
    std::vector<BaseKeywordDescriptor> rows;
    std::vector<std::optional<std::string>> values;  // one per row; none: not written
    std::string passedName;  // DSN as given, to tell a rename
    std::string workingName;  // the name written: DSN, the sheet's name field, or SAVEFILE's file
    bool saveFile = false;
    // Attributes that name no row, written through unchanged; "Driver" and the special keys are
    // never among them.
    std::vector<std::pair<std::string, std::string>> otherAttributes;
    SetupFailure failure;

    // The row of a long or short keyword (case ignored), or null.
    std::optional<std::size_t> rowOf(std::string_view keyword) const;
};

// A context over the rows, values not yet resolved.
SetupContext makeSetupContext(std::span<const BaseKeywordDescriptor> rows, SetupRequest request,
                              std::string_view driver, bool hasWindow);

// Reads the attribute list (keyword=value texts, each ended by a NUL, the list by an empty text;
// null is the empty list) and resolves every row's value: the attribute under the long keyword,
// else the short one; in SAVEFILE mode, else the row's default; otherwise the data source's stored
// value (read whole), and when that is empty, the default. 0, or 1 with the failure set.
int parseSetupAttributes(SetupContext& context, const char* attributes);

// Writes the working name's data source: the keys the data source holds beyond the rows and the
// other attributes are kept, each row with a value is written in its stored form, and a rename
// writes the new section whole before it removes the old one. 0, or 1 with the failure set.
int writeDataSource(SetupContext& context);

// Removes the working name's data source. 0, or 1 with the failure set.
int removeDataSource(SetupContext& context);

// SAVEFILE's connection string: "DRIVER=" and the driver (without its braces), then
// "keyword=value;" for every row with a non-empty value (a combo row's number; braces around a
// value that needs them).
std::string saveFileConnectionString(const SetupContext& context);

// The value a row stores: a combo value "digits - text" is cut after the digits; a scrambled row's
// clear value becomes its 0xFF form.
std::string storedValue(const BaseKeywordDescriptor& row, std::string_view value);
// The number of a combo value "digits - text" ("0 - None" is 0); any other value as it stands.
std::string comboNumber(std::string_view value);

// Chooses a translator as the installer's dialog does (SQLGetTranslator): false when nothing was
// chosen. Tests put one in place; null restores the installer's.
using SetupTranslatorChooser = bool (*)(void* window, std::string& name, std::string& library, std::uint32_t& option);
SetupTranslatorChooser setTranslatorChooser(SetupTranslatorChooser chooser);

// Lets the user choose the data source's translator and appends the hidden rows TranslationName,
// TranslationDll and TranslationOption with the choice (cleared when no library was chosen). 0;
// 1 when nothing was chosen, which changes nothing and is no failure.
int addTranslatorKeywords(SetupContext& context, void* window);

// ConfigDSN (declared for the exports in framework/baseinstaller.h): `connectionOut` receives
// SAVEFILE's connection string for the driver's own callers; an OutStrAddr attribute is never
// read as an address.
