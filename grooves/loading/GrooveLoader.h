// The processor's groove loading: the chosen groove resolved, read (or taken from its copy in the
// session), translated to the map in use and published to the audio thread; replaced grooves are
// retired and freed once the audio thread has moved past them. Message thread.
#pragma once

#include "core/notices/Notice.h"
#include "grooves/loading/BuildGroove.h"
#include "grooves/player/GroovePlayback.h"
#include "grooves/surface/KitSurface.h"

#include <functional>
#include <memory>

namespace halvek::drums
{
// The session fields a groove is kept in, bound by the processor.
struct GrooveSettings
{
    std::function<std::string()> groove, grooveData, grooveMap;
    std::function<void (const std::string&)> setGrooveData, setGrooveMap;
};

class GrooveLoader
{
public:
    // Copies of files up to this size are kept in the session.
    static constexpr std::int64_t maxCopySize = 1024 * 1024;
    static constexpr const char* productGrooveMap = "GM";

    GrooveLoader (KitSurface& surface, GroovePlayback& playback);
    ~GrooveLoader();

    GrooveSettings settings;
    std::function<void (const Notice&)> report;   // the notice centre
    std::function<void (const std::string&)> log; // the diagnostics log; default DiagLog

    void load();
    // Frees the retired grooves once the audio thread acknowledged the published one.
    void freeRetired();
    std::size_t retiredCount() const { return retired.size(); }
    const Groove* current() const { return owned.get(); }
    const std::string& currentSourceMap() const { return sourceMap; }

    // "grooveData" as id, line feed and the bytes in JUCE's base-64 form; none when it does not
    // belong to the id or its announced size is out of bounds or larger than its text can hold.
    static std::optional<std::string> decodeCopy (const std::string& grooveData, const std::string& id);
    static std::string encodeCopy (const std::string& id, const std::string& bytes);

private:
    void publish (std::unique_ptr<Groove> groove);

    KitSurface& surface;
    GroovePlayback& playback;
    std::unique_ptr<Groove> owned;
    std::vector<std::unique_ptr<Groove>> retired;
    std::string sourceMap;
};
} // namespace halvek::drums
