// The news client's thread, cache and menu question.
#include "content/news/PromoClient.h"

#include "content/net/Address.h"
#include "core/platform/SafeFileWrite.h"
#include "core/platform/TextFile.h"

namespace halvek::drums::promo
{
juce::MemoryBlock compressDocument (const juce::String& document)
{
    juce::MemoryOutputStream out;
    {
        // Window bits 0 is zlib's own format: its header, the stream and its Adler-32 trailer.
        juce::GZIPCompressorOutputStream zlib (out, 9, 0);
        const auto utf8 = document.toUTF8();
        zlib.write (utf8.getAddress(), utf8.sizeInBytes() - 1);
        zlib.flush();
    }
    return out.getMemoryBlock();
}

juce::String readCacheBytes (const juce::MemoryBlock& bytes)
{
    juce::MemoryInputStream in (bytes, false);
    juce::GZIPDecompressorInputStream zlib (&in, false, juce::GZIPDecompressorInputStream::zlibFormat);
    juce::MemoryBlock inflated;
    // No more than a document may hold: a small file that inflates without end is cut there.
    char buffer[8192];
    while (!zlib.isExhausted() && (std::int64_t)inflated.getSize() <= Client::maxDocumentBytes)
    {
        const int got = zlib.read (buffer, (int)sizeof (buffer));
        if (got <= 0)
            break;
        inflated.append (buffer, (size_t)got);
    }
    // A cache written before it was compressed is its plain text.
    const auto& chosen = inflated.getSize() > 0 ? inflated : bytes;
    if ((std::int64_t)chosen.getSize() > Client::maxDocumentBytes)
        return {};
    return platform::utf8Text (std::string (static_cast<const char*> (chosen.getData()), chosen.getSize()))
        .value_or (juce::String());
}

Client::Client (Options o) : juce::Thread ("Promotions"), opts (std::move (o))
{
    startThread (juce::Thread::Priority::low);
}

Client::~Client()
{
    signalThreadShouldExit();
    request.cancel();
    notify();
    // Until the thread has ended, however long a loaded machine takes: JUCE kills a thread that
    // outlasts a time limit, leaving it to run on in an object being destroyed.
    stopThread (-1);
}

bool Client::urlAllowed (const juce::URL& url)
{
    const auto address = net::parseAddress (url.toString (true).toStdString());
    return address && net::refusal (*address, false).empty();
}

std::optional<Campaign> Client::menu (const juce::String& product, juce::Time now) const
{
    const std::lock_guard guard (lock);
    return chooseCampaign (campaigns, product, now,
                           [] (const Campaign& c)
                           { return c.menuText.isNotEmpty() && c.menuUrl.startsWith ("https://"); });
}

bool Client::take (const juce::String& json, juce::Time when)
{
    auto parsed = parseCampaigns (json);
    const std::lock_guard guard (lock);
    campaigns = std::move (parsed);
    time = when;
    return true;
}

std::optional<juce::Time> Client::documentTime() const
{
    const std::lock_guard guard (lock);
    return time;
}

void Client::applyCache()
{
    if (opts.cacheFile == juce::File())
        return;
    const auto file = platform::readWholeFile (opts.cacheFile, maxDocumentBytes);
    if (!file.bytes || file.bytes->empty())
        return;
    const auto text = readCacheBytes (juce::MemoryBlock (file.bytes->data(), file.bytes->size()));
    if (const auto document = extractNews (text))
        take (*document, opts.cacheFile.getLastModificationTime());
}

void Client::fetch()
{
    if (!urlAllowed (opts.url))
        return;
    net::Options options;
    options.maxBodyBytes = maxDocumentBytes;
    options.connectTimeoutMs = connectTimeoutMs;
    std::string body;
    const auto response = request.get (opts.url.toString (true).toStdString(), options, body);
    if (response.cancelled || response.failure.failed() || threadShouldExit())
        return;
    const auto text = platform::utf8Text (body);
    if (!text)
        return;
    const auto document = extractNews (*text);
    if (!document || threadShouldExit())
        return;
    take (*document, juce::Time::getCurrentTime());
    storeCache (*document);
}

void Client::storeCache (const juce::String& document)
{
    if (opts.cacheFile == juce::File())
        return;
    // A cache that cannot be written only costs the next start its campaigns until the fetch.
    if (!opts.cacheFile.getParentDirectory().createDirectory())
        return;
    const auto bytes = compressDocument (document);
    (void)platform::replaceFileSafely (opts.cacheFile, bytes.getData(), bytes.getSize());
}

void Client::run()
{
    applyCache();
    while (!threadShouldExit())
    {
        fetch();
        wait ((int)juce::jlimit<juce::int64> (1, std::numeric_limits<int>::max(),
                                              opts.refreshInterval.inMilliseconds()));
    }
}
} // namespace halvek::drums::promo
