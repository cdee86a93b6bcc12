// setup/propshet.cpp
//
// The sheet's pages and the rules by which a field shows a row's value and gives it back. A row
// whose control is on no page keeps its value; the data-source name and the description take the
// sheet's own limits (32 and 255 characters), which stand over the description row's 80.
#include "setup/propshet.h"

#include <odbcinst.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>

#include "foundation/zoerror.h"
#include "foundation/zoscramble.h"
#include "foundation/zotext.h"
#include "framework/base.h"
#include "framework/baseprompt.h"
#include "setup/sheetui.h"

namespace {
using Kind = BaseKeywordControlKind;

constexpr std::uint32_t kNameLimit = 32;
constexpr std::uint32_t kDescriptionLimit = 255;
// The characters a control gives back, or its own limit when that is longer: AlternateServers
// takes 1000.
constexpr std::size_t kReturnedLimit = 255;

// A page before it meets a call's rows. The SetupSheet constructor copies each layout into a
// SetupPage and turns `controls` into fields in this order, dropping the controls that no row
// uses.
struct PageLayout {
    const char* name;
    std::uint32_t templateId;
    std::uint32_t titleId;
    const char* helpTopic;
    std::uint32_t focusControl;
    std::vector<std::uint32_t> controls;
};

// The order here is the order of the pages on screen, and a "help" event names its page by that
// position. The constructor recognises the About page by its template id 10, so the two must
// change together.
const PageLayout kPages[] = {
    {"General",
     3,
     20163,
     "infwpgeneral",
     kDataSourceNameControl,
     {kDataSourceNameControl, kDescriptionControl, 300, 301, 302, 303, 304}},
    {"Advanced", 5, 20161, "infwpadvanced", 310, {310, 313, 318, 325}},
    {"Failover", 6, 20165, "infwpfail", 0, {320, 321, 322, 323}},
    {"About", 10, 20160, "", 0, {605, 606, 607, 608}},
};

std::atomic<SetupSheetUi> sheetUi{nullptr};

bool equalNoCase(std::string_view a, std::string_view b) { return equalCountedNoCase(a, b, ZoTextEncoding::Ansi); }

// An empty prefix matches every text, so callers must rule it out first.
bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equalNoCase(text.substr(0, prefix.size()), prefix);
}

// The date and size stay empty when the driver's path is unknown or stat fails; the version is
// filled in either way.
SetupAboutFacts aboutFacts()
{
    SetupAboutFacts facts;
    facts.driverPath = driverModulePath();
    facts.version = installedDriver().fileVersionString();
    struct stat info {};
    if (!facts.driverPath.empty() && ::stat(facts.driverPath.c_str(), &info) == 0) {
        std::tm local{};
        localtime_r(&info.st_mtime, &local);
        char text[64];
        std::snprintf(text, sizeof text, "%02i/%02i/%04i", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
        facts.date = text;
        std::snprintf(text, sizeof text, "%li bytes", static_cast<long>(info.st_size));
        facts.size = text;
    }
    return facts;
}
}  // namespace

std::string comboListValue(std::string_view text) { return std::string(text.substr(0, text.find_first_of(" \t"))); }

// Adjacent commas yield an empty entry, but a trailing one yields none: "a,,b," gives "a", "" and
// "b".
std::vector<std::string> comboListEntries(std::string_view choices)
{
    std::vector<std::string> entries;
    while (!choices.empty()) {
        const std::size_t comma = choices.find(',');
        std::string_view entry = choices.substr(0, comma);
        // For a blank entry the search returns npos; min cuts that to the entry's size, because
        // remove_prefix must not go past the end.
        entry.remove_prefix(std::min(entry.find_first_not_of(" \t"), entry.size()));
        entries.emplace_back(entry);
        choices.remove_prefix(comma == std::string_view::npos ? choices.size() : comma + 1);
    }
    return entries;
}

// An absent value shows exactly as an empty one. Text and checked state start afresh, while
// `enabled` and, for kinds that set no limit, `textLimit` keep what they had.
void showValue(const BaseKeywordDescriptor& row, const std::optional<std::string>& value, SetupField& field)
{
    const std::string stored = value.value_or("");
    field.kind = row.controlKind;
    field.text.clear();
    field.checked = false;
    switch (row.controlKind) {
    case Kind::Edit:
        field.textLimit = row.maxLength;
        field.text = stored;
        break;
    case Kind::Radio: field.checked = equalNoCase(stored, row.choices); break;
    // Only an exact "1" checks the box. Any other stored value, or none, shows unchecked and is
    // given back as "0" by returnedValue.
    case Kind::Check: field.checked = stored == "1"; break;
    case Kind::YesNoCheck: field.checked = equalNoCase(stored, "Yes"); break;
    case Kind::Combo: field.text = stored; break;
    case Kind::ComboList: {
        // A combo box selects the first entry that begins with the text, so a stored "05"
        // shows as "05 Sec.".
        field.entries = comboListEntries(row.choices);
        const auto entry = std::find_if(field.entries.begin(), field.entries.end(), [&](const std::string& e) {
            return !stored.empty() && startsWithNoCase(e, stored);
        });
        // A stored value that begins no entry stays as the text, so reading the controls does not
        // replace it with a listed choice.
        field.text = entry != field.entries.end() ? *entry : stored;
        break;
    }
    case Kind::Hidden: break;
    case Kind::ScrambledEdit: {
        field.textLimit = row.maxLength;
        std::string clear;
        // A scrambled value that cannot be decoded shows as empty text rather than in its
        // scrambled form.
        field.text = isScrambledValue(stored) ? (decodeScrambledValue(stored, clear) == 0 ? clear : "") : stored;
        break;
    }
    }
}

std::optional<std::string> returnedValue(const SetupField& field, const BaseKeywordDescriptor& row)
{
    // The field's limit only ever raises the cut: limits of 0 and 32 both allow 255 characters, a
    // limit of 1000 allows 1000.
    const std::string text = field.text.substr(0, std::max<std::size_t>(kReturnedLimit, field.textLimit));
    switch (row.controlKind) {
    case Kind::Edit:
    case Kind::Combo:
    case Kind::ScrambledEdit: return text;
    // An unchecked button clears its row's value, whereas an unchecked check box stores an
    // explicit "0" or "No".
    case Kind::Radio: return field.checked ? std::optional<std::string>(row.choices) : std::nullopt;
    case Kind::Check: return std::string(field.checked ? "1" : "0");
    case Kind::ComboList: return comboListValue(text);
    case Kind::YesNoCheck: return std::string(field.checked ? "Yes" : "No");
    case Kind::Hidden: break;
    }
    return std::nullopt;
}

// Keeps references to the context and `connectionOut`, so both must outlive the sheet. Fields
// point at rows by index, so rows must keep their positions. The fields hold no values until
// initControls runs.
SetupSheet::SetupSheet(SetupContext& context, std::string* connectionOut)
    : context_(context), connectionOut_(connectionOut)
{
    for (const PageLayout& layout : kPages) {
        SetupPage page{layout.name, layout.templateId, layout.titleId, layout.helpTopic, layout.focusControl, {}};
        for (std::uint32_t control : layout.controls) {
            SetupField field{.controlId = control};
            // The search runs to the end, so when several visible rows share a control the last
            // one wins.
            for (std::size_t i = 0; i < context_.rows.size(); ++i)
                if (context_.rows[i].controlId == control && context_.rows[i].controlKind != Kind::Hidden)
                    field.row = i;
            // A control without a row gets no field, except the data-source name and the About
            // texts, which are filled from elsewhere.
            if (field.row || control == kDataSourceNameControl || layout.templateId == 10)
                page.fields.push_back(std::move(field));
        }
        pages_.push_back(std::move(page));
    }
    about_ = aboutFacts();
}

// The pointer leads into the page's vector and holds only while that vector is unchanged.
SetupField* SetupSheet::field(std::uint32_t controlId)
{
    for (SetupPage& page : pages_)
        for (SetupField& f : page.fields)
            if (f.controlId == controlId)
                return &f;
    return nullptr;
}

void SetupSheet::initControls()
{
    for (SetupPage& page : pages_) {
        for (SetupField& f : page.fields) {
            if (f.row)
                showValue(context_.rows[*f.row], context_.values[*f.row], f);
            if (f.controlId == kDataSourceNameControl) {
                f.text = context_.workingName;
                f.textLimit = kNameLimit;
                // A file data source's name is its file; an added one keeps the name it was given.
                f.enabled =
                    !context_.saveFile && !(context_.request == SetupRequest::Add && !context_.workingName.empty());
            }
            // Must follow showValue, which has just set the limit from the row's own maxLength.
            if (f.controlId == kDescriptionControl)
                f.textLimit = kDescriptionLimit;
        }
    }
    const std::pair<std::uint32_t, const std::string*> facts[] = {
        {605, &about_.driverPath}, {606, &about_.version}, {607, &about_.date}, {608, &about_.size}};
    for (const auto& [control, text] : facts)
        if (SetupField* f = field(control))
            f->text = *text;
}

void SetupSheet::readControls()
{
    if (SetupField* name = field(kDataSourceNameControl))
        context_.workingName = name->text.substr(0, kReturnedLimit);
    // Marks the rows that a field has answered for; the loop below handles the rest.
    std::vector<bool> shown(context_.rows.size(), false);
    for (SetupPage& page : pages_) {
        for (SetupField& f : page.fields) {
            if (!f.row)
                continue;
            shown[*f.row] = true;
            context_.values[*f.row] = returnedValue(f, context_.rows[*f.row]);
        }
    }
    // A combo list row without a field is trimmed as if it had been shown, so "05 Sec." becomes
    // "05" on either path. An absent value stays absent.
    for (std::size_t i = 0; i < context_.rows.size(); ++i)
        if (!shown[i] && context_.rows[i].controlKind == Kind::ComboList && context_.values[i])
            context_.values[i] = comboListValue(*context_.values[i]);
}

int SetupSheet::apply(SetupMessageSink& sink)
{
    // The mark is process-wide, so while one sheet tests its connection, apply on any sheet only
    // reads.
    if (testConnectInProgress()) {
        readControls();
        return 0;
    }
    return save(sink);
}

// The fields are read before the name is checked, so a refused save still leaves the user's edits
// in the context.
int SetupSheet::save(SetupMessageSink& sink)
{
    readControls();
    if (context_.workingName.empty() || !SQLValidDSN(context_.workingName.c_str())) {
        sink.show(kInvalidNameText, "Error", SetupMessageIcon::Error);
        return 1;
    }
    // The SAVEFILE path succeeds even without a `connectionOut`, and never reaches
    // writeDataSource.
    if (context_.saveFile) {
        if (connectionOut_)
            *connectionOut_ = saveFileConnectionString(context_);
        return 0;
    }
    return writeDataSource(context_);
}

int SetupSheet::chooseTranslator(void* window, SetupMessageSink& sink)
{
    ZoErrorList diagnostics;
    // Declared after the list it points to, so it ends before the list is destroyed.
    ZoErrorListScope scope(&diagnostics);
    if (addTranslatorKeywords(context_, window) == 0)
        return 0;
    // Only the first diagnostic is shown; a failure that posted none returns 1 silently.
    if (diagnostics.size() > 0 && diagnostics.at(0)->messageText())
        sink.show(diagnostics.at(0)->messageText(), "Warning", SetupMessageIcon::Warning);
    return 1;
}

int SetupSheet::testConnect(void* window, SetupMessageSink& sink)
{
    // Must exist before apply, which would otherwise save the data source. It lasts until the
    // connection attempt has ended.
    TestConnectMark mark;
    apply(sink);
    // The leading :: is needed because this member hides the free function of the same name.
    return ::testConnect(context_, window, sink);
}

SetupSheetUi setSetupSheetUi(SetupSheetUi ui) { return sheetUi.exchange(ui); }

bool runSetupSheet(SetupContext& context, void* window, std::string* connectionOut, bool& saved)
{
    // A UI put in place comes first; otherwise the dialog program, where it can show a window.
    SetupSheetUi ui = sheetUi.load();
    // The fallback stays in the local variable, so availability is asked again on the next call
    // and a UI installed later still takes precedence.
    if (!ui && promptUiAvailable())
        ui = showSheetInDialogProgram;
    // Returns before a sheet is built, leaving the context and `saved` untouched.
    if (!ui)
        return false;
    SetupSheet sheet(context, connectionOut);
    // Must run before the UI: reading back unfilled fields would overwrite the context's values
    // with blanks.
    sheet.initControls();
    return ui(sheet, window, saved);
}
