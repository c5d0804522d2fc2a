/*
 * Fetches a web or file address with a blocking GET and streams the body to a sink. get parses and
 * vets the address, hands file addresses to readLocalFile, and otherwise calls once for each hop,
 * following redirects itself so that every new address passes mayRedirect. once drives a single
 * transfer on the kept curl handles; libcurl calls back into a Transfer on its stack, whose
 * onHeader must have stored the status before onBody can judge a body. cancel sets a flag and
 * wakes the poll from another thread. The authority setting is process-wide and guarded by
 * settingMutex.
 */
#include "content/net/Request.h"

#include "content/net/AsciiText.h"
#include "content/net/Authorities.h"
#include "content/net/CurlGlobal.h"
#include "content/net/LocalFile.h"

#include <curl/curl.h>

#include <cstdlib>

namespace halvek::net
{
namespace
{
using detail::lower;
using detail::trim;
std::mutex settingMutex;
std::string& authoritySetting()
{
    static std::string path;
    return path;
}

bool isRedirect (int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isBodyStatus (int status)
{
    return status == 200 || status == 206;
}

// RFC 6761: names under "invalid" never resolve, and resolvers are to say so at once.
bool isInvalidName (const std::string& host)
{
    return host == "invalid" || host == "invalid." ||
           (host.size() > 8 && host.compare (host.size() - 8, 8, ".invalid") == 0) ||
           (host.size() > 9 && host.compare (host.size() - 9, 9, ".invalid.") == 0);
}

Failure netFailure (NetCode code, std::string text)
{
    return Failure{"net", (int)code, std::move (text), 0};
}

// Hosts that are never reached through a proxy, on top of what no_proxy names.
std::string noProxyList()
{
    std::string list = "127.0.0.1,localhost,::1";
    // Setting CURLOPT_NOPROXY makes libcurl ignore the environment's own list, so that list is
    // merged in here. With no_proxy=example.org the result is example.org followed by the three
    // local names; an empty no_proxy falls through to NO_PROXY.
    for (const char* name : {"no_proxy", "NO_PROXY"})
        if (const char* value = std::getenv (name); value != nullptr && *value != '\0')
            return std::string (value) + "," + list;
    return list;
}

// What one transfer gathers from libcurl's callbacks.
struct Transfer
{
    const Options& options;
    const Request::Sink& sink;
    Response response;
    std::string location;
    // Set when a callback ends the transfer deliberately, so once can tell that write error from a
    // real one.
    bool stoppedOnPurpose = false;

    static size_t onHeader (char* data, size_t size, size_t count, void* user)
    {
        auto& self = *static_cast<Transfer*> (user);
        const std::string line (data, size * count);
        if (line.rfind ("HTTP/", 0) == 0)
        {
            // A new answer (an interim 100 or a fresh status line) replaces what was gathered.
            auto& r = self.response;
            r.status = 0;
            r.cfRay.clear();
            r.contentRangeText.clear();
            r.contentRange.reset();
            r.contentType.clear();
            r.announcedLength = -1;
            self.location.clear();
            const auto space = line.find (' ');
            if (space != std::string::npos)
                r.status = std::atoi (line.c_str() + space + 1);
            return size * count;
        }
        const auto colon = line.find (':');
        // The blank line that closes the head has no colon. It must still be reported as consumed,
        // since any other count makes libcurl abort.
        if (colon == std::string::npos)
            return size * count;
        const auto name = lower (trim (line.substr (0, colon)));
        const auto value = trim (line.substr (colon + 1));
        auto& r = self.response;
        if (name == "cf-ray")
            r.cfRay = value;
        else if (name == "content-range")
        {
            r.contentRangeText = value;
            r.contentRange = parseContentRange (value);
        }
        else if (name == "content-type")
            r.contentType = value;
        else if (name == "content-length")
        {
            char* end = nullptr;
            const auto length = std::strtoll (value.c_str(), &end, 10);
            if (end != value.c_str() && length >= 0)
                r.announcedLength = length;
        }
        else if (name == "location")
            self.location = value;
        return size * count;
    }

    static size_t onBody (char* data, size_t size, size_t count, void* user)
    {
        auto& self = *static_cast<Transfer*> (user);
        const auto bytes = size * count;
        auto& r = self.response;
        if (!isBodyStatus (r.status))
        {
            // Error pages and redirect bodies are not wanted: the transfer stops at their first byte.
            self.stoppedOnPurpose = true;
            return 0;
        }
        // Checked before the sink runs, so the sink is never handed bytes past the cap. A body of
        // exactly maxBodyBytes passes.
        if (r.received + (std::int64_t)bytes > self.options.maxBodyBytes)
        {
            r.failure =
                netFailure (NetCode::bodyTooLarge, "the answer is larger than " +
                                                       std::to_string (self.options.maxBodyBytes) + " bytes");
            self.stoppedOnPurpose = true;
            return 0;
        }
        if (self.sink && !self.sink (r, data, bytes))
        {
            r.cancelled = true;
            self.stoppedOnPurpose = true;
            return 0;
        }
        // Counted after the sink accepts, so inside the sink head.received is the offset of the
        // current chunk within this body.
        r.received += (std::int64_t)bytes;
        return bytes;
    }
};
} // namespace

std::optional<ContentRange> parseContentRange (const std::string& header)
{
    auto text = trim (header);
    if (lower (text.substr (0, 6)) != "bytes ")
        return std::nullopt;
    text = trim (text.substr (6));
    ContentRange range;
    char* end = nullptr;
    const char* at = text.c_str();
    // strtoll would accept blanks and a sign, so a digit is required before each of the three
    // numbers.
    if (*at < '0' || *at > '9')
        return std::nullopt;
    range.first = std::strtoll (at, &end, 10);
    if (*end != '-' || end[1] < '0' || end[1] > '9')
        return std::nullopt;
    range.last = std::strtoll (end + 1, &end, 10);
    if (*end != '/' || range.last < range.first)
        return std::nullopt;
    if (end[1] == '*' && end[2] == '\0')
        return range;
    const char* totalText = end + 1;
    if (*totalText < '0' || *totalText > '9')
        return std::nullopt;
    range.total = std::strtoll (totalText, &end, 10);
    // Positions count from 0, so a last of 499 needs a total of at least 500.
    if (*end != '\0' || range.total <= range.last)
        return std::nullopt;
    return range;
}

struct Request::Handles
{
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    Handles()
    {
        ensureCurl();
        multi = curl_multi_init();
        easy = curl_easy_init();
    }
    ~Handles()
    {
        // The easy handle goes first, as libcurl wants easy handles cleaned up before the multi
        // handle that served them.
        if (easy != nullptr)
            curl_easy_cleanup (easy);
        if (multi != nullptr)
            curl_multi_cleanup (multi);
    }
};

Request::Request() : handles (std::make_unique<Handles>()) {}

// Defined here because unique_ptr needs the complete Handles type to delete it.
Request::~Request() = default;

void Request::cancel()
{
    // The flag is stored before the wakeup so that the loop in once sees it when its poll returns.
    // curl_multi_wakeup is the multi call that libcurl allows from another thread, and a wakeup
    // sent before the poll starts makes that poll return at once.
    cancelled.store (true);
    if (handles->multi != nullptr)
        curl_multi_wakeup (handles->multi);
}

void Request::setAuthorityFileSetting (const std::string& path)
{
    const std::lock_guard lock (settingMutex);
    authoritySetting() = path;
}

std::string Request::authorityFile()
{
    if (const char* value = std::getenv (authorityFileVariable); value != nullptr && *value != '\0')
        return value;
    const std::lock_guard lock (settingMutex);
    return authoritySetting();
}

Response Request::get (const std::string& text, const Options& options, std::string& body)
{
    // Cleared up front, so a refused address leaves it empty, while a transfer that breaks off
    // leaves the bytes received until then.
    body.clear();
    return get (text, options,
                [&body] (const Response&, const char* bytes, std::size_t size)
                {
                    body.append (bytes, size);
                    return true;
                });
}

Response Request::get (const std::string& text, const Options& options, const Sink& sink)
{
    Response refused;
    refused.url = forLog (text);
    auto address = parseAddress (text);
    if (!address)
    {
        refused.failure = netFailure (NetCode::refusedAddress, "not a web address this program fetches");
        return refused;
    }
    if (const auto why = refusal (*address, options.allowFile); !why.empty())
    {
        refused.failure = netFailure (NetCode::refusedAddress, why);
        return refused;
    }
    if (address->scheme == "file")
        return readLocalFile (localPath (*address), forLog (address->text), options, sink);

    for (int hop = 0;; ++hop)
    {
        std::string location;
        auto response = once (*address, options, sink, location);
        // With maxRedirects at 5, hops 0 to 5 make at most six requests; a redirect answered at
        // hop 5 is returned as it stands, with its 3xx status.
        if (!isRedirect (response.status) || location.empty() || hop >= options.maxRedirects ||
            cancelled.load())
            return response;
        const auto next = resolveReference (*address, location);
        // A redirect that may not be followed is the answer itself: a page that is not the thing asked.
        if (!next || !mayRedirect (*address, *next))
            return response;
        address = next;
    }
}

Response Request::once (const Address& address, const Options& options, const Sink& sink,
                        std::string& location)
{
    Transfer transfer{options, sink, {}, {}, false};
    auto& response = transfer.response;
    response.url = forLog (address.text);
    if (cancelled.load())
    {
        response.cancelled = true;
        return response;
    }
    if (isInvalidName (address.host))
    {
        response.failure = netFailure (NetCode::unresolvableName, "Could not resolve host: " + address.host);
        return response;
    }
    CURL* easy = handles->easy;
    if (easy == nullptr || handles->multi == nullptr)
    {
        response.failure = netFailure (NetCode::noMemory, "cannot start a request");
        return response;
    }
    std::string authorityError;
    const auto authorities = trustedAuthorities (authorityFile(), authorityError);
    if (!authorityError.empty())
    {
        response.failure = netFailure (NetCode::authorityFile, authorityError);
        return response;
    }

    // libcurl keeps this pointer and writes to it during the transfer, so the buffer must live
    // until the handle is removed. It starts zeroed so that an empty text means libcurl gave none.
    char errorText[CURL_ERROR_SIZE] = {};
    const auto noProxy = noProxyList();
    const auto range = std::to_string (options.rangeFrom) + "-";
    // Drops the options of the previous call, such as its Range, but keeps open connections for
    // reuse.
    curl_easy_reset (easy);
    curl_easy_setopt (easy, CURLOPT_URL, address.text.c_str());
    curl_easy_setopt (easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt (easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt (easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (authorities != nullptr)
    {
        // CURL_BLOB_COPY makes libcurl take its own copy, so it neither writes through the
        // const_cast nor needs authorities afterwards.
        curl_blob blob{const_cast<char*> (authorities->data()), authorities->size(), CURL_BLOB_COPY};
        curl_easy_setopt (easy, CURLOPT_CAINFO_BLOB, &blob);
    }
    curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (easy, CURLOPT_NOPROXY, noProxy.c_str());
    curl_easy_setopt (easy, CURLOPT_CONNECTTIMEOUT_MS, (long)options.connectTimeoutMs);
    curl_easy_setopt (easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // A time of 0 would turn the stall check off, hence the minimum of 1. No limit is set on the
    // whole transfer, so a slow body that keeps moving may run on.
    curl_easy_setopt (easy, CURLOPT_LOW_SPEED_TIME, (long)std::max (1, options.stallSeconds));
    curl_easy_setopt (easy, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt (easy, CURLOPT_USERAGENT, "Halvek/1");
    curl_easy_setopt (easy, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt (easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt (easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt (easy, CURLOPT_WRITEDATA, &transfer);
    if (options.rangeFrom > 0)
        curl_easy_setopt (easy, CURLOPT_RANGE, range.c_str());

    auto* multi = handles->multi;
    curl_multi_add_handle (multi, easy);
    int running = 1;
    while (running > 0 && !cancelled.load())
    {
        if (curl_multi_perform (multi, &running) != CURLM_OK)
            break;
        if (running > 0)
            curl_multi_poll (multi, nullptr, 0, 1000, nullptr);
    }
    CURLcode result = CURLE_OK;
    bool finished = false;
    int left = 0;
    // Read before the handle is removed: removal discards its message, and the result must be
    // copied out while it is valid.
    while (CURLMsg* message = curl_multi_info_read (multi, &left))
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
        {
            result = message->data.result;
            finished = true;
        }
    long verify = 0;
    curl_easy_getinfo (easy, CURLINFO_SSL_VERIFYRESULT, &verify);
    long status = 0;
    curl_easy_getinfo (easy, CURLINFO_RESPONSE_CODE, &status);
    // Aborts a transfer that is still running and lets the next hop add the same handle again.
    curl_multi_remove_handle (multi, easy);

    if (status > 0)
        response.status = (int)status;
    location = transfer.location;
    // A cancel that arrives as the transfer completes still wins, and clears a bodyTooLarge
    // failure that onBody may have set.
    if (!finished || cancelled.load())
    {
        response.cancelled = true;
        response.failure = {};
        return response;
    }
    // A callback that returns 0 makes libcurl report CURLE_WRITE_ERROR. For a 404 with an error
    // page that is expected: status stays 404 and failure empty. After the cap was passed, the
    // failure set in onBody is kept.
    if (result != CURLE_OK && !(transfer.stoppedOnPurpose && result == CURLE_WRITE_ERROR))
        response.failure = Failure{"curl", (int)result,
                                   errorText[0] != '\0' ? errorText : curl_easy_strerror (result), verify};
    return response;
}
} // namespace halvek::net
