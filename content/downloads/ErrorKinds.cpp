/*
 * Turns the outcome of a request into one kind number, and a kind number into a short English
 * name. The HTTP status decides first; a request without one is judged by its failure's domain,
 * which picks the mapping for libcurl's codes or the one for the network layer's own. Both
 * mappings, and an unknown domain, fall back to couldNotConnect, so an unlisted code still gives a
 * valid kind. Nothing is kept between calls.
 */
#include "content/downloads/ErrorKinds.h"

#include <curl/curl.h>

#include <iterator>

namespace halvek::drums::content
{
namespace
{
// OpenSSL's verify results for a certificate outside its validity dates.
constexpr long certificateNotYetValid = 9; // X509_V_ERR_CERT_NOT_YET_VALID
constexpr long certificateHasExpired = 10; // X509_V_ERR_CERT_HAS_EXPIRED

// Only a failed lookup or connection consults online; a timeout or TLS failure keeps its own kind
// even on an offline computer.
int classifyCurl (const net::Failure& failure, bool online)
{
    switch (failure.code)
    {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return online ? hostNotFound : offline;
    case CURLE_COULDNT_CONNECT:
        return online ? couldNotConnect : offline;
    case CURLE_OPERATION_TIMEDOUT:
        return timedOut;
    case CURLE_PEER_FAILED_VERIFICATION:
        // The date cases are split off because a wrong clock on the user's computer causes them
        // too. An underlying result of 10 gives certificateDate, one of 20 gives
        // secureConnectionFailed.
        if (failure.underlying == certificateNotYetValid || failure.underlying == certificateHasExpired)
            return certificateDate;
        return secureConnectionFailed;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
        return secureConnectionFailed;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return dropped;
    default:
        return couldNotConnect;
    }
}

int classifyNet (const net::Failure& failure, bool online)
{
    // The code is read as a NetCode only because the caller has checked the domain; the same
    // number means something else in libcurl's.
    switch ((net::NetCode)failure.code)
    {
    case net::NetCode::unresolvableName:
        return online ? hostNotFound : offline;
    case net::NetCode::bodyTooLarge:
        return wrongPage;
    case net::NetCode::authorityFile:
        return secureConnectionFailed;
    default:
        return couldNotConnect;
    }
}
} // namespace

juce::String errorKindName (int kind)
{
    // Indexed by kind, so the order must follow ErrorKind: 13 gives "dropped", 14 is past the end
    // and gives "?".
    static const char* const names[] = {"ok",
                                        "offline",
                                        "host not found",
                                        "timed out",
                                        "certificate date",
                                        "secure connection failed",
                                        "proxy login",
                                        "could not connect",
                                        "refused",
                                        "not found",
                                        "server error",
                                        "wrong page",
                                        "no kits for this version",
                                        "dropped"};
    return kind >= 0 && kind < (int)std::size (names) ? names[kind] : "?";
}

int classifyNetworkFailure (int httpStatus, const net::Failure& failure, bool online)
{
    // A success status wins even when the failure is set. A caller that wants the reason for a
    // body cut short passes status 0, as fetchCatalogue does.
    if (httpStatus == 200 || httpStatus == 206)
        return ok;
    // 404 and 407 must be tested before the 400 range, which would make them refused.
    if (httpStatus == 404)
        return notFound;
    if (httpStatus == 407)
        return proxyLogin;
    if (httpStatus >= 500)
        return serverError;
    if (httpStatus >= 400)
        return refused;
    // Left here are answers such as 204 or 302: a server replied, but not with the content.
    if (httpStatus >= 1)
        return wrongPage;
    if (failure.domain == "curl")
        return classifyCurl (failure, online);
    if (failure.domain == "net")
        return classifyNet (failure, online);
    return couldNotConnect;
}
} // namespace halvek::drums::content
