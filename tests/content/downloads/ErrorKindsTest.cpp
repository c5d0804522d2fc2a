/*
 * Checks how a failed download becomes a numbered error kind and how that number becomes words.
 * classifyNetworkFailure takes the kind from the HTTP status or, with status 0, from the failure's
 * domain and code and from whether the computer is online. The kind then selects the support name,
 * the title and the advice. These functions share plain ints, so a renumbered kind has to change
 * in every table here. The address test stands apart and settles which IP addresses count as
 * routable.
 */
#include "content/downloads/ErrorKinds.h"
#include "content/downloads/DownloadErrors.h"
#include "content/downloads/RoutableAddress.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

using namespace halvek::drums::content;
using halvek::net::Failure;

TEST (RoutableAddress, LoopbackLinkLocalAndMulticastAreNotRoutable)
{
    for (const char* text : {"0.0.0.0", "127.0.0.1", "127.5.5.5", "169.254.1.1", "224.0.0.1",
                             "239.255.255.250", "::1", "fe80::1", "ff02::1", "::"})
        EXPECT_FALSE (kiru::isRoutableAddress (juce::IPAddress (text))) << text;
    for (const char* text :
         {"10.0.0.2", "192.168.1.5", "169.253.1.1", "240.0.0.1", "2001:db8::1", "172.16.0.1"})
        EXPECT_TRUE (kiru::isRoutableAddress (juce::IPAddress (text))) << text;
    // One routable address in the list is enough; loopback and link-local together are not.
    EXPECT_FALSE (kiru::anyRoutable ({juce::IPAddress ("127.0.0.1"), juce::IPAddress ("fe80::1")}));
    EXPECT_TRUE (kiru::anyRoutable ({juce::IPAddress ("127.0.0.1"), juce::IPAddress ("10.1.2.3")}));
}

TEST (ErrorKinds, HttpStatusesMapOntoKinds)
{
    // 404 and 407 have kinds of their own, the other 4xx statuses here share 8 and the 5xx ones
    // share 10. An answer that is neither a success nor an error, such as 302 or 100, becomes 11.
    const std::pair<int, int> cases[] = {{200, 0}, {206, 0}, {404, 9}, {407, 6},  {500, 10}, {503, 10},
                                         {400, 8}, {403, 8}, {499, 8}, {302, 11}, {304, 11}, {100, 11}};
    for (const auto& [status, kind] : cases)
        EXPECT_EQ (classifyNetworkFailure (status, {}, true), kind) << status;
}

TEST (ErrorKinds, FailuresWithoutAnAnswerMapByLibcurlsCodeAndTheVerifyResult)
{
    struct Case
    {
        // Its last number is the certificate verify result, which matters when libcurl reports a
        // failed peer verification.
        Failure failure;
        bool online;
        int kind;
    };
    // Being offline turns a failed name lookup or connection into kind 1; online they are 2 and 7.
    // A failed verification splits by its result: 9 and 10 concern the certificate's dates and
    // give 4, while 20 gives 5. A code counts only together with its domain, so an unknown domain
    // and an empty failure both end at the general kind 7.
    const Case cases[] = {
        {{"curl", CURLE_COULDNT_RESOLVE_HOST, "", 0}, true, 2},
        {{"curl", CURLE_COULDNT_RESOLVE_HOST, "", 0}, false, 1},
        {{"net", (int)halvek::net::NetCode::unresolvableName, "", 0}, true, 2},
        {{"net", (int)halvek::net::NetCode::unresolvableName, "", 0}, false, 1},
        {{"curl", CURLE_COULDNT_CONNECT, "", 0}, true, 7},
        {{"curl", CURLE_COULDNT_CONNECT, "", 0}, false, 1},
        {{"curl", CURLE_OPERATION_TIMEDOUT, "", 0}, true, 3},
        {{"curl", CURLE_PEER_FAILED_VERIFICATION, "", 10}, true, 4}, // expired
        {{"curl", CURLE_PEER_FAILED_VERIFICATION, "", 9}, true, 4},  // not yet valid
        {{"curl", CURLE_PEER_FAILED_VERIFICATION, "", 20}, true, 5}, // unknown issuer
        {{"curl", CURLE_SSL_CONNECT_ERROR, "", 0}, true, 5},
        {{"net", (int)halvek::net::NetCode::authorityFile, "", 0}, true, 5},
        {{"curl", CURLE_PARTIAL_FILE, "", 0}, true, 13},
        {{"curl", CURLE_RECV_ERROR, "", 0}, true, 13},
        {{"curl", CURLE_GOT_NOTHING, "", 0}, true, 13},
        {{"net", (int)halvek::net::NetCode::bodyTooLarge, "", 0}, true, 11},
        {{"net", (int)halvek::net::NetCode::refusedAddress, "", 0}, true, 7},
        {{"curl", CURLE_UNSUPPORTED_PROTOCOL, "", 0}, true, 7},
        {{"elsewhere", 5, "", 0}, true, 7},
        {{}, true, 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ (classifyNetworkFailure (0, c.failure, c.online), c.kind)
            << c.failure.domain << " " << c.failure.code << " " << c.online;
}

TEST (ErrorKinds, NamesAsTheSupportTextPrintsThem)
{
    EXPECT_EQ (errorKindName (0), "ok");
    EXPECT_EQ (errorKindName (4), "certificate date");
    EXPECT_EQ (errorKindName (12), "no kits for this version");
    EXPECT_EQ (errorKindName (13), "dropped");
    // Kinds run from 0 to 13, so 14 and -1 are the nearest numbers outside on either side.
    EXPECT_EQ (errorKindName (14), "?");
    EXPECT_EQ (errorKindName (-1), "?");
}

TEST (DownloadErrors, TitlesNameTheFailingThingAndSomeCarryTheStatus)
{
    using kiru::downloadErrorTitle;
    EXPECT_EQ (downloadErrorTitle (8, 403, false, "h"), "The download server refused this computer (403)");
    EXPECT_EQ (downloadErrorTitle (8, 403, true, "h"), "The download server refused this computer (403)");
    // Kind 11 leaves the status out when it is 200 or 0 and adds it for 302 below. Kind 10 prints
    // its status even when that is 0.
    EXPECT_EQ (downloadErrorTitle (11, 200, false, "h"), "Got a page that isn't the kit list");
    EXPECT_EQ (downloadErrorTitle (11, 0, true, "h"), "Got a page that isn't the kit file");
    EXPECT_EQ (downloadErrorTitle (11, 302, false, "h"), "Got a page that isn't the kit list (302)");
    EXPECT_EQ (downloadErrorTitle (2, 0, true, "content.example"), "content.example can't be found");
    EXPECT_EQ (downloadErrorTitle (9, 404, false, "h"), "This version's kit list isn't on the server (404)");
    EXPECT_EQ (downloadErrorTitle (9, 404, true, "h"), "A kit file is missing on the server (404)");
    EXPECT_EQ (downloadErrorTitle (10, 0, true, "h"), "The download server had a problem (0)");
    EXPECT_EQ (downloadErrorTitle (4, 0, true, "h"), "The secure connection failed: check the date and time");
    EXPECT_EQ (downloadErrorTitle (13, 200, true, "h"), "The connection dropped");
    // Success and numbers outside the range have no title and no advice, even when a status of 500
    // comes with them.
    for (int kind : {0, 14, -1})
    {
        EXPECT_TRUE (downloadErrorTitle (kind, 500, true, "h").isEmpty()) << kind;
        EXPECT_TRUE (kiru::downloadErrorAdvice (kind, true, "Kiru Vazez").isEmpty()) << kind;
    }
}

TEST (DownloadErrors, AdviceIsTheSameForBothButForAMissingFile)
{
    using kiru::downloadErrorAdvice;
    EXPECT_EQ (downloadErrorAdvice (9, false, "Kiru Vazez"),
               "Update Kiru Vazez. If you have the latest, contact support with Save Machine Info.");
    EXPECT_EQ (downloadErrorAdvice (9, true, "Kiru Vazez"), "Contact support with Save Machine Info.");
    EXPECT_EQ (downloadErrorAdvice (12, false, "Kiru Vazez"), "Update Kiru Vazez.");
    for (int kind = 1; kind <= 13; ++kind)
    {
        EXPECT_FALSE (downloadErrorAdvice (kind, true, "Kiru Vazez").isEmpty()) << kind;
        // Kind 9 is left out because its advice depends on whether the list or a kit file is
        // missing, as checked above.
        if (kind != 9)
        {
            EXPECT_EQ (downloadErrorAdvice (kind, true, "Kiru Vazez"),
                       downloadErrorAdvice (kind, false, "Kiru Vazez"));
        }
    }
}
