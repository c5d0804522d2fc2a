// The product editor's duties of each tick: the welcome splash (decided once, then driven until it
// has faded out), the notices and the product look.
#include "product/editor/KiruEditor.h"

#include "core/platform/OpenAddress.h"
#include "editor/look/Palette.h"
#include "product/processor/KiruProcessor.h"

std::atomic<bool> KiruEditor::splashShown{false};

namespace
{
// The palette of the editor and its header menus, as the product's skin format writes palettes.
const char* const headerMenuPalette =
    "{\"menu\": \"#1c1c1e\", \"text\": \"#d2dce1\", \"border\": \"#3a3d43\", "
    "\"accent\": \"#c9a04a\", \"activate\": \"#689759\", \"deactivate\": \"#d75547\"}\n";
} // namespace

KiruProcessor& KiruEditor::product()
{
    return static_cast<KiruProcessor&> (processor);
}

void KiruEditor::installProductLook()
{
    auto spec = halvek::parsePalette (headerMenuPalette);
    if (!spec)
        spec = halvek::PaletteSpec{juce::Colour (0xff272729),
                                   juce::Colour (0xffbabbbe),
                                   juce::Colour (0xff4a4a4e),
                                   juce::Colour (0xffc9a04a),
                                   {},
                                   {},
                                   {},
                                   {}};
    look.style.dark = halvek::derivePalette (*spec);
    look.style.light = look.style.dark;
    look.style.active = 0;
    look.style.spec = spec;
    look.applyPalette();
}

void KiruEditor::productTick (double now)
{
    product().beginBatch();
    syncKitManager();
    if (coveredByLaterChild (hintLayer, nullptr))
    {
        hintLayer.toFront (false);
        raiseDialogLayer();
    }
    tickSplash();
    tickNotices();
    tickStatusClick();
    keepBothKits (now);
    product().endBatch();
}

juce::String KiruEditor::footerStatus (float& progress, bool& written)
{
    written = false;
    product().beginBatch();
    const auto text = kiru::KiruContentPanel::downloadHeaderText (product(), progress, nullptr);
    product().endBatch();
    return text;
}

// A click on the status line opens the application update's page when the line offers one, and
// Manage Kits otherwise.
void KiruEditor::tickStatusClick()
{
    float progress = -1.0f;
    juce::String link;
    const auto text = kiru::KiruContentPanel::downloadHeaderText (product(), progress, &link);
    auto& footerView = productFooter();
    if (text.isEmpty())
        footerView.onInfoClick = nullptr;
    else if (link != statusLink || !footerView.onInfoClick)
        footerView.onInfoClick = [this, link]
        {
            if (link.isNotEmpty())
                halvek::platform::openWebAddress (link);
            else
                showKitManager();
        };
    statusLink = link;
}

void KiruEditor::keepBothKits (double now)
{
    auto& host = processor.kitHost_;
    if (!processor.state_.defaultBothKits.get())
    {
        // Turned off: parking ends at once, and turned on again the kits are looked at at once.
        host.parking = false;
        host.unpark();
        bothKitsLook = {};
        return;
    }

    // The kits' files are looked at a few times a second, and at once when the playing kit moves
    // on: at rest every tick would look again at files that the file facts refresh only every
    // 250 ms anyway.
    const auto* current = host.current();
    const BothKitsLook look{host.status.load(), current, current != nullptr && current->measuringEnded.load(),
                            now};
    if (bothKitsLook.at >= 0.0 && look.status == bothKitsLook.status && look.kit == bothKitsLook.kit &&
        look.measured == bothKitsLook.measured && now - bothKitsLook.at < bothKitsLookMs)
        return;
    bothKitsLook = look;

    const bool allowed =
        product().isKitUsable (KiruProcessor::grande) && product().isKitUsable (KiruProcessor::groove);
    host.parking = allowed;
    if (!allowed)
        host.unpark();

    // Built in the background only once the playing kit is ready (its pieces prepared or its
    // measuring stopped), so that the preparation never delays the kit the user waits for.
    if (skinDecoding() || look.status != halvek::drums::KitHost::kitLoaded ||
        (current != nullptr && !look.measured))
        return;
    for (const auto* kit : {KiruProcessor::grande, KiruProcessor::groove})
        if (product().isKitUsable (kit))
        {
            const auto path = product().kitDescriptionPath (kit).toStdString();
            prefetchSkin (path);
            host.prepare (path);
        }
}

bool KiruEditor::isKitBusy()
{
    auto& host = processor.kitHost_;
    const auto state = host.status.load();
    if (state == halvek::drums::KitHost::loadingKit || surface.progress().has_value())
        return true;
    // A loaded kit whose samples are still being read and measured in the background.
    if (const auto* kit = host.current();
        kit != nullptr && kit->engine != nullptr && !kit->measuringEnded.load() &&
        kit->engine->takesLoaded.load() < (std::int32_t)kit->engine->takeLoadOrder.size())
        return true;
    return state == halvek::drums::KitHost::noKit && product().isKitUsable (product().currentOrDefaultKit());
}

bool KiruEditor::shouldSkipSplash()
{
    auto* downloads = product().downloads();
    for (const auto* kit : {KiruProcessor::grande, KiruProcessor::groove})
    {
        const auto state = downloads->progress (kit).state;
        if (downloads->isQueuedWaiting (kit) || state == 1 || state == 3 ||
            downloads->hasUnfinishedDownload (kit) || product().isRemoving (kit))
            return true;
    }
    return downloads->trackedKits().empty() &&
           product().kitsFolder().getChildFile (".download-queue").existsAsFile();
}

void KiruEditor::decideSplash()
{
    splashDecided = true;
    auto& state = processor.state_;
    if (processor.wrapperType == juce::AudioProcessor::wrapperType_Undefined || splashShown.load() ||
        !state.welcomeVideo.get())
        return;

    auto& host = processor.kitHost_;
    bool preparing = false;
    if (isKitBusy())
    {
        if (host.status.load() != halvek::drums::KitHost::noKit)
            preparing = !host.measuredBefore.load();
        else
        {
            const auto kit = product().currentOrDefaultKit();
            preparing = kit.isEmpty() || !host.wasMeasured (product().kitDescriptionPath (kit).toStdString());
        }
    }
    if (shouldSkipSplash())
        return;
    const bool usableKit =
        product().isKitUsable (KiruProcessor::grande) || product().isKitUsable (KiruProcessor::groove);
    if (!preparing && usableKit)
        return;

    const auto mode = preparing ? kiru::KiruSplash::Mode::Preparing : kiru::KiruSplash::Mode::Welcome;
    auto next = std::make_unique<kiru::KiruSplash> (mode, kiru::welcomeMovieFile());
    if (const auto problem = next->movieProblem(); problem.isNotEmpty())
    {
        processor.log_.log ("welcome splash: %s: %s", kiru::welcomeMovieFile().getFullPathName().toRawUTF8(),
                            problem.toRawUTF8());
        return;
    }
    splashShown.exchange (true);
    splash = std::move (next);
    splashFinished = false;
    readyTicks = 0;
    splash->onDismissed = [this] { splashFinished = true; };
    splash->movieView().onProblem = [this] (const std::string& problem)
    {
        processor.log_.log ("welcome movie: %s: %s", kiru::welcomeMovieFile().getFullPathName().toRawUTF8(),
                            problem.c_str());
    };
    splash->onDontShowChanged = [this] (bool dontShow) { processor.state_.welcomeVideo.set (!dontShow, {}); };
    splash->paintOverVeil = [this] (juce::Graphics& g)
    {
        // The header stays recognisable through the veil.
        auto& bar = header();
        juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (bar.getTransform().translated ((float)bar.getX(), (float)bar.getY()));
        bar.paintEntireComponent (g, false);
    };
    splash->dontShowControl().setToggleState (!state.welcomeVideo.get(), juce::dontSendNotification);
    addAndMakeVisible (*splash);
    splash->setBounds (getLocalBounds());
    focusSplash();
    splash->startMovie();
}

void KiruEditor::focusSplash()
{
    // The splash is decided before the editor is in its window, and the window may get the
    // keyboard focus only later: it takes the focus once it shows in the focused window, so that
    // Escape reaches it. Never from another application (grabbing focus activates the window).
    if (splash->isClosing() || !splash->isShowing() || splash->hasKeyboardFocus (true))
        return;
    if (auto* peer = getPeer(); peer != nullptr && peer->isFocused())
        splash->grabKeyboardFocus();
}

void KiruEditor::removeSplash()
{
    if (splash != nullptr)
        removeChildComponent (splash.get());
    splash.reset();
}

void KiruEditor::tickSplash()
{
    if (!splashDecided)
        decideSplash();
    if (splash == nullptr)
        return;

    if (splash->mode() == kiru::KiruSplash::Mode::Preparing &&
        (splash->movieHasStarted() || splash->isClosing()))
    {
        if (isKitBusy() || skinDecoding())
            readyTicks = 0;
        else if (readyTicks++ >= 19)
            splash->ready = true;
    }
    if (splashFinished)
    {
        removeSplash();
        return;
    }
    if (splash->getBounds() != getLocalBounds())
        splash->setBounds (getLocalBounds());
    splash->toFront (false);
    focusSplash();
    if (splash->mode() == kiru::KiruSplash::Mode::Preparing && readyTicks >= 20)
        splash->setStatus ("Ready", 1.0f);
    else
        splash->setStatus (footer().info, footer().progress);
}

void KiruEditor::tickNotices()
{
    if (!splashDecided || splash != nullptr)
        return;
    if (notices == nullptr)
    {
        notices = std::make_unique<kiru::Notices> (processor.notices_, dialogLayerComponent());
        if (noticesOff)
            notices->switchOff();
    }
    notices->tick();
}

void KiruEditor::switchNoticesOff()
{
    noticesOff = true;
    if (notices != nullptr)
        notices->switchOff();
}
