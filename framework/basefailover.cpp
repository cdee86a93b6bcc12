// framework/basefailover.cpp
//
// The failover options of a connect and its attempts: the primary server and the alternate
// servers of the AlternateServers list form a table of servers, tried one after the other in
// passes (ConnectionRetryCount passes after the first, ConnectionRetryDelay seconds apart), in a
// pseudo-random order under LoadBalancing. Only a connection-type failure (08001, 08S01, HYT00)
// moves on; any other ends the connect at once. Every attempt other than the configured first
// starts from a reset connection that reads its options again with the chosen server's values.
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <thread>

#include "foundation/zonumber.h"
#include "foundation/zovalueparser.h"
#include "framework/baseconn.h"
#include "resources/tzmessageids.h"

namespace {
// The lookup's default stands for "none", so an empty value and no value read alike.
constexpr char kNoAlternateServers[] = "abcdefghijklmnopqrstuvwxyz";

constexpr std::int32_t kSeedStep = 9901;
constexpr std::int32_t kSeedLimit = 1000000000;
constexpr std::uint32_t kPickStep = 9973;
constexpr std::uint32_t kLongestSleepMs = 65535;
constexpr std::uint32_t kLongestWholeDelay = 65;

// Shared by every connection of the process. Atomic, so two connects never race on it; they may
// still read the same value, which only makes them start at the same server.
std::atomic<std::int32_t> loadBalancingSeed{-1};

void sleepForReal(std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }
std::atomic<BaseFailoverSleep> failoverSleep{sleepForReal};

std::int32_t advanceSeed()
{
    std::int32_t seed = loadBalancingSeed.load(std::memory_order_relaxed);
    std::int32_t next = 0;
    do {
        next = seed < 0          ? static_cast<std::int32_t>(::gettid())
            : seed <= kSeedLimit ? seed + kSeedStep
                                 : seed % static_cast<std::int32_t>(kPickStep);
    } while (!loadBalancingSeed.compare_exchange_weak(seed, next, std::memory_order_relaxed));
    return next;
}

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool endsKeyword(char c) { return c == '\0' || isBlank(c) || c == ')' || c == ',' || c == ':' || c == '='; }
bool endsValue(char c) { return c == '\0' || isBlank(c) || c == ')' || c == ',' || c == ':'; }

bool sameName(std::string_view a, const char* b)
{
    const std::string_view other(b);
    if (a.size() != other.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(other[i])))
            return false;
    return true;
}

// The AlternateServers list: "(" entries separated by "," ")", an entry's attributes separated
// by ":", each keyword "=" value, a value in double quotes running to the next one (no escape,
// blanks inside at both ends dropped). Text after the closing ")" is ignored.
class AlternateServerParser {
public:
    AlternateServerParser(std::string_view text, std::span<const BaseFailoverAttribute> attributes)
        : text_(text), attributes_(attributes)
    {
    }

    // 0 with the entries, or 1 after posting what is wrong and where.
    int parse(std::vector<BaseServerEntry>& entries)
    {
        skipBlanks();
        if (peek() != '(')
            return syntaxError();
        ++at_;
        for (;;) {
            BaseServerEntry entry;
            if (readEntry(entry) != 0)
                return 1;
            entries.push_back(std::move(entry));
            const char separator = peek();
            ++at_;
            if (separator == ')')
                return 0;
        }
    }

private:
    char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
    void skipBlanks()
    {
        while (at_ < text_.size() && isBlank(text_[at_]))
            ++at_;
    }
    // The parameter is the rest of the text from where the parser stands.
    int syntaxError()
    {
        postErrorMessage(kKindGeneralError, kMsgAlternateServerSyntax)->addTextParam(text_.substr(at_));
        return 1;
    }

    // Attributes up to the "," or ")" that ends the entry, which is left to be read.
    int readEntry(BaseServerEntry& entry)
    {
        for (;;) {
            skipBlanks();
            const std::size_t start = at_;
            while (!endsKeyword(peek()))
                ++at_;
            const std::string_view keyword = text_.substr(start, at_ - start);
            if (keyword.empty())
                return syntaxError();
            const BaseFailoverAttribute* attribute = find(keyword);
            if (!attribute) {
                postErrorMessage(kKindGeneralError, kMsgAlternateServerUnknownAttribute)->addTextParam(keyword);
                return 1;
            }
            skipBlanks();
            if (peek() != '=')
                return syntaxError();
            ++at_;
            skipBlanks();
            std::string value;
            if (readValue(value) != 0)
                return 1;
            for (const auto& [name, given] : entry)
                if (name == attribute->longName) {
                    postErrorMessage(kKindGeneralError, kMsgAlternateServerRepeatedAttribute)
                        ->addTextParam(attribute->longName);
                    return 1;
                }
            entry.emplace_back(attribute->longName, std::move(value));
            skipBlanks();
            const char separator = peek();
            if (separator == ':') {
                ++at_;
                continue;
            }
            if (separator != ',' && separator != ')')
                return syntaxError();
            return completeEntry(entry);
        }
    }

    int readValue(std::string& value)
    {
        if (peek() != '"') {
            const std::size_t start = at_;
            while (!endsValue(peek()))
                ++at_;
            value.assign(text_.substr(start, at_ - start));
            return 0;
        }
        const std::size_t open = at_;
        const std::size_t close = text_.find('"', open + 1);
        // A quote that is never closed is a syntax error, not a value to the end of the text.
        if (close == std::string_view::npos)
            return syntaxError();
        std::string_view inside = text_.substr(open + 1, close - open - 1);
        while (!inside.empty() && isBlank(inside.front()))
            inside.remove_prefix(1);
        while (!inside.empty() && isBlank(inside.back()))
            inside.remove_suffix(1);
        value.assign(inside);
        at_ = close + 1;
        return 0;
    }

    // Every required attribute given; a missing optional one takes its default, if it has one.
    int completeEntry(BaseServerEntry& entry)
    {
        for (const BaseFailoverAttribute& attribute : attributes_) {
            bool given = false;
            for (const auto& pair : entry)
                given = given || pair.first == attribute.longName;
            if (given)
                continue;
            if (!attribute.optional) {
                postErrorMessage(kKindGeneralError, kMsgAlternateServerMissingAttribute)
                    ->addTextParam(attribute.longName);
                return 1;
            }
            if (*attribute.defaultValue != '\0')
                entry.emplace_back(attribute.longName, attribute.defaultValue);
        }
        return 0;
    }

    const BaseFailoverAttribute* find(std::string_view keyword) const
    {
        for (const BaseFailoverAttribute& attribute : attributes_)
            if (sameName(keyword, attribute.longName) || sameName(keyword, attribute.shortName))
                return &attribute;
        return nullptr;
    }

    std::string_view text_;
    std::span<const BaseFailoverAttribute> attributes_;
    std::size_t at_ = 0;
};

// The kinds of a failure that another server or a later pass may not have.
bool hasConnectionFailure(ZoErrorList* list, std::size_t from)
{
    for (std::size_t i = from; list && i < list->size(); ++i) {
        const std::uint16_t kind = list->at(i)->stateIndex();
        if (kind == kKindUnableToConnect || kind == kKindLinkFailure || kind == kKindTimeout)
            return true;
    }
    return false;
}

// What an attempt posted goes; what the connect posted before the attempts (a warning about
// the connection string) still holds and stays.
void dropRecordsFrom(ZoErrorList* list, std::size_t from)
{
    while (list && list->size() > from)
        discardLastError();
}

// "HostName=h:PortNumber=1", the entry in the list's own form.
std::string describeEntry(const BaseServerEntry& entry)
{
    std::string text;
    for (const auto& [name, value] : entry) {
        if (!text.empty())
            text += ':';
        text += name;
        text += '=';
        text += value;
    }
    return text;
}
}  // namespace

BaseFailoverSleep setFailoverSleep(BaseFailoverSleep sleep)
{
    return failoverSleep.exchange(sleep ? sleep : sleepForReal);
}

std::int32_t exchangeLoadBalancingSeed(std::int32_t seed) { return loadBalancingSeed.exchange(seed); }

int parseAlternateServers(std::string_view text, std::span<const BaseFailoverAttribute> attributes,
                          std::vector<BaseServerEntry>& entries)
{
    try {
        return AlternateServerParser(text, attributes).parse(entries);
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
        return 1;
    }
}

int BaseConnection::readFailoverOptions(ZoValueParser* parser, BaseFailoverOptions& failover)
{
    failover = BaseFailoverOptions{};
    BaseOptionValue value;
    if (getAttributeValue(parser, "ASRV", "AlternateServers", kNoAlternateServers, value) != 0)
        return 1;
    if (value.text != kNoAlternateServers)
        failover.alternateServers = value.text;
    // A count or a delay that is no number takes its default.
    auto number = [&](const char* shortKey, const char* longKey, const char* fallback, std::uint32_t& target) {
        if (getAttributeValue(parser, shortKey, longKey, fallback, value) != 0)
            return 1;
        if (textToUInt32(value.text, &target) != 0) {
            discardLastError();
            textToUInt32(fallback, &target);
        }
        return 0;
    };
    if (number("CRC", "ConnectionRetryCount", "0", failover.retryCount) != 0 ||
        number("CRD", "ConnectionRetryDelay", "3", failover.retryDelay) != 0)
        return 1;
    if (getAttributeValue(parser, "LB", "LoadBalancing", "0", value) != 0)
        return 1;
    failover.loadBalancing = !value.text.empty() && value.text.front() != '0';
    return 0;
}

int BaseConnection::readPrimaryServer(ZoValueParser* parser, BaseServerEntry& entry)
{
    for (const BaseFailoverAttribute& attribute : failoverAttributes()) {
        BaseOptionValue value;
        const char* fallback = *attribute.defaultValue != '\0' ? attribute.defaultValue : nullptr;
        if (getAttributeValue(parser, attribute.shortName, attribute.longName, fallback, value) != 0)
            return 1;
        if (value.present())
            entry.emplace_back(attribute.longName, value.text);
    }
    return 0;
}

// A fresh connection that reads the connect's options again, with the chosen server's values in
// place of the failover attributes the string gave. The data source and the credentials the
// connect began with are kept across the reset.
int BaseConnection::prepareFailoverAttempt(BaseConnectionCall& call, const BaseServerEntry& server,
                                           std::string_view connectionText, bool callerParsed)
{
    const std::string dataSource = dataSourceName_;
    const std::string logonId = logonId_;
    std::string password = password_;
    const int reset = resetConnection();
    dataSourceName_ = dataSource;
    logonId_ = logonId;
    password_ = password;
    wipeSecret(password);
    if (reset != 0)
        return 1;
    ZoValueParser attempt(connectionText, ';', false, narrowEncoding_);
    if (parseConnectionText(attempt) != 0 || readCommonOptions(call, connectionText, &attempt, false) != 0)
        return 1;
    if (callerParsed)
        for (const BaseFailoverAttribute& attribute : failoverAttributes()) {
            attempt.deleteAttribute(attribute.longName);
            attempt.deleteAttribute(attribute.shortName);
        }
    for (const auto& [name, value] : server)
        if (attempt.setValue(name, value) != 0)
            return 1;
    if (attempt.resetUsage() != 0)
        return 1;
    return readConnectOptions(&attempt);
}

int BaseConnection::connectWithFailover(BaseConnectionCall& call, const BaseFailoverOptions& failover,
                                        std::string_view connectionText, SQLHWND window, SQLUSMALLINT completion,
                                        ZoValueParser* parser)
{
    const std::span<const BaseFailoverAttribute> attributes = failoverAttributes();
    const bool alternates = !failover.alternateServers.empty();
    if (alternates && attributes.empty()) {
        postErrorMessage(kKindGeneralError, kMsgNoFailover);
        return 1;
    }
    // Retries would show the dialog again and again, and a server typed into it has no alternates.
    if (canPrompt(window, completion) && (alternates || failover.retryCount != 0)) {
        postErrorMessage(kKindGeneralError, kMsgAlternateServerPrompting);
        return 1;
    }
    std::vector<BaseServerEntry> servers(1);
    std::int32_t seed = 0;
    if (alternates) {
        if (readPrimaryServer(parser, servers.front()) != 0 ||
            parseAlternateServers(failover.alternateServers, attributes, servers) != 0)
            return 1;
        if (failover.loadBalancing)
            seed = advanceSeed();
    }
    auto attemptOnce = [&] {
        return parser ? completeConnectString(window, completion, *parser) : establishConnection();
    };

    ZoErrorList* list = currentErrorList();
    const std::size_t before = list ? list->size() : 0;
    const std::size_t perPass = alternates ? servers.size() : 1;
    bool failedBefore = false;
    for (std::uint32_t pass = 0;; ++pass) {
        for (std::size_t attempt = 0; attempt < perPass; ++attempt) {
            std::size_t chosen = 0;
            const bool asConfigured = pass == 0 && attempt == 0 && !failover.loadBalancing;
            if (alternates && !asConfigured) {
                if (failover.loadBalancing) {
                    chosen = static_cast<std::uint32_t>(seed) % servers.size();
                    seed = static_cast<std::int32_t>(static_cast<std::uint32_t>(seed) + kPickStep);
                } else {
                    chosen = attempt;
                }
                if (prepareFailoverAttempt(call, servers[chosen], connectionText, parser != nullptr) != 0)
                    return 1;
            }
            if (attemptOnce() == 0) {
                if (failedBefore) {
                    postWarningMessage(kKindGeneralWarning, kMsgConnectedAfterRetry)
                        ->addTextParam(describeEntry(servers[chosen]));
                    if (list)
                        list->moveLastTo(0);
                }
                if (alternates && parser) {
                    // The completed string names the primary as configured, so a reconnect
                    // with it has the same primary and the same alternates.
                    for (const BaseFailoverAttribute& attribute : attributes) {
                        parser->deleteAttribute(attribute.longName);
                        parser->deleteAttribute(attribute.shortName);
                    }
                    for (const auto& [name, value] : servers.front())
                        if (parser->setValue(name, value) != 0)
                            return 1;
                }
                return 0;
            }
            failedBefore = true;
            if (!hasConnectionFailure(list, before))
                return 1;
            // The last attempt of the last pass leaves its diagnostics for the application.
            const bool lastOfPass = attempt + 1 == perPass;
            if (lastOfPass && pass >= failover.retryCount)
                return 1;
            if (lastOfPass && failover.retryDelay != 0)
                failoverSleep.load()(std::chrono::milliseconds(
                    failover.retryDelay > kLongestWholeDelay ? kLongestSleepMs : failover.retryDelay * 1000));
            dropRecordsFrom(list, before);
        }
    }
}
