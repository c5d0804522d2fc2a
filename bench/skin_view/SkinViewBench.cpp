// One refresh of a skin page of 500 placed elements (filmstrip pictures with hit lights, buttons
// following variables, drawn meters, half of them with a visibility expression) over a drum
// processor, when nothing changed and when a variable changed. Goal: well under a tenth of a
// 60 Hz frame (1.67 ms).
#include "bench/support/TemporaryFolder.h"
#include "bench/support/BenchProcessor.h"
#include "skin/view/SkinView.h"

#include <benchmark/benchmark.h>

namespace
{
using halvek::bench::BenchProcessor;

// Paints one flat colour and encodes it as a PNG, replacing whatever the file held.
void writePng (const juce::File& file, int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    // The temporary Graphics is destroyed at the end of this statement, so the drawing is finished
    // before the image is encoded.
    juce::Graphics (image).fillAll (juce::Colours::teal);
    // A FileOutputStream opens an existing file at its end, so without the delete a second write
    // would append after the old PNG.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

constexpr int elementCount = 500;

// A skin whose only page holds `elementCount` elements; answers its description file.
juce::File writeSkin (const juce::File& folder)
{
    writePng (folder.getChildFile ("lamp.png"), 20, 40);
    writePng (folder.getChildFile ("tab.png"), 40, 40);
    juce::String elements;
    for (int n = 0; n < elementCount; ++n)
    {
        // A grid of 25 columns 40 apart and rows 30 apart: element 26 lands at [40, 30], and the
        // last, 499, at [960, 570], still inside the 1000 x 600 canvas.
        const auto at = "[" + juce::String (n % 25 * 40) + ", " + juce::String (n / 25 * 30) + "]";
        // Parity picks the expression and the remainder by 3 picks the type, so each type occurs
        // with and without it: images 0 and 3 differ only in this way.
        const auto when = n % 2 == 0 ? juce::String (R"(, "visibleWhen": "ui.mode!=hidden")") : juce::String();
        const auto id = juce::String (n);
        if (n % 3 == 0)
            elements << R"({"type": "image", "id": "lamp)" << id << R"(", "image": "lamp", "at": )" << at << when
                     << R"(, "light": [{"pieces": ["kick"], "frame": 1}]},)";
        else if (n % 3 == 1)
            elements << R"({"type": "button", "id": "tab)" << id << R"(", "image": "tab", "at": )" << at << when
                     << R"(, "set": "ui.mode=b", "toggle": "ui.on"},)";
        else
            elements << R"({"type": "meter", "id": "meter)" << id << R"(", "style": "bar", "meter": "master", "at": )"
                     << at << when << R"(, "size": [4, 20]},)";
    }
    // Each element ends in a comma, and JSON allows none before the closing bracket.
    elements = elements.dropLastCharacters (1);
    const auto file = folder.getChildFile ("skin.json");
    file.replaceWithText (R"({"format": "halvek-skin", "canvas": [1000, 600], "images": {"lamp": {"file": "lamp.png", "frames": 2},
        "tab": {"file": "tab.png", "frames": 2}}, "pages": [{"id": "main", "elements": [)"
                          + elements + "]}]}");
    return file;
}

// Each call of a benchmark function builds its own, ahead of the timed loop, so set-up is not
// measured.
struct Fixture
{
    Fixture()
    {
        for (const auto* variable : { "HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME" })
            setenv (variable, folder.path().c_str(), 1);
        processor.prepareToPlay (48000.0, 512);
        const auto skin = halvek::drums::skin::readSkinDocument (writeSkin (juce::File (folder.path().string())));
        view = std::make_unique<halvek::drums::skin::SkinView> (processor.surface, processor.internalSet, skin.skin);
        view->tickAt (1000.0);
    }

    // Members are destroyed in reverse order: the view goes before the processor it was built on,
    // and JUCE shuts down last.
    const juce::ScopedJuceInitialiser_GUI juce;
    halvek::bench::TemporaryFolder folder { "skin-view-bench" };
    BenchProcessor processor;
    // A pointer, because the view can only be built once the constructor has prepared the
    // processor and read the skin.
    std::unique_ptr<halvek::drums::skin::SkinView> view;
};

void refreshUnchanged (benchmark::State& state)
{
    Fixture f;
    for (auto _ : state)
        f.view->refresh();
    state.counters["items"] = static_cast<double> (f.view->placed().size());
}
BENCHMARK (refreshUnchanged)->Unit (benchmark::kMicrosecond);

void refreshAfterAVariableChanged (benchmark::State& state)
{
    Fixture f;
    bool on = false;
    for (auto _ : state)
    {
        // Flipping makes each write differ from the one before; repeating one value would drift
        // towards the unchanged case. The buttons name this variable, while the visibility
        // expressions read ui.mode.
        on = ! on;
        f.view->setVar ("ui.on", on ? "1" : "0"); // writes, then refreshes every item
    }
    state.counters["items"] = static_cast<double> (f.view->placed().size());
}
BENCHMARK (refreshAfterAVariableChanged)->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
