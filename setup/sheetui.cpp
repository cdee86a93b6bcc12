// setup/sheetui.cpp
//
// The sheet's four pages over the dialog program's protocol. Each page opens with "page" (its
// title) and "focus" when it names a first control; its fields follow. An edit or combo field
// travels as "f<control id>" (a combo list's entries as repeated "e<control id>"), a check box
// or radio button as "c<control id>" ("1" or "0"), an About text as "t<control id>"; a limit
// is "max<control id>" and a disabled field is named by "off". The program reports which page
// is up, so Help shows that page's topic.
#include "setup/sheetui.h"

#include <string>

#include "foundation/zohelp.h"
#include "foundation/zomessages.h"
#include "foundation/zopromptwire.h"
#include "foundation/zotextconv.h"
#include "framework/baseprompt.h"
#include "resources/tzmessageids.h"

namespace {
using Kind = BaseKeywordControlKind;

constexpr char kHelpContext[] = "ODBC";

std::string narrow(const std::u16string& text)
{
    std::string out;
    utf16ToNarrow(text, ZoTextEncoding::Utf8, out);
    return out;
}

// Radio buttons and both kinds of check box show a checked state, not a text.
bool checkable(const SetupField& field)
{
    return field.row && (field.kind == Kind::Check || field.kind == Kind::Radio || field.kind == Kind::YesNoCheck);
}

ZoPromptMessage sheetForm(SetupSheet& sheet)
{
    ZoPromptMessage form{.verb = "sheet"};
    form.add("caption", narrow(loadMessageText(SetupSheet::kCaptionId)));
    form.add("test", narrow(loadMessageText(kMsgSetupTestConnect)));
    for (const SetupPage& page : sheet.pages()) {
        form.add("page", narrow(loadMessageText(page.titleId)));
        if (page.focusControl != 0)
            form.add("focus", std::to_string(page.focusControl));
        for (const SetupField& field : page.fields) {
            const std::string id = std::to_string(field.controlId);
            if (!field.row && field.controlId != kDataSourceNameControl) {
                form.add("t" + id, field.text);
                continue;
            }
            if (checkable(field)) {
                form.add("c" + id, field.checked ? "1" : "0");
            } else {
                for (const std::string& entry : field.entries)
                    form.add("e" + id, entry);
                form.add("f" + id, field.text);
            }
            if (field.textLimit != 0)
                form.add("max" + id, std::to_string(field.textLimit));
            if (!field.enabled)
                form.add("off", id);
        }
    }
    return form;
}

void takeFields(SetupSheet& sheet, const ZoPromptMessage& event)
{
    for (SetupPage& page : sheet.pages()) {
        for (SetupField& field : page.fields) {
            if (!field.enabled)
                continue;
            const std::string id = std::to_string(field.controlId);
            if (checkable(field)) {
                if (const std::string* state = event.find("c" + id))
                    field.checked = *state == "1";
            } else if (field.row || field.controlId == kDataSourceNameControl) {
                if (const std::string* text = event.find("f" + id))
                    field.text = *text;
            }
        }
    }
}

// The page a "help" names by its position; the first when it names none.
const SetupPage* pageOf(SetupSheet& sheet, const ZoPromptMessage& event)
{
    const std::string index = event.value("page");
    std::size_t i = 0;
    if (!index.empty() && index.find_first_not_of("0123456789") == std::string::npos && index.size() < 3)
        i = std::stoul(index);
    return i < sheet.pages().size() ? &sheet.pages()[i] : nullptr;
}

// The model's messages, each one message box of the program.
class ProgramSink final : public SetupMessageSink {
public:
    explicit ProgramSink(BasePromptUi& ui) : ui_(ui) {}
    void show(std::string_view text, std::string_view caption, SetupMessageIcon icon) override
    {
        ZoPromptMessage box{.verb = "message"};
        box.add("text", std::string(text)).add("caption", std::string(caption));
        box.add("icon",
                icon == SetupMessageIcon::Error         ? "error"
                    : icon == SetupMessageIcon::Warning ? "warning"
                                                        : "information");
        if (ui_.send(box) != 0)
            gone = true;
    }
    bool gone = false;

private:
    BasePromptUi& ui_;
};
}  // namespace

int runSheetDialog(SetupSheet& sheet, void* window, BasePromptUi& ui, bool& saved)
{
    saved = false;
    if (sheet.pages().empty() || ui.send(sheetForm(sheet)) != 0)
        return 1;
    ProgramSink sink(ui);
    bool shown = false;
    for (;;) {
        ZoPromptMessage event;
        if (ui.receive(event) != 0 || sink.gone)
            return shown ? 2 : 1;
        if (event.verb == "shown") {
            shown = true;
        } else if (event.verb == "apply") {
            // Every page's fields come with each OK and Apply, and the save goes through the
            // whole sheet, as Apply on any page saves through the General page.
            takeFields(sheet, event);
            // A refused save keeps the sheet open; its message is already on screen.
            if (sheet.apply(sink) != 0)
                continue;
            saved = true;
            if (event.value("close") == "1") {
                ui.send({.verb = "close"});
                return 0;
            }
        } else if (event.verb == "cancel") {
            ui.send({.verb = "close"});
            return 0;
        } else if (event.verb == "test") {
            takeFields(sheet, event);
            sheet.testConnect(window, sink);
        } else if (event.verb == "translate") {
            sheet.chooseTranslator(window, sink);
        } else if (event.verb == "help") {
            const SetupPage* page = pageOf(sheet, event);
            // The About page has no topic.
            if (!page || !*page->helpTopic)
                continue;
            const ZoHelpOutcome help = showHelpTopic(sheet.context().driver.c_str(), page->helpTopic, kHelpContext);
            if (help.result == 1)
                sink.show(narrow(help.message), narrow(help.caption), SetupMessageIcon::Information);
        }
    }
}

bool showSheetInDialogProgram(SetupSheet& sheet, void* window, bool& saved)
{
    std::unique_ptr<BasePromptUi> ui = openPromptUi();
    // A program that ended before its window was on screen showed nothing: ConfigDSN writes what
    // it was given. One that ended later took the user's last OK or Apply with it.
    return ui && runSheetDialog(sheet, window, *ui, saved) != 1;
}
