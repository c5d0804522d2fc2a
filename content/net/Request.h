// One client over libcurl for every request the program makes to a server: the address rules of
// Address.h, certificate checks that are always on (with one extra trusted authority, for tests
// and private servers), redirects followed only from https to https on the same host, timeouts,
// a cap on every body, open-ended Range requests, and libcurl's own code, text and TLS verify
// result kept for the caller's error kinds. A request in progress can be cancelled from any
// thread; it then ends at once.
#pragma once

#include "content/net/Address.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace halvek::net
{
// Why a request failed before or without an HTTP answer. An empty domain means no failure.
struct Failure
{
    // "curl": code is libcurl's CURLcode, text its error message, underlying the TLS verify result
    // (OpenSSL's X509_V_ERR_* number, 0 when none). "net": one of this layer's codes below.
    std::string domain;
    int code = 0;
    std::string text;
    long underlying = 0;

    bool failed() const { return !domain.empty(); }
};

// This layer's own codes (domain "net").
enum class NetCode
{
    refusedAddress = 1,   // the address may not be fetched (Address.h's rules) or does not parse
    unresolvableName = 2, // a name that no resolver answers (RFC 6761 ".invalid")
    bodyTooLarge = 3,     // the answer was larger than the cap
    authorityFile = 4,    // the extra trusted authority file could not be read
    noMemory = 5,
};

// A "Content-Range: bytes FIRST-LAST/TOTAL" header (TOTAL -1 when written "*").
struct ContentRange
{
    std::int64_t first = 0, last = 0, total = -1;
};
std::optional<ContentRange> parseContentRange (const std::string& header);

struct Response
{
    int status = 0;               // 0: no HTTP answer
    std::string url;              // the address that answered (after redirects), for logs
    std::string cfRay;            // "cf-ray" header
    std::string contentRangeText; // "content-range" header as sent
    std::optional<ContentRange> contentRange;
    std::string contentType;
    std::int64_t announcedLength = -1; // Content-Length, -1 when not sent
    std::int64_t received = 0;         // body bytes handed on
    Failure failure;
    bool cancelled = false; // cancel() ended it; failure is empty then
};

struct Options
{
    std::int64_t maxBodyBytes = 4 * 1024 * 1024;
    std::int64_t rangeFrom = 0; // above 0: "Range: bytes=N-"
    int connectTimeoutMs = 15000;
    int stallSeconds = 30; // less than one byte a second for this long: timed out
    bool allowFile = false;
    int maxRedirects = 5;
};

class Request
{
public:
    // Receives the body of a 200 or 206 answer as it arrives, with the answer's head; false
    // stops the transfer (the response then says cancelled). Bodies of other answers are dropped.
    using Sink = std::function<bool (const Response& head, const char* bytes, std::size_t size)>;

    Request();
    ~Request();
    Request (const Request&) = delete;
    Request& operator= (const Request&) = delete;

    // A GET of the address; blocks until the answer ended, failed or was cancelled. One thread
    // at a time calls it; connections are kept between calls.
    Response get (const std::string& address, const Options& options, const Sink& sink);
    // The same, the body gathered into text.
    Response get (const std::string& address, const Options& options, std::string& body);

    // Any thread: ends the request in progress at once, and every later one, without a failure.
    void cancel();
    bool isCancelled() const { return cancelled.load(); }

    // The extra trusted authority file: HALVEK_CA_FILE when set and not empty, else the setting
    // given here (empty: the system's authorities only). Process-wide.
    static void setAuthorityFileSetting (const std::string& path);
    static std::string authorityFile();

private:
    Response once (const Address& address, const Options& options, const Sink& sink, std::string& location);

    std::atomic<bool> cancelled{false};
    struct Handles;
    std::unique_ptr<Handles> handles;
};

inline constexpr const char* authorityFileVariable = "HALVEK_CA_FILE";
} // namespace halvek::net
