// framework/basefailover.cpp
//
// The failover options of a connect and its attempts. This build makes one attempt on the
// server the options name: a connect that asks for alternate servers or for retries is refused
// with HYC00 rather than quietly connected once, since the application counts on what it asked
// for. The attempt goes through the driver's completeConnectString when a connection string was
// parsed (SQLDriverConnect) and through establishConnection otherwise (SQLConnect).
#include "foundation/zonumber.h"
#include "framework/baseconn.h"
#include "resources/tzmessageids.h"

namespace {
// The lookup's default stands for "none", so an empty value and no value read alike.
constexpr char kNoAlternateServers[] = "abcdefghijklmnopqrstuvwxyz";
}  // namespace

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

int BaseConnection::connectWithFailover(const BaseFailoverOptions& failover, std::string_view, SQLHWND window,
                                        SQLUSMALLINT completion, ZoValueParser* parser)
{
    if (!failover.alternateServers.empty() && failoverAttributes().empty()) {
        postErrorMessage(kKindGeneralError, kMsgNoFailover);
        return 1;
    }
    if (!failover.alternateServers.empty() || failover.retryCount != 0) {
        postError(kKindNotImplemented);
        return 1;
    }
    if (parser)
        return completeConnectString(window, completion, *parser);
    return establishConnection();
}
