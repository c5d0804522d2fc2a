// The error kinds of a failed request to the content server (the catalogue or a kit part), their
// names as the support text prints them, and the mapping of the network layer's failures onto
// them. Any thread.
#pragma once

#include "content/net/Request.h"

#include <juce_core/juce_core.h>

namespace halvek::drums::content
{
enum ErrorKind
{
    ok = 0,
    offline = 1,
    hostNotFound = 2,
    timedOut = 3,
    certificateDate = 4,
    secureConnectionFailed = 5,
    proxyLogin = 6,
    couldNotConnect = 7,
    refused = 8,
    notFound = 9,
    serverError = 10,
    wrongPage = 11,
    noKitsForThisVersion = 12,
    dropped = 13,
};

// "ok", "offline", ... "dropped"; "?" outside 0..13.
juce::String errorKindName (int kind);

// The kind of a request's outcome: by its HTTP status when it has one, else by the network
// layer's failure (libcurl's code and the TLS verify result, or the layer's own refusals);
// online tells a failed name lookup or connection from an offline computer.
int classifyNetworkFailure (int httpStatus, const net::Failure& failure, bool online);
} // namespace halvek::drums::content
