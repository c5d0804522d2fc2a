// kitfetch CATALOGUE_URL KITS_FOLDER [NAME...]: fetches the kit catalogue and downloads kits into
// the kits folder with the program's own download service (catalogue, queue, download, install),
// without a window: the road for tests and for a server machine. It prints progress and each
// connection record, and for each kit, as its last line, "installed: PATH" or
// "failed: kind N (name): title" (or "paused: ..." and "cancelled: ..." when another process on
// the kits folder asked for it). Without names, every kit of the catalogue. Exits 0 only when
// every kit was installed. A kit another process downloads is shown with its progress and waits. Content
// keys: HALVEK_CONTENT_KEY_FILE or --key-file; an extra trusted authority: HALVEK_CA_FILE. Ctrl-C pauses: a
// later run continues from the parts on disk.
#include "content/downloads/ConnectionLine.h"
#include "content/downloads/DownloadErrors.h"
#include "content/downloads/ErrorKinds.h"
#include "content/downloads/KitDownloads.h"
#include "content/net/Address.h"
#include "kit/seal/ContentKeyFile.h"
#include "kit/seal/ContentKeyRing.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>

using namespace halvek::drums::content;

namespace
{
constexpr int contentVersion = 26;
std::atomic<bool> interrupted{false};

void usage (std::FILE* out)
{
    std::fprintf (out,
                  "usage: kitfetch CATALOGUE_URL KITS_FOLDER [NAME...] [--key-file PATH]\n"
                  "  Downloads the named kits (all of the catalogue's without names) into KITS_FOLDER.\n"
                  "  The content key comes from HALVEK_CONTENT_KEY_FILE, else --key-file; HALVEK_CA_FILE\n"
                  "  names one extra trusted certificate authority.\n");
}

bool sameRecord (const NetAttempt& a, const NetAttempt& b)
{
    return a.time == b.time && a.what == b.what && a.url == b.url && a.kind == b.kind && a.bytes == b.bytes &&
           a.httpStatus == b.httpStatus;
}

struct Printer
{
    kiru::KitDownloads& downloads;
    juce::String catalogueUrl;
    std::optional<NetAttempt> newestPrinted;

    // Records arrive newest first; each new one is printed once, oldest first.
    void newRecords()
    {
        const auto log = downloads.connectionLog();
        size_t fresh = 0;
        while (fresh < log.size() && !(newestPrinted && sameRecord (log[fresh], *newestPrinted)))
            ++fresh;
        for (size_t i = fresh; i-- > 0;)
            std::printf ("connection: %s\n", connectionRecordLine (log[i], catalogueUrl).toRawUTF8());
        if (fresh > 0)
            newestPrinted = log.front();
        std::fflush (stdout);
    }
};

juce::String failedLine (int kind, const juce::String& title)
{
    return "failed: kind " + juce::String (kind) + " (" + errorKindName (kind) + "): " + title;
}

// Downloads one kit to its end; true when it was installed.
bool fetch (kiru::KitDownloads& downloads, Printer& printer, const juce::String& kit)
{
    if (const auto refused = downloads.startDownload (kit); refused.isNotEmpty())
    {
        std::printf ("%s: %s\n", kit.toRawUTF8(), failedLine (0, refused).toRawUTF8());
        return false;
    }
    int lastPercent = -1, lastState = -1;
    for (;;)
    {
        downloads.pump();
        printer.newRecords();
        const auto status = downloads.progress (kit);
        const int percent = status.total > 0 ? (int)(100 * status.done / status.total) : 0;
        if (status.state == stateDownloading && (percent != lastPercent || lastState != status.state))
            std::printf ("%s: %d%% (%s of %s)\n", kit.toRawUTF8(), percent,
                         kiru::KitDownloads::formatSize (status.done).toRawUTF8(),
                         kiru::KitDownloads::formatSize (status.total).toRawUTF8());
        if (status.state == stateInstalling && lastState != status.state)
            std::printf ("%s: installing\n", kit.toRawUTF8());
        lastPercent = percent;
        lastState = status.state;
        if (status.state == stateFinished)
        {
            std::printf ("installed: %s\n", downloads.kitFile (kit).getFullPathName().toRawUTF8());
            return true;
        }
        if (status.state == stateFailed)
        {
            std::printf ("%s\n", failedLine (status.errorKind, status.message).toRawUTF8());
            return false;
        }
        // Another process on the kits folder may pause or cancel the download through its request file.
        if (status.state == statePaused && !interrupted.load())
        {
            std::printf ("paused: %s at %d%% (asked by another process)\n", kit.toRawUTF8(), percent);
            return false;
        }
        if (status.state == stateIdle && !downloads.isQueuedWaiting (kit) &&
            !downloads.isDownloadingElsewhere (kit))
        {
            std::printf ("cancelled: %s\n", kit.toRawUTF8());
            return false;
        }
        if (interrupted.load())
        {
            downloads.pause (kit);
            std::printf ("paused: %s at %d%%\n", kit.toRawUTF8(), percent);
            return false;
        }
        std::fflush (stdout);
        juce::Thread::sleep (100);
    }
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray positional;
    juce::String keyFile;
    for (int i = 1; i < argc; ++i)
    {
        const auto argument = juce::String::fromUTF8 (argv[i]);
        if (argument == "--help" || argument == "-h")
        {
            usage (stdout);
            return 0;
        }
        if (argument == "--key-file" && i + 1 < argc)
            keyFile = juce::String::fromUTF8 (argv[++i]);
        else if (argument.startsWith ("-"))
        {
            std::fprintf (stderr, "kitfetch: unknown option %s\n", argv[i]);
            usage (stderr);
            return 2;
        }
        else
            positional.add (argument);
    }
    if (positional.size() < 2)
    {
        usage (stderr);
        return 2;
    }

    std::optional<halvek::sampler::ContentKey> contentKey;
    try
    {
        const auto path = halvek::sampler::contentKeyFilePath (keyFile.toStdString());
        if (!path.empty())
            for (const auto& key : halvek::sampler::readContentKeyFile (path))
            {
                halvek::sampler::addContentKey (key);
                if (!contentKey)
                    contentKey = key;
            }
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "kitfetch: %s\n", e.what());
        return 2;
    }

    const juce::URL catalogue (positional[0]);
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]);
    std::signal (SIGINT, [] (int) { interrupted.store (true); });
    std::signal (SIGTERM, [] (int) { interrupted.store (true); });

    auto downloads = std::make_shared<kiru::KitDownloads> (catalogue, folder, contentKey, contentVersion);
    Printer printer{
        *downloads, juce::String (halvek::net::forLog (catalogue.toString (true).toStdString())), {}};
    while (downloads->listState() == kiru::KitDownloads::fetching && !interrupted.load())
        juce::Thread::sleep (50);
    printer.newRecords();
    if (downloads->listState() != kiru::KitDownloads::ready)
    {
        const auto host = juce::String (halvek::net::parseAddress (catalogue.toString (true).toStdString())
                                            .value_or (halvek::net::Address{})
                                            .host);
        const int kind = downloads->listErrorKind();
        std::printf ("%s\n", failedLine (kind, kiru::downloadErrorTitle (kind, downloads->listHttpStatus(),
                                                                         false, host))
                                 .toRawUTF8());
        return 1;
    }
    positional.removeRange (0, 2);
    if (positional.isEmpty())
        for (const auto& kit : downloads->kitNames())
            if (downloads->entryFor (kit))
                positional.add (kit);
    bool all = !positional.isEmpty();
    for (const auto& kit : positional)
    {
        if (interrupted.load() || !fetch (*downloads, printer, kit))
        {
            all = false;
            break;
        }
    }
    printer.newRecords();
    return all ? 0 : 1;
}
