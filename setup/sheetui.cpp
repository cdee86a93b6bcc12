// setup/sheetui.cpp
//
// The General page over the dialog program's protocol. A field travels as "f<control id>" with
// its limit as "max<control id>"; a disabled field is named by "off". The other pages keep the
// values their rows were given, which the model writes unchanged.
#include "setup/sheetui.h"

#include <string>

#include "foundation/zohelp.h"
#include "foundation/zomessages.h"
#include "foundation/zopromptwire.h"
#include "foundation/zotextconv.h"
#include "framework/baseprompt.h"
#include "resources/tzmessageids.h"

namespace {
constexpr char kHelpContext[] = "ODBC";

std::string narrow(const std::u16string& text)
{
    std::string out;
    utf16ToNarrow(text, ZoTextEncoding::Utf8, out);
    return out;
}

SetupPage* generalPage(SetupSheet& sheet)
{
    for (SetupPage& page : sheet.pages())
        if (page.titleId == kMsgSetupGeneral)
            return &page;
    return nullptr;
}

ZoPromptMessage sheetForm(SetupSheet& sheet, const SetupPage& page)
{
    ZoPromptMessage form{.verb = "sheet"};
    form.add("caption", narrow(loadMessageText(SetupSheet::kCaptionId)));
    form.add("page", narrow(loadMessageText(page.titleId)));
    form.add("test", narrow(loadMessageText(kMsgSetupTestConnect)));
    for (const SetupField& field : page.fields) {
        const std::string id = std::to_string(field.controlId);
        form.add("f" + id, field.text);
        if (field.textLimit != 0)
            form.add("max" + id, std::to_string(field.textLimit));
        if (!field.enabled)
            form.add("off", id);
    }
    form.add("focus", std::to_string(page.focusControl));
    return form;
}

void takeFields(SetupPage& page, const ZoPromptMessage& event)
{
    for (SetupField& field : page.fields)
        if (field.enabled)
            if (const std::string* text = event.find("f" + std::to_string(field.controlId)))
                field.text = *text;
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
    SetupPage* page = generalPage(sheet);
    if (!page || ui.send(sheetForm(sheet, *page)) != 0)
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
            takeFields(*page, event);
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
            takeFields(*page, event);
            sheet.testConnect(window, sink);
        } else if (event.verb == "help") {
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
