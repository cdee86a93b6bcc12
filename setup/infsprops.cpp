// setup/infsprops.cpp
//
// ODBCINSTGetProperties: unixODBC's setup tools build their data-source editor from a list of
// properties that the Setup library appends to the ones the installer starts it with (the name,
// the description, the driver), and write the values themselves, never through ConfigDSN. So
// every list offers the values a data source stores (a combo row's numbers, "1" or "0" for a
// check box), not the texts the sheet shows. The installer frees each property, its prompt-data
// array and its help text with free(): they are allocated with calloc here, and the texts the
// arrays point to are static, as the installer never frees them.
#include <odbcinstext.h>

#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/zotext.h"
#include "framework/baseinstaller.h"
#include "informix/infconn.h"
#include "setup/propshet.h"

namespace {
using Kind = BaseKeywordControlKind;

bool equalNoCase(std::string_view a, std::string_view b) { return equalCountedNoCase(a, b, ZoTextEncoding::Ansi); }

// The keyword rows' lists, made once: the installer keeps pointers to their texts.
struct RowPrompt {
    int promptType;
    std::vector<std::string> entries;
    std::string value;
};

const std::vector<RowPrompt>& rowPrompts()
{
    static const std::vector<RowPrompt> prompts = [] {
        std::vector<RowPrompt> list;
        for (const BaseKeywordDescriptor& row : infKeywordTable()) {
            RowPrompt prompt{ODBCINST_PROMPTTYPE_TEXTEDIT, {}, row.defaultValue};
            switch (row.controlKind) {
            case Kind::Edit: break;
            case Kind::ScrambledEdit: prompt.promptType = ODBCINST_PROMPTTYPE_TEXTEDIT_PASSWORD; break;
            case Kind::Hidden: prompt.promptType = ODBCINST_PROMPTTYPE_HIDDEN; break;
            case Kind::Combo: prompt.promptType = ODBCINST_PROMPTTYPE_COMBOBOX; break;
            case Kind::Check: prompt.entries = {"0", "1"}; break;
            case Kind::YesNoCheck: prompt.entries = {"Yes", "No"}; break;
            case Kind::Radio: prompt.entries = {"", row.choices}; break;
            case Kind::ComboList:
                for (const std::string& entry : comboListEntries(row.choices))
                    prompt.entries.push_back(comboListValue(entry));
                prompt.value = comboListValue(row.defaultValue);
                break;
            }
            if (!prompt.entries.empty())
                prompt.promptType = ODBCINST_PROMPTTYPE_LISTBOX;
            list.push_back(std::move(prompt));
        }
        return list;
    }();
    return prompts;
}

}  // namespace

int listSetupProperties(tODBCINSTPROPERTY* property)
{
    if (!property)
        return ODBCINST_ERROR;
    ODBCINSTPROPERTY* last = property;
    while (last->pNext)
        last = last->pNext;
    const std::span<const BaseKeywordDescriptor> rows = infKeywordTable();
    const std::vector<RowPrompt>& prompts = rowPrompts();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The installer lists the description itself, ahead of the property it hands over.
        if (equalNoCase(rows[i].longKeyword, "Description"))
            continue;
        auto* added = static_cast<ODBCINSTPROPERTY*>(std::calloc(1, sizeof(ODBCINSTPROPERTY)));
        if (!added)
            return ODBCINST_ERROR;
        std::strncpy(added->szName, rows[i].longKeyword, INI_MAX_PROPERTY_NAME);
        std::strncpy(added->szValue, prompts[i].value.c_str(), INI_MAX_PROPERTY_VALUE);
        added->nPromptType = prompts[i].promptType;
        if (!prompts[i].entries.empty()) {
            const std::size_t count = prompts[i].entries.size();
            added->aPromptData = static_cast<char**>(std::calloc(count + 1, sizeof(char*)));
            if (!added->aPromptData) {
                std::free(added);
                return ODBCINST_ERROR;
            }
            for (std::size_t e = 0; e < count; ++e)
                added->aPromptData[e] = const_cast<char*>(prompts[i].entries[e].c_str());
        }
        last->pNext = added;
        last = added;
    }
    return ODBCINST_SUCCESS;
}
