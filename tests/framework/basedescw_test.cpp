// tests/framework/basedescw_test.cpp
//
// The Unicode twins of the descriptor functions over a statement with no driver: text fields
// come back as UTF-16 (bytes for SQLGetDescFieldW, characters for SQLGetDescRecW), cut on whole
// units with the whole length and one truncation warning, a long name fetched whole first;
// SQLSetDescFieldW converts SQL_DESC_NAME by its byte length; other fields pass untouched.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/basedesc.h"
#include "framework/basestmt.h"
#include "support/diagnostics_capture.h"
#include "support/fakes.h"

namespace {
struct WideDescriptors : ::testing::Test {
    BaseEnv environment{fakeDriver()};
    FakeConnection connection{environment};
    FakeStatement statement{connection};
    BaseIRD& ird = statement.ird();

    void SetUp() override
    {
        statement.setCursorState(BaseCursorState::Prepared);
        ASSERT_EQ(ird.setRecordCount(2), 0);
        ird.irdRecord(1)->name = "Kund\xC3\xA4\xF0\x9D\x84\x9E";  // "Kundä" and U+1D11E: 7 units
        ird.irdRecord(2)->name = std::string(300, 'n');
    }
    std::vector<std::string> states(BaseDescriptor& descriptor) { return diagnosticStates(descriptor.diagnostics()); }
};

std::u16string unitsOf(const std::vector<char>& bytes, std::size_t units)
{
    std::u16string text(units, u'\0');
    std::memcpy(text.data(), bytes.data(), 2 * units);
    return text;
}
}  // namespace

TEST_F(WideDescriptors, TextFieldsComeBackInUtf16)
{
    const struct {
        SQLINTEGER bufferLength;  // bytes
        std::u16string written;
    } cases[] = {
        {16, u"Kund\u00e4\U0001D11E"}, {15, u"Kund\u00e4"}, {14, u"Kund\u00e4"}, {13, u"Kund\u00e4"}, {3, u""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bufferLength);
        std::vector<char> buffer(static_cast<std::size_t>(c.bufferLength) + 1, 'X');
        SQLINTEGER length = 0;
        const bool whole = c.bufferLength >= 16;
        EXPECT_EQ(ird.getDescFieldW(1, SQL_DESC_NAME, buffer.data(), c.bufferLength, &length),
                  whole ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO);
        EXPECT_EQ(length, 14) << "bytes of the whole name";
        EXPECT_EQ(unitsOf(buffer, c.written.size() + 1), c.written + u'\0') << "terminated";
        EXPECT_EQ(buffer.back(), 'X');
        EXPECT_EQ(states(ird), whole ? std::vector<std::string>{} : std::vector<std::string>{"01004"});
    }
    // The record's name in characters; a name longer than the first scratch is fetched whole and
    // the application sees one warning, for its own buffer.
    SQLWCHAR name[100];
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT type = 0;
    EXPECT_EQ(ird.getDescRecW(1, name, 100, &nameLength, &type, nullptr, nullptr, nullptr, nullptr, nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(name)), u"Kund\u00e4\U0001D11E");
    EXPECT_EQ(nameLength, 7);
    EXPECT_EQ(ird.getDescRecW(1, name, 7, &nameLength, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(name)), u"Kund\u00e4") << "the pair is not split";
    EXPECT_EQ(ird.getDescRecW(2, name, 100, &nameLength, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(name)), std::u16string(99, u'n'));
    EXPECT_EQ(nameLength, 300);
    EXPECT_EQ(states(ird), std::vector<std::string>{"01004"});
    EXPECT_EQ(ird.getDescRecW(2, nullptr, 0, &nameLength, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(nameLength, 300) << "the length alone";
    EXPECT_EQ(ird.getDescRecW(3, name, 100, &nameLength, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              SQL_NO_DATA);
    EXPECT_EQ(ird.getDescFieldW(1, SQL_DESC_NAME, name, -2, nullptr), SQL_ERROR);
    EXPECT_EQ(states(ird), std::vector<std::string>{"HY090!"});
    // A number passes with its length marker as the application gave it.
    SQLSMALLINT count = 0;
    EXPECT_EQ(ird.getDescFieldW(0, SQL_DESC_COUNT, &count, SQL_IS_SMALLINT, nullptr), SQL_SUCCESS);
    EXPECT_EQ(count, 2);
}

TEST_F(WideDescriptors, SetDescFieldConvertsTheNameByItsByteLength)
{
    BaseDescriptor& ipd = statement.ipd();
    auto narrowName = [&] {
        char buffer[32] = {};
        EXPECT_EQ(ipd.getDescField(1, SQL_DESC_NAME, buffer, sizeof buffer, nullptr), SQL_SUCCESS);
        return std::string(buffer);
    };
    const std::u16string name = u"p\u00e4r\U0001D11E";
    auto* value = const_cast<char16_t*>(name.c_str());
    EXPECT_EQ(ipd.setDescFieldW(1, SQL_DESC_NAME, value, SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(narrowName(), "p\xC3\xA4r\xF0\x9D\x84\x9E");
    EXPECT_EQ(ipd.setDescFieldW(1, SQL_DESC_NAME, value, 4), SQL_SUCCESS) << "4 bytes: two units";
    EXPECT_EQ(narrowName(), "p\xC3\xA4");
    for (SQLINTEGER length : {3, -1, SQLINTEGER{SQL_IS_UINTEGER}}) {
        EXPECT_EQ(ipd.setDescFieldW(1, SQL_DESC_NAME, value, length), SQL_ERROR) << length;
        EXPECT_EQ(states(ipd), std::vector<std::string>{"HY090!"});
    }
    EXPECT_EQ(narrowName(), "p\xC3\xA4") << "a refused name changes nothing";
    EXPECT_EQ(ipd.setDescFieldW(1, SQL_DESC_CONCISE_TYPE, reinterpret_cast<SQLPOINTER>(SQL_INTEGER), SQL_IS_SMALLINT),
              SQL_SUCCESS);
    SQLSMALLINT type = 0;
    EXPECT_EQ(ipd.getDescField(1, SQL_DESC_CONCISE_TYPE, &type, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(type, SQL_INTEGER);
}
