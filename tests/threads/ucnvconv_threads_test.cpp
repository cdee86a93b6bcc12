// Two threads, each converting through its own converter set and posting to its own
// diagnostics list, while both open converters from ICU's shared data (run under
// ThreadSanitizer in CI).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "foundation/ucnvconv.h"
#include "foundation/ucnvmib.h"
#include "foundation/ucnvtext.h"
#include "foundation/zoerror.h"

namespace {
// Failures are counted in the shared atomic, and a true or non-zero result from a conversion
// counts as one.
void convertRounds(std::atomic<int>& failures, std::int32_t firstMib)
{
    ZoErrorList list;
    ZoErrorListScope scope(&list);
    CharConverterSet set;
    if (set.initCaches(31)) {
        ++failures;
        return;
    }
    // Latin-1 has neither the two Japanese characters nor the euro sign, so the conversions below
    // rely on substitution to succeed.
    set.setPolicy(CharConverterSet::kSubstituteAndWarn);
    const std::int32_t mibs[] = {firstMib, kMibWindows31J, kMibGb18030, kMibLatin1, kMibWindows1252, 2028};
    const std::u16string text = u"Gr\u00fc\u00dfe \u65e5\u672c \u20ac!";
    for (int round = 0; round < 300; ++round) {
        for (std::int32_t mib : mibs) {
            char bytes[64] = {};
            ZoConversionCounts counts;
            if (set.utf16ToCodePage(mib, text.data(), text.size(), false, bytes, sizeof bytes, &counts)) {
                ++failures;
                continue;
            }
            std::u16string back;
            // Only the length is compared, because substituted characters do not come back as they
            // were. Each still returns as one unit, so the 11 units of the text stay 11.
            if (set.toUtf16(mib, std::string_view(bytes, counts.written), back) || back.size() != text.size())
                ++failures;
        }
        std::u16string wide;
        if (utf16FromMib(kMibWindows31J, "\x93\xfa", wide) || wide != u"\u65e5")
            ++failures;
        if (mibForConverterName("cp932") != 17)
            ++failures;
        // Drops what this round's substitutions posted, so the list does not grow over 300 rounds.
        list.clear();
    }
}
}  // namespace

TEST(ConverterSetThreads, TwoThreadsEachWithItsOwnSet)
{
    std::atomic<int> failures{0};
    // std::thread copies its arguments and an atomic cannot be copied, hence std::ref. The two
    // threads begin with different code pages.
    std::thread a(convertRounds, std::ref(failures), kMibUtf8);
    std::thread b(convertRounds, std::ref(failures), kMibGb18030);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
}
