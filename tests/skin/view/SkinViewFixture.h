// A drum processor playing the render kit, and a test skin generated beside it: filmstrip PNGs
// drawn with JUCE graphics and a "skin.json" naming them, read by the skin reader.
#pragma once

#include "skin/view/SkinView.h"
#include "tests/processor/drum/DrumFixture.h"
#include "tests/skin/art/ArtFiles.h"

namespace halvek::drums::testing
{
// A strip of `frames` frames of w x h, each frame a solid fill of its own shade (with the blue
// level given) and a lighter diagonal, so that frames and their scaled copies differ pixel by pixel.
inline juce::Image shadedStrip (int w, int h, int frames, juce::uint8 blue)
{
    juce::Image image (juce::Image::ARGB, w, h * frames, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    for (int f = 0; f < frames; ++f)
    {
        const auto shade = static_cast<juce::uint8> (40 + 200 * f / std::max (frames - 1, 1));
        g.setColour (juce::Colour (shade, static_cast<juce::uint8> (255 - shade), blue));
        g.fillRect (0, f * h, w, h);
        g.setColour (juce::Colours::white.withAlpha (0.7f));
        g.drawLine (0.0f, static_cast<float> (f * h), static_cast<float> (w),
                    static_cast<float> ((f + 1) * h), 2.0f);
    }
    return image;
}

class SkinViewTest : public DrumProcessorTest
{
protected:
    static constexpr juce::uint8 lampBlue = 20;

    juce::File skinFolder() const { return env.root().getChildFile ("viewskin"); }

    void writeArt (const std::string& name, const juce::Image& image)
    {
        const auto file = skinFolder().getChildFile ("art").getChildFile (juce::String (name) + ".png");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        const auto bytes = test::pngBytes (image);
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    }

    // The images every test skin names: a background, a knob of 8 frames, a lamp of 2, a tab
    // button of 2.
    void writeStandardArt (int scale = 1)
    {
        writeArt ("back", shadedStrip (400 * scale, 300 * scale, 1, 90));
        writeArt ("knob", shadedStrip (40 * scale, 40 * scale, 8, 250));
        writeArt ("lamp", shadedStrip (20 * scale, 20 * scale, 2, lampBlue));
        writeArt ("tab", shadedStrip (60 * scale, 20 * scale, 2, 160));
    }

    // The standard images, then `extra` entries ("name": {...}, ...) when given.
    static std::string images (const std::string& extra = {})
    {
        return R"("images": {"back": {"file": "art/back.png"}, "knob": {"file": "art/knob.png", "frames": 8},
                   "lamp": {"file": "art/lamp.png", "frames": 2}, "tab": {"file": "art/tab.png", "frames": 2})" +
               (extra.empty() ? std::string() : ", " + extra) + "}";
    }

    // Writes the skin description and reads it back as the editor would.
    std::shared_ptr<const skin::SkinDocument> readSkin (const std::string& body, int scale = 1,
                                                        const std::string& extraImages = {})
    {
        const auto file = skinFolder().getChildFile ("skin.json");
        EXPECT_TRUE (file.getParentDirectory().createDirectory());
        EXPECT_TRUE (file.replaceWithText (
            juce::String (R"({"format": "halvek-skin", "canvas": [400, 300], "scale": )") +
            juce::String (scale) + ", " + juce::String (images (extraImages)) + ", " + juce::String (body) +
            "}"));
        auto load = skin::readSkinDocument (file);
        for (const auto& message : load.messages)
            ADD_FAILURE() << message;
        return load.skin;
    }

    // The main page: a background, a tab that shows whether ui.mode is "b", a toggle button, a
    // lamp lit by kick hits, a knob, a drawn meter, a conditional picture; "mixer" holds one
    // picture; the overlay one more.
    static std::string standardPages()
    {
        return R"("pages": [
            {"id": "main", "background": [{"image": "back"}], "elements": [
                {"type": "button", "id": "tab", "image": "tab", "at": [10, 10], "set": "ui.mode=b", "layer": 2},
                {"type": "button", "id": "toggle", "image": "tab", "at": [80, 10], "toggle": "ui.showMore", "layer": 1},
                {"type": "image", "id": "lamp", "image": "lamp", "at": [150, 10], "layer": 2,
                 "light": [{"pieces": ["kick"], "frame": 1, "holdMs": 100, "byVelocity": false}]},
                {"type": "filmstrip", "id": "knob", "image": "knob", "at": [20, 60], "bind": "bus:close.level"},
                {"type": "meter", "id": "level", "style": "bar", "meter": "master", "at": [380, 40], "size": [8, 200]},
                {"type": "image", "id": "more", "image": "knob", "at": [200, 60], "visibleWhen": "ui.mode==b"}]},
            {"id": "mixer", "elements": [{"type": "image", "id": "mixerKnob", "image": "knob", "at": [10, 10]}]}],
            "overlay": [{"type": "image", "id": "badge", "image": "lamp", "at": [370, 270]}])";
    }

    void SetUp() override
    {
        DrumProcessorTest::SetUp();
        processor = makeProcessor (256);
        processor->loadKit (juce::String (kitPath()));
        ASSERT_TRUE (processor->waitForKit (60.0));
        ASSERT_NE (processor->kitHost_.current(), nullptr);
        writeStandardArt();
    }

    std::unique_ptr<skin::SkinView> makeView (const std::shared_ptr<const skin::SkinDocument>& document)
    {
        return std::make_unique<skin::SkinView> (processor->surface, processor->internalSet, document);
    }

    // A transient shaper in slot 0 of the chain.
    void addInsert (const std::string& channel)
    {
        auto chains = processor->inserts_.chains();
        chains[channel].push_back ({7,
                                    "transient",
                                    false,
                                    {{"attack", 0.0f}, {"sustain", 0.0f}, {"mode", 1.0f}, {"output", -3.0f}},
                                    1,
                                    {}});
        processor->inserts_.setStates (chains, "Add insert");
    }

    static juce::Component* byId (skin::SkinView& view, const std::string& id)
    {
        for (const auto& item : view.placed())
            if (item->element.id == id)
                return item->component.get();
        return nullptr;
    }

    std::unique_ptr<TestDrumProcessor> processor;
};
} // namespace halvek::drums::testing
