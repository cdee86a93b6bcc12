// framework/baseoptions.h
//
// The connection options the framework reads at every connect. Each option has a long keyword,
// usually a short one, and a default; its value comes from the connection string (either
// keyword, never both), else, unless the string names a DRIVER, from the data source's section
// of odbc.ini (long keyword, else short), else from the default. The table below fixes the
// options and the order they are read in; BaseConnection::readCommonOptions (baseoptions.cpp)
// reads it and stores the values here. Attributes of a connection string that no reader took are reported
// by warnUnusedAttributes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "foundation/zoscramble.h"

class ZoValueParser;

enum class BaseOptionSource : std::int32_t {
    ConnectionString = 0,
    Profile = 1,
    Default = 2,
    Absent = 3,
    Fallback = 4,  // the driver's fallback attributes
};

struct BaseOptionValue {
    std::string text;
    BaseOptionSource source = BaseOptionSource::Absent;
    bool present() const { return source != BaseOptionSource::Absent; }
};

// How a row's text is read.
enum class BaseOptionForm : std::uint8_t {
    Text,
    Secret,  // may be stored scrambled; one leading blank is dropped
    UInt32,
    UInt16,
    OnUnlessZero,  // on unless the text begins with "0"
    OnWhenOne,  // on when the text begins with "1"
    Step,  // no keyword: a step of the sequence between two options
};

enum class BaseOptionId : std::uint8_t {
    Description,
    FileDsn,
    LogonId,
    Password,
    ModifySql,
    WorkArounds,
    WorkArounds2,
    WorkArounds3,
    DefaultLongDataBufferLength,
    EnlistRetryTimeout,
    CatalogOptions,
    MaxRowsetSize,
    FileHandles,
    TranslationLibrary,
    StaticToKeyset,
    DriverCompatibility,
    UseLongQualifiers,
    UsePositiveScale,
    ApplicationUsingThreads,
    SetUnicodeWorkarounds,
    ThreadCapability,
    LockingOff,
    StaticCursorLongColumnBufferLength,
    ConversionErrors,
    EncryptionMethod,
    KeyStore,
    KeyStorePassword,
    KeyPassword,
    TrustStore,
    TrustStorePassword,
    HostNameInCertificate,
    ValidateServerCertificate,
    SslLibraryName,
    CryptoLibraryName,
    ApplicationCodePage,
    Converter,
    ColumnSizeAsCharacter,
    ReportBinaryPrecision,
    PacketLogging,
    FallbackMapping,
    SocketSendBufferSize,
    SocketReceiveBufferSize,
    SocketMaxReadSize,
    OctetSizeCalculation,
    Driver,
};

struct BaseOptionRow {
    BaseOptionId id;
    const char* longKey = nullptr;  // null for a step
    const char* shortKey = nullptr;  // null: the long keyword only
    const char* fallback = nullptr;  // null: no default
    BaseOptionForm form = BaseOptionForm::Text;
};

// The options in the order they are read.
std::span<const BaseOptionRow> commonOptionTable();

enum BaseColumnFlag : std::uint32_t {
    kColumnSizeAsCharacter = 0x1,
    kColumnReportBinaryPrecision = 0x2,
};

// Options that are accepted and kept but change nothing: no encrypted session exists here.
struct BaseSecurityOptions {
    std::uint16_t encryptionMethod = 0;
    BaseOptionSource encryptionSource = BaseOptionSource::Absent;
    std::uint16_t validateServerCertificate = 1;
    std::string keyStore, keyStorePassword, keyPassword, trustStore, trustStorePassword;
    std::string hostNameInCertificate, sslLibraryName, cryptoLibraryName;

    // Overwrites the passwords before their memory is given back.
    void wipe();
};

struct BaseConnectionOptions {
    std::uint32_t workArounds = 0;
    std::uint32_t workArounds2 = 0;
    std::uint32_t workArounds3 = 0;
    std::uint32_t catalogOptions = 0;
    std::uint32_t defaultLongDataBufferLength = 1024 * 1024;  // bytes
    std::uint32_t enlistRetryTimeout = 30000;  // milliseconds
    std::uint32_t staticCursorLongColumnBufferLength = 4096;
    std::uint16_t driverCompatibility = 0;
    std::uint16_t conversionErrorMode = 0;  // the converter's policy (ReportCodepageConversionErrors)
    bool usePositiveScale = true;
    bool packetLogging = false;
    bool octetSizeCalculation = false;
    std::uint32_t columnFlags = 0;  // BaseColumnFlag
    std::uint32_t socketSendBufferSize = 0;
    std::uint32_t socketReceiveBufferSize = 0;
    std::int32_t socketMaxReadSize = 0;
    std::int32_t applicationCodePage = 0;  // IANA MIB
    int bytesPerCharacter = 3;  // the most one character of that code page takes
    std::string driverDescription;  // the data source's driver (Driver, DRVR)
    BaseSecurityOptions security;
    bool scrambleKeyRead = false;  // the key of scrambled values, read on first need
    ZoScrambleKey scrambleKey{};
};

// Overwrites a secret before the string lets its memory go.
void wipeSecret(std::string& text) noexcept;

// One warning (01S00, kMsgUnknownConnectAttribute with the keyword) per attribute that no reader took.
void warnUnusedAttributes(ZoValueParser& parser);
