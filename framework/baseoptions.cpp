// framework/baseoptions.cpp
//
// Reading the framework's connection options. getAttributeValue finds one option's text and
// where it came from; readCommonOptions walks the option table in order and stores each value
// on the connection. A number that is not one, or does not fit its field (also once multiplied
// into bytes or milliseconds), fails the connect with the foundation's number message, so a
// setting is never wrapped into another. Options that only configure an encrypted session are
// kept; asking for an encrypted session fails the connect, since none is made here.
#include "framework/baseoptions.h"

#include <array>
#include <cstring>

#include "foundation/ucnvapp.h"
#include "foundation/ucnvconv.h"
#include "foundation/ucnvmib.h"
#include "foundation/zonumber.h"
#include "foundation/zoprofile.h"
#include "foundation/zotext.h"
#include "foundation/zotextconv.h"
#include "foundation/zovalueparser.h"
#include "framework/baseconn.h"
#include "resources/tzmessageids.h"

namespace {
using Id = BaseOptionId;
using Form = BaseOptionForm;

// The order carries meaning, because later rows use what earlier ones stored. LockingOff needs the
// flag set by ApplicationUsingThreads, and Converter needs both the mode from ConversionErrors and
// the code page from ApplicationCodePage. A row without a fallback yields empty text when no
// source has the option; a Step row has no keywords and reads no option of its own through the
// loop.
constexpr BaseOptionRow kCommonOptions[] = {
    {.id = Id::Description, .longKey = "Description", .shortKey = "Desc"},
    {.id = Id::FileDsn, .longKey = "FileDsn"},
    {.id = Id::LogonId, .longKey = "LogonID", .shortKey = "UID"},
    {.id = Id::Password, .longKey = "Password", .shortKey = "PWD"},
    {.id = Id::ModifySql, .longKey = "ModifySql", .shortKey = "MS", .fallback = "1", .form = Form::OnUnlessZero},
    {.id = Id::WorkArounds, .longKey = "WorkArounds", .shortKey = "WA", .fallback = "0", .form = Form::UInt32},
    {.id = Id::WorkArounds2, .longKey = "WorkArounds2", .shortKey = "WA2", .fallback = "0", .form = Form::UInt32},
    {.id = Id::WorkArounds3, .longKey = "WorkArounds3", .shortKey = "WA3", .fallback = "0", .form = Form::UInt32},
    {.id = Id::DefaultLongDataBufferLength,
     .longKey = "DefaultLongDataBuffLen",
     .shortKey = "DLDBL",
     .fallback = "1024",
     .form = Form::UInt32},
    {.id = Id::EnlistRetryTimeout, .longKey = "EnlistRetryTimeout", .shortKey = "ERT", .fallback = "30"},
    {.id = Id::CatalogOptions, .longKey = "CatalogOptions", .shortKey = "CO", .fallback = "0", .form = Form::UInt32},
    {.id = Id::MaxRowsetSize, .longKey = "MaxRowsetSize", .shortKey = "MRS", .fallback = "0", .form = Form::UInt32},
    {.id = Id::FileHandles, .longKey = "FileHandles", .shortKey = "FH", .fallback = "0", .form = Form::UInt16},
    {.id = Id::TranslationLibrary, .longKey = "TranslationDLL"},
    {.id = Id::StaticToKeyset, .longKey = "StaticToKeyset", .shortKey = "STK", .fallback = "0", .form = Form::UInt16},
    {.id = Id::DriverCompatibility,
     .longKey = "DriverCompatibility",
     .shortKey = "DCOMP",
     .fallback = "0",
     .form = Form::UInt16},
    {.id = Id::UseLongQualifiers,
     .longKey = "UseLongQualifiers",
     .shortKey = "ULQ",
     .fallback = "0",
     .form = Form::UInt16},
    {.id = Id::UsePositiveScale,
     .longKey = "UsePositiveScale",
     .shortKey = "UPS",
     .fallback = "1",
     .form = Form::UInt16},
    {.id = Id::ApplicationUsingThreads,
     .longKey = "ApplicationUsingThreads",
     .shortKey = "AUT",
     .fallback = "1",
     .form = Form::UInt16},
    // The default depends on the driver: "1" where it lets the application choose its text forms.
    {.id = Id::SetUnicodeWorkarounds, .longKey = "SetUnicodeWorkarounds", .shortKey = "SUW"},
    {.id = Id::ThreadCapability, .longKey = "ThreadCapability", .shortKey = "TCA"},
    {.id = Id::LockingOff, .form = Form::Step},
    {.id = Id::StaticCursorLongColumnBufferLength,
     .longKey = "StaticCursorLongColBuffLen",
     .shortKey = "SCLCBL",
     .fallback = "4096",
     .form = Form::UInt32},
    {.id = Id::ConversionErrors,
     .longKey = "ReportCodepageConversionErrors",
     .shortKey = "RCCE",
     .fallback = "0",
     .form = Form::UInt16},
    {.id = Id::EncryptionMethod,
     .longKey = "EncryptionMethod",
     .shortKey = "EM",
     .fallback = "0",
     .form = Form::UInt16},
    {.id = Id::KeyStore, .longKey = "KeyStore", .shortKey = "KS"},
    {.id = Id::KeyStorePassword, .longKey = "KeyStorePassword", .shortKey = "KSP", .form = Form::Secret},
    {.id = Id::KeyPassword, .longKey = "KeyPassword", .shortKey = "KP", .form = Form::Secret},
    {.id = Id::TrustStore, .longKey = "TrustStore", .shortKey = "TS"},
    {.id = Id::TrustStorePassword, .longKey = "TrustStorePassword", .shortKey = "TSP", .form = Form::Secret},
    {.id = Id::HostNameInCertificate, .longKey = "HostNameInCertificate", .shortKey = "HNIC"},
    {.id = Id::ValidateServerCertificate, .longKey = "ValidateServerCertificate", .shortKey = "VSC", .fallback = "1"},
    {.id = Id::SslLibraryName, .longKey = "SSLLibName", .shortKey = "SLN"},
    {.id = Id::CryptoLibraryName, .longKey = "CryptoLibName", .shortKey = "CLN"},
    {.id = Id::ApplicationCodePage, .form = Form::Step},
    {.id = Id::Converter, .form = Form::Step},
    {.id = Id::ColumnSizeAsCharacter,
     .longKey = "ColumnSizeAsCharacter",
     .shortKey = "CSAC",
     .fallback = "0",
     .form = Form::OnUnlessZero},
    {.id = Id::ReportBinaryPrecision,
     .longKey = "ReportBinaryPrecision",
     .shortKey = "RBP",
     .fallback = "1",
     .form = Form::OnWhenOne},
    {.id = Id::PacketLogging,
     .longKey = "EnablePacketLogging",
     .shortKey = "EPL",
     .fallback = "0",
     .form = Form::OnUnlessZero},
    {.id = Id::FallbackMapping,
     .longKey = "EnableFallbackMapping",
     .shortKey = "EFM",
     .fallback = "0",
     .form = Form::OnUnlessZero},
    {.id = Id::SocketSendBufferSize,
     .longKey = "SocketSendBufferSize",
     .shortKey = "SSBS",
     .fallback = "0",
     .form = Form::UInt32},
    {.id = Id::SocketReceiveBufferSize,
     .longKey = "SocketReceiveBufferSize",
     .shortKey = "SRBS",
     .fallback = "0",
     .form = Form::UInt32},
    {.id = Id::SocketMaxReadSize, .longKey = "SocketMaxReadSize", .shortKey = "SMRS", .fallback = "0"},
    {.id = Id::OctetSizeCalculation,
     .longKey = "OctetSizeCalculation",
     .shortKey = "OSC",
     .fallback = "0",
     .form = Form::OnUnlessZero},
    {.id = Id::Driver, .longKey = "Driver", .shortKey = "DRVR"},
};

// Being constexpr, this runs inside the assertion below and costs nothing at run time. It ties
// each row's position to the numeric value of its id, so a new option goes into the enumeration
// and the table at the same place.
constexpr bool inIdOrder(std::span<const BaseOptionRow> rows)
{
    // A swapped, repeated or skipped id shows at the first position that disagrees: ids 0, 1, 3
    // fail at index 2.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (static_cast<std::size_t>(rows[i].id) != i)
            return false;
    return true;
}
static_assert(inIdOrder(kCommonOptions), "one row per option, in the order they are read");

constexpr std::size_t kProfileValueSize = 2048;
// Stands in for a MaxRowsetSize of 0, which is also that option's default.
constexpr std::uint32_t kDefaultRowsetLimit = 10000;
constexpr std::uint32_t kSmallestLongColumnBuffer = 80;
constexpr std::int32_t kSmallestSocketRead = 8192;
constexpr std::size_t kConverterCacheSize = 31;

// True when the number text failed only because it is too large; the record stays.
bool lastFailureWasRange()
{
    // There may be no current list, or an empty one; both count as no range failure.
    ZoErrorList* list = currentErrorList();
    ZoError* last = list ? list->last() : nullptr;
    return last && last->messageId() == kMsgNumberOutOfRange;
}

// A value multiplied into a larger unit, refused when the product does not fit 32 bits.
int scaled(const BaseOptionValue& value, std::uint32_t number, std::uint32_t factor, std::uint32_t& out)
{
    // One operand is widened before multiplying, so the product is formed in 64 bits and cannot
    // wrap before it is tested.
    const std::uint64_t product = std::uint64_t{number} * factor;
    // With a factor of 1024, the number 4194303 gives 4294966272 and fits, while 4194304 gives
    // 4294967296, one past the limit, and is refused. The message carries the user's own text, and
    // the output is left untouched.
    if (product > UINT32_MAX) {
        raiseError(kMsgNumberOutOfRange)->addTextParam(value.text);
        return 1;
    }
    out = static_cast<std::uint32_t>(product);
    return 0;
}

// A missing key and an empty one both come back as empty text, because the fallback given is
// empty. Callers rely on this to move on to the next source.
std::string readProfile(const char* section, const char* key, const char* file = kOdbcIni)
{
    char buffer[kProfileValueSize] = {};
    const std::size_t n = getProfileString(section, key, "", buffer, sizeof buffer, file);
    std::string value(buffer, n);
    // The value may be a password, so the stack copy is overwritten. explicit_bzero is used
    // because a plain memset just before the return may be dropped by the optimiser. The returned
    // string is the caller's to wipe.
    explicit_bzero(buffer, sizeof buffer);
    return value;
}

// Quotes are ordinary characters of a connection string; a value that is wholly enclosed in
// apostrophes or quotation marks with every inner one doubled loses them, so a value written
// in quotes by an older completed connection string reads back as it was.
void unquoteValue(std::string& value, ZoTextEncoding encoding)
{
    // A single character cannot both open and close a quotation, so a lone apostrophe stays as it
    // is.
    if (value.size() < 2 || (value.front() != '\'' && value.front() != '"'))
        return;
    // The text shrinks in place and is then cut to the new length: 'it''s' becomes it's. The
    // encoding is passed so that the text can be stepped by whole characters, as a byte inside a
    // multi-byte character may look like a quote.
    value.resize(unquoteInPlace(value.data(), value.size(), value.front(), encoding));
}

bool startsWith(const std::string& text, char c) { return !text.empty() && text.front() == c; }
}  // namespace

std::span<const BaseOptionRow> commonOptionTable() { return kCommonOptions; }

// The bytes must be overwritten before clear(), which sets the size to 0 but need not touch the
// old storage.
void wipeSecret(std::string& text) noexcept
{
    explicit_bzero(text.data(), text.size());
    text.clear();
}

void BaseSecurityOptions::wipe()
{
    // The list holds pointers so that the members themselves are wiped; a list of strings would
    // wipe copies and leave the secrets in place.
    for (std::string* secret : {&keyStorePassword, &keyPassword, &trustStorePassword})
        wipeSecret(*secret);
}

// Call this after the options have been read: whatever the parser has not been asked for by then
// is reported, one warning for each keyword, and the connect is not failed.
void warnUnusedAttributes(ZoValueParser& parser)
{
    while (const std::string* key = parser.nextUnusedKey())
        postWarningMessage(kKindUnknownAttribute, kMsgUnknownConnectAttribute)->addTextParam(*key);
}

// ---- One option

int BaseConnection::getAttributeValue(ZoValueParser* parser, const char* shortKey, const char* longKey,
                                      const char* fallback, BaseOptionValue& value, bool scrambled)
{
    // Sources are tried in a fixed order: connection string, data source, fallback attributes,
    // then the caller's default. The first hit wins and its origin is recorded in the value. The
    // result is non-zero only on failure; an option found nowhere, with no default, is a success
    // with empty text.
    value = BaseOptionValue{};
    bool hasDriver = false;
    if (parser) {
        // Only the presence of DRIVER matters here. A string that names a driver describes the
        // connection by itself, so the data source is not consulted further down.
        hasDriver = parser->takeValue("DRIVER") != nullptr;
        const std::string* found = nullptr;
        bool asItStands = false;
        if (parser->takeEitherValue(longKey, shortKey ? shortKey : "", found, &asItStands) != 0)
            return 1;
        if (found) {
            value.text = *found;
            // A braced value is the application's exact text: {'pw'} is the password 'pw'.
            if (!asItStands)
                unquoteValue(value.text, narrowEncoding_);
            value.source = BaseOptionSource::ConnectionString;
            return 0;
        }
    }
    if (!hasDriver && !dataSourceName_.empty()) {
        // A data source may keep an option under either keyword, as a connection string does;
        // the long one is read first.
        std::string stored = readProfile(dataSourceName_.c_str(), longKey);
        // An empty value under the long keyword counts as absent, so the short one still gets its
        // turn.
        if (stored.empty() && shortKey)
            stored = readProfile(dataSourceName_.c_str(), shortKey);
        if (scrambled && isScrambledValue(stored)) {
            // The key is read once for the connection and kept, so the three secrets share one
            // lookup. The flag rather than the key's content records this.
            if (!options_.scrambleKeyRead) {
                // The driver named by the data source keeps the key; a path names no section.
                const std::string driver = readProfile(dataSourceName_.c_str(), "Driver");
                options_.scrambleKey =
                    scrambleKeyFromProfile(driver.find('/') == std::string::npos ? driver.c_str() : nullptr);
                options_.scrambleKeyRead = true;
            }
            std::string clear;
            // The result is held back so that the stored text is wiped on both paths, before a
            // failure returns.
            const int failed = decodeScrambledValue(stored, clear, options_.scrambleKey);
            wipeSecret(stored);
            if (failed)
                return 1;
            stored = std::move(clear);
        }
        if (!stored.empty()) {
            value.text = std::move(stored);
            value.source = BaseOptionSource::Profile;
            return 0;
        }
    }
    // Reached only when neither the connection string nor the data source gave a value, so these
    // attributes rank just above the built-in default.
    if (ZoValueParser* extra = fallbackAttributes()) {
        const std::string* found = nullptr;
        if (extra->takeEitherValue(longKey, shortKey ? shortKey : "", found) != 0)
            return 1;
        if (found) {
            value.text = *found;
            value.source = BaseOptionSource::Fallback;
            return 0;
        }
    }
    if (fallback) {
        value.text = fallback;
        value.source = BaseOptionSource::Default;
    }
    return 0;
}

// ---- The whole table

class BaseOptionReader {
public:
    // The reader keeps references and a view, not copies, so the connection, the call, the text
    // and the parser must outlive it. readCommonOptions meets this by using it as a temporary
    // within one expression.
    BaseOptionReader(BaseConnection& connection, BaseConnectionCall& call, std::string_view connectionText,
                     ZoValueParser* parser, bool credentials)
        : c_(connection), options_(connection.options_), call_(call), text_(connectionText), parser_(parser),
          credentials_(credentials)
    {
    }

    // Stops at the first option that fails, and nothing is rolled back: options already applied
    // stay on the connection, so a caller must treat a non-zero result as a failed connect.
    int run()
    {
        for (const BaseOptionRow& row : kCommonOptions) {
            if (row.form == Form::Step) {
                if (step(row.id) != 0)
                    return 1;
                continue;
            }
            // SQLConnect's own user and password stand; one it left empty is the data source's.
            const bool credential = row.id == Id::LogonId || row.id == Id::Password;
            if (!credentials_ &&
                ((row.id == Id::LogonId && !c_.logonId_.empty()) || (row.id == Id::Password && !c_.password_.empty())))
                continue;
            const char* fallback = row.fallback;
            // This default cannot stand in the constant table, because it depends on a flag of the
            // connection.
            if (row.id == Id::SetUnicodeWorkarounds)
                fallback = (c_.flags2_ & kConn2UnicodeForms) ? "1" : "0";
            BaseOptionValue value;
            // Without a parser, getAttributeValue goes straight to the data source, as fits a name
            // or password that SQLConnect left empty.
            ZoValueParser* from = credential && !credentials_ ? nullptr : parser_;
            if (c_.getAttributeValue(from, row.shortKey, row.longKey, fallback, value, row.form == Form::Secret) != 0)
                return 1;
            // The outcome is kept until the local copy of a secret has been wiped, so a refused
            // value is wiped too. Password is named separately because its row is not of the
            // Secret form: its stored text is never unscrambled, yet it is just as confidential.
            const int failed = apply(row, value);
            if (row.form == Form::Secret || row.id == Id::Password)
                wipeSecret(value.text);
            if (failed)
                return 1;
        }
        return 0;
    }

private:
    void flag(std::uint32_t bit, bool on)
    {
        if (on)
            c_.setFlags(bit);
        else
            c_.clearFlags(bit);
    }
    void flag2(std::uint32_t bit, bool on) { c_.flags2_ = on ? (c_.flags2_ | bit) : (c_.flags2_ & ~bit); }

    int apply(const BaseOptionRow& row, BaseOptionValue& value)
    {
        const std::string& text = value.text;
        std::uint32_t n32 = 0;
        std::uint16_t n16 = 0;
        // The number is parsed here only for rows of the two numeric forms. For others n32 and n16
        // are still 0, so an option such as EnlistRetryTimeout, which treats bad text in its own
        // way, parses the text itself in its case.
        if (row.form == Form::UInt32 && textToUInt32(text, &n32) != 0)
            return 1;
        if (row.form == Form::UInt16 && textToUInt16(text, n16) != 0)
            return 1;
        // Only the first character counts: "0" and "01" are off, while "1", "yes" and empty text
        // are on.
        const bool onUnlessZero = !startsWith(text, '0');
        switch (row.id) {
        case Id::Description:
        case Id::FileDsn:
        case Id::FileHandles:  // the descriptor limit belongs to the process, not to a driver
            return 0;
        case Id::LogonId:
            c_.logonId_ = text;
            // The flag is also cleared when the value came from elsewhere, so it describes the
            // present value and not an earlier connect's.
            flag(kConnLogonIdFromProfile, value.source == BaseOptionSource::Profile);
            return 0;
        case Id::Password:
            // The old password is wiped before the assignment, which may release the old storage
            // with its bytes still in it.
            wipeSecret(c_.password_);
            c_.password_ = text;
            flag(kConnPasswordFromProfile, value.source == BaseOptionSource::Profile);
            return 0;
        case Id::ModifySql: flag(kConnModifySql, onUnlessZero); return 0;
        case Id::WorkArounds:
            options_.workArounds = n32;
            if (n32 & kWorkAroundAnsiFixed)
                c_.attributes_.ansiApplication = true;
            return 0;
        case Id::WorkArounds2: options_.workArounds2 = n32; return 0;
        case Id::WorkArounds3: options_.workArounds3 = n32; return 0;
        // The option counts units of 1024 bytes, so the default "1024" is stored as 1048576.
        case Id::DefaultLongDataBufferLength: return scaled(value, n32, 1024, options_.defaultLongDataBufferLength);
        case Id::EnlistRetryTimeout:
            // Text that is no number counts as the default; a number too large is refused.
            if (textToUInt32(text, &n32) != 0) {
                // This test has to come before the discard, which removes the very record it looks
                // at.
                if (lastFailureWasRange())
                    return 1;
                discardLastError();
                n32 = 30;
            }
            // Seconds become milliseconds: the default 30 is stored as 30000. The number 4294968
            // parses, but its product exceeds 32 bits and is refused here.
            return scaled(value, n32, 1000, options_.enlistRetryTimeout);
        case Id::CatalogOptions: options_.catalogOptions = n32; return 0;
        case Id::MaxRowsetSize: c_.attributes_.maxRowsetSize = n32 != 0 ? n32 : kDefaultRowsetLimit; return 0;
        case Id::TranslationLibrary: return translationLibrary(value);
        case Id::StaticToKeyset: flag2(kConn2StaticToKeyset, n16 != 0); return 0;
        case Id::DriverCompatibility: options_.driverCompatibility = n16; return 0;
        case Id::UseLongQualifiers: flag(kConnUseLongQualifiers, n16 != 0); return 0;
        case Id::UsePositiveScale: options_.usePositiveScale = n16 != 0; return 0;
        case Id::ApplicationUsingThreads: flag(kConnApplicationUsingThreads, n16 != 0); return 0;
        case Id::SetUnicodeWorkarounds: flag(kConnSetUnicodeWorkarounds, text == "1"); return 0;
        case Id::ThreadCapability: threadCapability(text); return 0;
        case Id::StaticCursorLongColumnBufferLength:
            // A smaller value is raised and not refused: 10 becomes 80, while the default 4096
            // stays.
            options_.staticCursorLongColumnBufferLength = std::max(n32, kSmallestLongColumnBuffer);
            return 0;
        case Id::ConversionErrors: options_.conversionErrorMode = n16; return 0;
        case Id::EncryptionMethod: return encryptionMethod(n16, value.source);
        case Id::KeyStore: options_.security.keyStore = text; return 0;
        case Id::KeyStorePassword: return secret(options_.security.keyStorePassword, value);
        case Id::KeyPassword: return secret(options_.security.keyPassword, value);
        case Id::TrustStore: options_.security.trustStore = text; return 0;
        case Id::TrustStorePassword: return secret(options_.security.trustStorePassword, value);
        case Id::HostNameInCertificate: options_.security.hostNameInCertificate = text; return 0;
        case Id::ValidateServerCertificate:
            // The letters are tried before the number, so Y and N do not raise a number error. Any
            // other 16-bit number is stored as given, not reduced to 0 or 1.
            if (text == "N" || text == "n")
                n16 = 0;
            else if (text == "Y" || text == "y")
                n16 = 1;
            else if (textToUInt16(text, n16) != 0)
                return 1;
            options_.security.validateServerCertificate = n16;
            return 0;
        case Id::SslLibraryName: options_.security.sslLibraryName = text; return 0;
        case Id::CryptoLibraryName: options_.security.cryptoLibraryName = text; return 0;
        case Id::ColumnSizeAsCharacter: columnFlag(kColumnSizeAsCharacter, onUnlessZero); return 0;
        case Id::ReportBinaryPrecision: columnFlag(kColumnReportBinaryPrecision, startsWith(text, '1')); return 0;
        case Id::PacketLogging: options_.packetLogging = onUnlessZero; return 0;
        case Id::FallbackMapping:
            flag2(kConn2FallbackMapping, onUnlessZero);
            // The flag above is kept on the connection in any case; the converter, when there is
            // one, has to be told as well because it holds its own setting.
            if (CharConverterSet* converter = c_.converter())
                converter->setFallback(onUnlessZero);
            return 0;
        case Id::SocketSendBufferSize: options_.socketSendBufferSize = n32; return 0;
        case Id::SocketReceiveBufferSize: options_.socketReceiveBufferSize = n32; return 0;
        case Id::SocketMaxReadSize: {
            std::int32_t size = 0;
            if (textToInt32(text, size) != 0) {
                discardLastError();
                size = 0;
            }
            // Sizes from 1 to 8191 are raised to 8192. Zero and negative values pass through
            // unchanged.
            options_.socketMaxReadSize = size > 0 && size < kSmallestSocketRead ? kSmallestSocketRead : size;
            return 0;
        }
        case Id::OctetSizeCalculation: options_.octetSizeCalculation = onUnlessZero; return 0;
        case Id::Driver: driver(value); return 0;
        default: return 0;
        }
    }

    int step(Id id)
    {
        switch (id) {
        case Id::LockingOff:
            // The flag is already final, as the ApplicationUsingThreads row comes earlier in the
            // table. With its default of "1" the locks stay in use.
            if (c_.flags() & kConnApplicationUsingThreads)
                return 0;
            // The application calls from one thread only: the running connect lets its lock go
            // now (its exit then releases nothing), and the model's lock stops locking.
            call_.releaseLockEarly();
            c_.modelLock().setNoLocking(true);
            disableSharedLocks();
            return 0;
        case Id::ApplicationCodePage: return codePage();
        case Id::Converter: {
            CharConverterSet* converter = c_.converter();
            if (!converter || converter->initCaches(kConverterCacheSize) != 0)
                return 1;
            // Both the mode and the code page come from earlier rows; moving this step ahead of
            // them would set up the converter with stale values.
            converter->setPolicy(options_.conversionErrorMode);
            const int size = converter->maxCharSize(options_.applicationCodePage);
            // A size of 0 means no usable character width for this code page, and
            // bytesPerCharacter must not be stored as 0, so the connect fails.
            if (size == 0)
                return 1;
            options_.bytesPerCharacter = size;
            return 0;
        }
        default: return 0;
        }
    }

    int translationLibrary(const BaseOptionValue& value)
    {
        // An empty name means no translation, so the option number is not read either.
        if (value.text.empty())
            return 0;
        BaseOptionValue option;
        std::uint32_t number = 0;
        // TranslationOption has no row of its own, because it matters only together with a
        // library. It is looked up in the same sources, with "0" as its default.
        if (c_.getAttributeValue(parser_, nullptr, "TranslationOption", "0", option) != 0 ||
            textToUInt32(option.text, &number) != 0)
            return 1;
        c_.attributes_.translateOption = number;
        // A library that does not load fails the connect: going on without it would send the
        // application's text untranslated.
        return c_.loadTranslationDll(value.text);
    }

    void threadCapability(const std::string& text)
    {
        // The names are compared without regard to case. Empty or unknown text leaves the thread
        // model as it was and is not an error.
        const ZoSubString name(text);
        if (name.equalsNoCase("ThreadSafe"))
            c_.setThreadModel(BaseThreadModel::ThreadSafe);
        else if (name.equalsNoCase("ThreadPerDriver"))
            c_.setThreadModel(BaseThreadModel::ThreadPerDriver);
        else if (name.equalsNoCase("ThreadPerConnection"))
            c_.setThreadModel(BaseThreadModel::ThreadPerConnection);
    }

    int encryptionMethod(std::uint16_t method, BaseOptionSource source)
    {
        // The wording and the test must be changed together, since the text is what the user is
        // told when the test fails. If both flags are set, the first branch decides.
        const char* permitted = "0 and 1";
        bool allowed = method <= 1;
        if (c_.flags2_ & kConn2EncryptionUpTo2) {
            permitted = "0, 1, and 2";
            allowed = method <= 2;
        } else if (c_.flags2_ & kConn2Encryption3To5) {
            permitted = "0, 3, 4, and 5";
            allowed = method == 0 || (method >= 3 && method <= 5);
        }
        // Two refusals follow each other so that the message fits the case. With
        // kConn2Encryption3To5 set, method 2 is reported here as not permitted, while 3 passes
        // this test and is refused below as unsupported. Only 0 gets through both.
        if (!allowed) {
            postErrorMessage(kKindGeneralError, kMsgEncryptionMethodInvalid)->addTextParam(permitted);
            return 1;
        }
        options_.security.encryptionMethod = method;
        options_.security.encryptionSource = source;
        // Going ahead in the clear would hand the password to whoever listens.
        if (method != 0) {
            postErrorMessage(kKindGeneralError, kMsgEncryptionUnsupported)->addUnsignedParam(method);
            return 1;
        }
        return 0;
    }

    int secret(std::string& target, const BaseOptionValue& value)
    {
        wipeSecret(target);
        // Exactly one leading space is dropped: " pw" becomes "pw", and two spaces leave one.
        // Empty text is kept empty.
        target.assign(value.text, startsWith(value.text, ' ') ? 1 : 0);
        return 0;
    }

    void columnFlag(std::uint32_t bit, bool on)
    {
        options_.columnFlags = on ? (options_.columnFlags | bit) : (options_.columnFlags & ~bit);
    }

    int codePage()
    {
        std::string named;
        std::int32_t mib = connectionStringCodePage(text_, named);
        const bool hasDriver = parser_ && parser_->hasKey("DRIVER");
        // The connection string's own code page wins. Otherwise the data source is asked, unless
        // the string names a driver, in which case no data source is passed on.
        if (mib == kNoCodePage)
            mib = ::applicationCodePage(hasDriver ? nullptr : c_.dataSourceName_.c_str());
        // The code page was read from the raw text, not through the parser, so the four keywords
        // are taken here; otherwise warnUnusedAttributes would report them as unknown.
        if (parser_)
            for (const char* key : {"IANAAppCodePage", "IACP", "AppCodePage", "ACP"})
                parser_->takeValue(key);
        return c_.useApplicationCodePage(mib);
    }

    void driver(const BaseOptionValue& value)
    {
        std::string name = value.text;
        if (value.source == BaseOptionSource::ConnectionString) {
            // Braces go only as a pair: {My Driver} becomes My Driver, while a single brace stays
            // part of the name.
            if (name.size() >= 2 && name.front() == '{' && name.back() == '}')
                name = name.substr(1, name.size() - 2);
        } else if (!c_.dataSourceName_.empty()) {
            // The entry listed for the data source is preferred to its Driver value, which is
            // often the path of a library and not a description. If the list has none, the value
            // read stays.
            std::string listed = readProfile("ODBC Data Sources", c_.dataSourceName_.c_str());
            if (!listed.empty())
                name = std::move(listed);
        }
        options_.driverDescription = std::move(name);
    }

    BaseConnection& c_;
    // An alias of the connection's own options, so writing through it changes the connection
    // directly.
    BaseConnectionOptions& options_;
    BaseConnectionCall& call_;
    std::string_view text_;
    // May be null, in which case no connection string is consulted.
    ZoValueParser* parser_;
    // False for SQLConnect, whose own user name and password take precedence over stored ones.
    bool credentials_;
};

int BaseConnection::useApplicationCodePage(std::int32_t mib)
{
    options_.applicationCodePage = mib;
    // UTF-8 has its own encoding mode, so it needs neither a converter name nor a code page lookup
    // and cannot fail here.
    if (mib == kMibUtf8) {
        narrowEncoding_ = ZoTextEncoding::Utf8;
        return 0;
    }
    // Narrow text of any other code page is stepped and converted in a mode of that code page,
    // which belongs to this connection: the process's ANSI code page, and with it every other
    // connection, stays as it is.
    const char* name = converterNameForMib(mib);
    ZoTextEncoding mode = ZoTextEncoding::Ansi;
    // The null test comes first, so codePageEncoding is never called without a name. On failure
    // narrowEncoding_ keeps its earlier value, though the code page number has already been
    // stored.
    if (!name || !codePageEncoding(name, mode)) {
        postErrorMessage(kKindGeneralError, kMsgAppCodePageUnusable)->addIntParam(mib);
        return 1;
    }
    narrowEncoding_ = mode;
    return 0;
}

// Returns 0 when every row was applied and 1 at the first failure.
int BaseConnection::readCommonOptions(BaseConnectionCall& call, std::string_view connectionText, ZoValueParser* parser,
                                      bool credentials)
{
    return BaseOptionReader(*this, call, connectionText, parser, credentials).run();
}
