// Layout, fades, status line, painting and the card shadow of the welcome splash.
#include "product/editor/WelcomeSplash.h"

#include "core/platform/Folders.h"
#include "editor/look/KiruStyle.h"
#include "product/description/KiruProduct.h"

namespace kiru
{
namespace
{
// Draws a movie card over a darkened editor and moves its fades one step per setStatus() call.
// resized() scales the layout from the width and starts a shadow render on a worker thread, whose
// image passes through a mutex-guarded slot to takeShadow() on the message thread. paint() draws
// the veil, shadow, card fill, title and status strip, while the movie, message and buttons are
// child components above them. close() only stops the movie and sets a flag, so setStatus() must
// keep being called afterwards to run the fade-out and reach onDismissed.
const juce::Colour veil (0xcc08080a), cardFill (0xff08080a), titleColour (0xfff3f5f6);

// A copy of the splash's geometry for the shadow thread.
juce::Image renderShadow (juce::Point<int> size, juce::Rectangle<int> card, float corner, float u)
{
    // The shadow is drawn at quarter size, since a blur loses little when enlarged, and paint()
    // stretches it back. A 1000 pixel width gives 250; the floor of 1 keeps the image valid for a
    // tiny splash.
    const int w = std::max (1, juce::roundToInt ((float) size.x / 4.0f));
    const int h = std::max (1, juce::roundToInt ((float) size.y / 4.0f));
    // A software image keeps its pixels in plain memory, so the worker thread can draw into it
    // without a native graphics context.
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    juce::Path shape;
    shape.addRoundedRectangle (card.toFloat() * 0.25f, corner / 4.0f);
    // Blur and offset shrink with the image: at u = 1 the radius 36 becomes 9 and the drop of 12
    // becomes 3. The radius stays at least 1 because DropShadow needs a positive one.
    const juce::DropShadow shadow (juce::Colours::black.withAlpha (0.8f), std::max (1, juce::roundToInt (36.0f * u / 4.0f)),
                                   {0, juce::roundToInt (12.0f * u / 4.0f)});
    shadow.drawForPath (g, shape);
    return image;
}
} // namespace

juce::File welcomeMovieFile()
{
    // Looked up each time: the support folders follow the environment.
    return halvek::platform::sharedSupportFolder (makerName, productName).getChildFile ("welcome.hmovie");
}

//==================================================================================================
KiruSplash::Message::Message()
{
    // The message covers the same bounds as the movie, so clicks have to pass through it to what
    // lies behind.
    setInterceptsMouseClicks (false, false);
}

void KiruSplash::Message::resized()
{
    // Both cached layers have the component's size baked in, so paint() must rebuild them.
    // Changing scale, cornerRadius or caption alone does not clear them.
    captionLayer = {};
    plainLayer = {};
}

juce::Rectangle<float> KiruSplash::Message::captionBox() const
{
    // At scale 1 the box runs from 88 to 66 above the bottom edge, which leaves 10 above the
    // Continue button, whose top is at 56.
    return {0.0f, (float) getHeight() - 88.0f * scale, (float) getWidth(), 22.0f * scale};
}

// Renders the costly shading once so that paint() only has to blend finished images. The captioned
// variant adds the blurred shadow of the text but not the text itself, which paint() draws on top.
juce::Image KiruSplash::Message::layer (bool withCaption)
{
    juce::Image image (juce::Image::ARGB, std::max (1, getWidth()), std::max (1, getHeight()), true);
    juce::Graphics g (image);
    juce::Path clip;
    // Clipping to the card's rounded shape keeps the shading out of the corners.
    clip.addRoundedRectangle (getLocalBounds().toFloat(), cornerRadius);
    g.reduceClipRegion (clip);
    // On a card 400 high the darkening starts at 180 with the caption and at 200 without; above
    // that the gradient stays transparent.
    const float from = (withCaption ? 0.45f : 0.5f) * (float) getHeight();
    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, 0.0f, from, juce::Colours::black.withAlpha (0.62f),
                                             0.0f, (float) getHeight(), false));
    g.fillAll();
    if (withCaption)
    {
        juce::GlyphArrangement glyphs;
        const auto box = captionBox();
        // Font, box and justification repeat those of the drawText call in paint(). Change them
        // together, or the shadow no longer lies under the letters.
        glyphs.addFittedText (style::font (false, 15.0f * scale), caption, box.getX(), box.getY(), box.getWidth(),
                              box.getHeight(), juce::Justification::centred, 1);
        juce::Path outline;
        glyphs.createPath (outline);
        juce::DropShadow (juce::Colours::black.withAlpha (0.9f), juce::roundToInt (10.0f * scale), {0, juce::roundToInt (scale)})
            .drawForPath (g, outline);
    }
    return image;
}

void KiruSplash::Message::paint (juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;
    if (!captionLayer.isValid())
        captionLayer = layer (true);
    if (!plainLayer.isValid())
        plainLayer = layer (false);
    // Cross-fade between the two layers: at captionFade 0.25 the plain one is drawn at 0.75 and
    // the captioned one at 0.25. At 1 the plain layer is skipped.
    if (captionFade < 1.0f)
    {
        g.setOpacity (1.0f - captionFade);
        g.drawImageAt (plainLayer, 0, 0);
    }
    g.setOpacity (captionFade);
    g.drawImageAt (captionLayer, 0, 0);
    g.setOpacity (1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.78f * captionFade));
    g.setFont (style::font (false, 15.0f * scale));
    g.drawText (caption, captionBox(), juce::Justification::centred, false);
}

//==================================================================================================
KiruSplash::ContinueButton::ContinueButton() : juce::Button ("Continue")
{
    setButtonText ("Continue");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void KiruSplash::ContinueButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // The half-pixel shift centres the one-pixel outline on whole pixels, and the inset keeps it
    // inside the button: a 150 wide button gets an outline from 1.5 to 149.5.
    const auto r = getLocalBounds().toFloat().translated (0.5f, 0.5f).reduced (1.0f);
    const float h = r.getHeight(), hot = highlighted || down ? 1.0f : 0.0f;
    g.setColour (juce::Colours::black.withAlpha (0.32f));
    g.fillRoundedRectangle (r, h / 2.0f);
    g.setColour (juce::Colours::white.withAlpha (0.1f * hot));
    g.fillRoundedRectangle (r, h / 2.0f);
    g.setColour (juce::Colours::white.withAlpha (0.5f + 0.3f * hot));
    g.drawRoundedRectangle (r, h / 2.0f, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.85f + 0.15f * hot));
    g.setFont (style::font (false, 0.38f * h).withExtraKerningFactor (0.06f));
    g.drawText ("CONTINUE", r, juce::Justification::centred, false);
}

KiruSplash::DontShowBox::DontShowBox() : juce::Button ("Don't show next time")
{
    setButtonText ("Don't show next time");
    // The button flips its own state before onClick runs, so the splash's handler reads the new
    // value.
    setClickingTogglesState (true);
    setComponentID ("dontShow");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void KiruSplash::DontShowBox::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const float w = (float) getWidth(), h = (float) getHeight(), hot = highlighted || down ? 1.0f : 0.0f;
    const float q = 0.6f * h, gap = 0.6f * q;
    const auto font = style::font (false, 0.56f * h);
    // Box, gap and label are centred as one group. With h = 24, q is 14.4 and the gap 8.64, so a
    // label 120 wide makes a group of 143.04. The limit to w keeps the group inside a narrow
    // button by shortening the label's area.
    const float group = std::min (w, q + gap + font.getStringWidthFloat (getButtonText()));
    const float x = (w - group) / 2.0f, y = (h - q) / 2.0f;
    g.setColour (juce::Colours::white.withAlpha (0.45f + 0.25f * hot));
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, q - 1.0f, q - 1.0f, 0.18f * q, 1.0f);
    if (getToggleState())
    {
        juce::Path tick;
        tick.startNewSubPath (x + 0.24f * q, y + 0.5f * q);
        tick.lineTo (x + 0.43f * q, y + q - 0.26f * q);
        tick.lineTo (x + q - 0.22f * q, y + 0.26f * q);
        g.setColour (juce::Colours::white.withAlpha (0.9f));
        g.strokePath (tick, juce::PathStrokeType (std::max (0.13f * q, 1.2f), juce::PathStrokeType::curved,
                                                  juce::PathStrokeType::rounded));
    }
    g.setColour (juce::Colours::white.withAlpha (0.55f + 0.25f * hot));
    g.setFont (font);
    g.drawText (getButtonText(), juce::Rectangle<float> (x + q + gap, 0.0f, std::max (0.0f, group - q - gap), h),
                juce::Justification::centredLeft, false);
}

KiruSplash::CloseButton::CloseButton() : juce::Button ("Close")
{
    // The cross is drawn as a path, so the title is what gives screen readers a name for the
    // button.
    setTitle ("Close");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void KiruSplash::CloseButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto r = getLocalBounds().toFloat();
    const bool hot = highlighted || down;
    g.setColour (juce::Colour (0xff141416).withAlpha (hot ? 0.95f : 0.8f));
    g.fillEllipse (r);
    const float half = 0.19f * r.getWidth();
    const auto c = r.getCentre();
    juce::Path x;
    x.startNewSubPath (c.x - half, c.y - half);
    x.lineTo (c.x + half, c.y + half);
    x.startNewSubPath (c.x + half, c.y - half);
    x.lineTo (c.x - half, c.y + half);
    g.setColour (hot ? juce::Colours::white : juce::Colour (0xffe6e8eb));
    g.strokePath (x, juce::PathStrokeType (std::max (0.065f * r.getWidth(), 1.5f), juce::PathStrokeType::curved,
                                           juce::PathStrokeType::rounded));
}

//==================================================================================================
KiruSplash::KiruSplash (Mode mode, const juce::File& file) : splashMode (mode)
{
    // The movie is handed a pointer into this mapping. movieFile is declared before movie in the
    // class, so the mapping is destroyed after it; keep that order.
    movieFile = std::make_unique<juce::MemoryMappedFile> (file, juce::MemoryMappedFile::readOnly);
    movie = std::make_unique<halvek::FrameMovie> (movieFile->getData(), movieFile->getData() != nullptr ? movieFile->getSize() : 0);
    movie->looping = true;
    addAndMakeVisible (*movie);
    movie->rewind();
    // An existing but empty file matches neither case, which leaves fileProblem empty and lets
    // movieProblem() report what the movie itself found.
    if (!file.existsAsFile())
        fileProblem = "not found";
    else if (movieFile->getData() == nullptr && file.getSize() > 0)
        fileProblem = "could not be read";

    addChildComponent (message);
    message.setAlpha (0.0f);
    // These parts start hidden as well as transparent, so they cannot be clicked until fadeIn()
    // shows them. They are added after the movie and therefore lie above it.
    for (juce::Component* part : {static_cast<juce::Component*> (&continueButton), static_cast<juce::Component*> (&dontShowBox)})
    {
        part->setAlpha (0.0f);
        addChildComponent (*part);
    }
    addAndMakeVisible (closeButton);
    continueButton.onClick = [this] { close(); };
    closeButton.onClick = [this] { close(); };
    dontShowBox.onClick = [this]
    {
        if (onDontShowChanged)
            onDontShowChanged (dontShowBox.getToggleState());
    };
    setWantsKeyboardFocus (true);
    shadowArrived.callback = [this] { takeShadow(); };
}

juce::String KiruSplash::movieProblem() const
{
    if (fileProblem.isNotEmpty())
        return fileProblem;
    return movie->isValid() ? juce::String() : juce::String (movie->problem());
}

KiruSplash::~KiruSplash()
{
    // Join before cancelling: the worker's last step posts the async update, so a cancel made
    // first could be followed by a fresh post. The worker also uses this object's mutex and
    // pending fields.
    if (shadowThread.joinable())
        shadowThread.join();
    shadowArrived.cancelPendingUpdate();
}

void KiruSplash::startMovie()
{
    // Set even when the movie is invalid, so movieHasStarted() tells that a start was requested,
    // not that frames are playing.
    movieStarted = true;
    if (movie->isValid())
        movie->playFromStart();
}

void KiruSplash::close()
{
    if (closing)
        return;
    movie->stop();
    closing = true;
    // The editor underneath takes clicks while the splash fades.
    setInterceptsMouseClicks (false, false);
}

bool KiruSplash::keyPressed (const juce::KeyPress& key)
{
    // Mouse buttons are ignored in the comparison, so Escape works while one is held, but
    // Shift+Escape is left to others.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && key.getModifiers().withoutMouseButtons() == juce::ModifierKeys())
    {
        close();
        return true;
    }
    return false;
}

void KiruSplash::fadeIn (juce::Component& part, float step)
{
    // A part must be made visible before its alpha matters. The step is added per call, so the
    // tick rate sets the speed: 1/30 takes 30 calls.
    part.setVisible (true);
    part.setAlpha (std::min (1.0f, part.getAlpha() + step));
}

void KiruSplash::setStatus (const juce::String& text, float value)
{
    // Returning from this branch keeps the fade-ins below from raising any control again. The fade
    // takes about 15 calls.
    if (closing)
    {
        fade = std::max (0.0f, fade - 1.0f / 15.0f);
        // Taking the minimum never brightens a part: a button only half faded in stays at 0.5
        // until fade drops below that.
        for (juce::Component* part : {static_cast<juce::Component*> (movie.get()), static_cast<juce::Component*> (&message),
                                      static_cast<juce::Component*> (&continueButton),
                                      static_cast<juce::Component*> (&dontShowBox), static_cast<juce::Component*> (&closeButton)})
            part->setAlpha (std::min (part->getAlpha(), fade));
        repaint();
        if (fade <= 0.0f && onDismissed)
        {
            // The callback may delete this splash and its onDismissed with it. Calling a local
            // copy keeps the function alive while it runs, and no member may be touched
            // afterwards.
            const auto done = onDismissed;
            done();
        }
        return;
    }

    if (splashMode == Mode::Welcome)
    {
        // The controls appear after one full loop or 3.5 seconds, whichever comes first. The
        // caption below waits for the loop, so the message may first show only its plain shading.
        if (movie->loopCount() >= 1 || movie->elapsedMs() >= 3500.0)
        {
            fadeIn (continueButton, 1.0f / 90.0f);
            fadeIn (message, 1.0f / 90.0f);
        }
        if (movie->loopCount() >= 1 && message.captionFade < 1.0f)
        {
            message.captionFade = std::min (1.0f, message.captionFade + 1.0f / 60.0f);
            message.repaint();
        }
    }
    else if (ready)
    {
        // Preparing mode offers its controls only once the owner has set ready; the message
        // component stays hidden in this mode.
        fadeIn (continueButton, 1.0f / 30.0f);
        fadeIn (dontShowBox, 1.0f / 30.0f);
    }

    // An empty text leaves the last one in place, so there is still something to draw while it
    // fades out.
    if (text.isNotEmpty())
        statusText = text;
    const float target = text.isNotEmpty() ? 1.0f : 0.0f;
    // Each call covers 12% of the remaining distance, so from 0 towards 1 it goes 0.12, then
    // 0.2256. The snap below is needed to land exactly on the target, and an exact 0 lets paint()
    // skip the strip.
    statusAlpha += (target - statusAlpha) * 0.12f;
    if (std::abs (target - statusAlpha) < 0.01f)
        statusAlpha = target;

    // A negative value hides the bar. A first or falling value is taken at once, while a rising
    // one is eased: from 0.2 towards 0.6 the next step is 0.26.
    if (value < 0.0f)
        progress = -1.0f;
    else if (value < progress || progress < 0.0f)
        progress = value;
    else
        progress += (value - progress) * 0.15f;

    if (text.isNotEmpty() || statusAlpha > 0.0f)
    {
        const float u = (float) getWidth() / 1000.0f;
        repaint (0, cardBounds.getBottom() + juce::roundToInt (18.0f * u), getWidth(), juce::roundToInt (30.0f * u));
    }
}

void KiruSplash::resized()
{
    // Layout sizes are given for a splash 1000 wide and multiplied by u.
    const float u = (float) getWidth() / 1000.0f;
    const bool welcome = splashMode == Mode::Welcome;
    const float t = welcome ? 30.0f * u : 0.0f, v = welcome ? 18.0f * u : 0.0f;
    const float aspect = movie->isValid() ? (float) movie->width() / (float) movie->height() : 16.0f / 9.0f;
    float cardW = 720.0f * u, cardH = cardW / aspect;
    // At 1000 by 600 in welcome mode a 16:9 card is 720 by 405, within the limit of 468. At a
    // height of 500 the limit drops to 382 and the width follows at about 679, so the aspect ratio
    // holds.
    const float limit = 0.86f * (float) getHeight() - t - v;
    if (cardH > limit)
    {
        cardH = limit;
        cardW = aspect * cardH;
    }
    const float left = ((float) getWidth() - cardW) / 2.0f;
    const float top = ((float) getHeight() - (t + v + cardH)) / 2.0f - 10.0f * u;
    titleBounds = juce::Rectangle<float> (left, top, cardW, t).toNearestInt();
    cardBounds = juce::Rectangle<float> (left, top + t + v, cardW, cardH).toNearestInt();

    movie->cornerRadius = 14.0f * u;
    // startShadow() reads cardBounds and the movie's cornerRadius, so both must be set before this
    // call.
    startShadow();
    movie->setBounds (cardBounds);
    message.cornerRadius = 14.0f * u;
    message.scale = u;
    message.setBounds (cardBounds);

    const int close = juce::roundToInt (32.0f * u), inset = juce::roundToInt (12.0f * u);
    closeButton.setBounds (cardBounds.getRight() - inset - close, cardBounds.getY() + inset, close, close);
    const int cw = juce::roundToInt (150.0f * u), ch = juce::roundToInt (36.0f * u);
    continueButton.setBounds (cardBounds.getCentreX() - cw / 2, cardBounds.getBottom() - ch / 2 - juce::roundToInt (38.0f * u), cw, ch);
    const int bw = juce::roundToInt (260.0f * u), bh = juce::roundToInt (24.0f * u);
    // At u = 1 the box is centred 59 below the card: the gap of 18, the status strip of 30 and 11
    // more. setStatus() and paint() use the same 18 and 30, so change them together.
    dontShowBox.setBounds (cardBounds.getCentreX() - bw / 2,
                           cardBounds.getBottom() + juce::roundToInt (18.0f * u) + juce::roundToInt (30.0f * u)
                               + juce::roundToInt (11.0f * u) - bh / 2,
                           bw, bh);
}

void KiruSplash::startShadow()
{
    shadowImage = {};
    // The token rises even when the size is empty, so a render still under way for the old size is
    // refused on arrival.
    const int token = ++shadowToken;
    if (getWidth() <= 0 || getHeight() <= 0)
        return;
    // Assigning to a std::thread that is still joinable ends the program, so the previous render
    // is waited for here, on the calling thread.
    if (shadowThread.joinable())
        shadowThread.join();
    // Geometry is captured by value, so the worker never reads layout fields that the message
    // thread may be changing.
    shadowThread = std::thread ([this, size = juce::Point<int> (getWidth(), getHeight()), card = cardBounds,
                                 corner = movie->cornerRadius, u = (float) getWidth() / 1000.0f, token]
                                {
                                    // Rendering happens outside the lock, which is held only for
                                    // the handover.
                                    auto image = renderShadow (size, card, corner, u);
                                    {
                                        const std::lock_guard lock (shadowMutex);
                                        pendingShadow = std::move (image);
                                        pendingToken = token;
                                    }
                                    shadowArrived.triggerAsyncUpdate();
                                });
}

void KiruSplash::takeShadow()
{
    juce::Image image;
    int token = -1;
    {
        const std::lock_guard lock (shadowMutex);
        image = std::exchange (pendingShadow, {});
        token = std::exchange (pendingToken, -1);
    }
    // A render started before the latest resize carries an older token and is dropped. An emptied
    // slot gives -1, which cannot match because shadowToken starts at 0 and only rises.
    if (token == shadowToken && image.isValid())
    {
        shadowImage = image;
        repaint();
    }
}

void KiruSplash::paint (juce::Graphics& g)
{
    const float u = (float) getWidth() / 1000.0f;
    g.fillAll (veil);
    if (paintOverVeil)
    {
        // The callback's drawing is blended as one group at 80%, over the veil but under the
        // shadow and card.
        g.beginTransparencyLayer (0.8f);
        paintOverVeil (g);
        g.endTransparencyLayer();
    }
    if (shadowImage.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
        g.drawImage (shadowImage, getLocalBounds().toFloat());
    }
    g.setColour (cardFill);
    g.fillRoundedRectangle (cardBounds.toFloat(), movie->cornerRadius);
    if (titleBounds.getHeight() > 0)
    {
        g.setColour (titleColour);
        g.setFont (style::font (true, 24.0f * u).boldened());
        g.drawText ("Welcome to Kiru Vazez!", titleBounds, juce::Justification::centred, false);
    }

    const float d = statusAlpha * fade;
    if (d <= 0.0f)
        return;
    const float stripTop = (float) (cardBounds.getBottom() + juce::roundToInt (18.0f * u));
    // The bar is at least 1.5 thick. The text below is placed from s whether or not a bar is
    // drawn, so it does not jump when progress is hidden.
    const float h = (float) juce::roundToInt (30.0f * u), b = std::max (2.0f * u, 1.5f), s = std::min (h, b);
    if (progress >= 0.0f)
    {
        const float w = (float) cardBounds.getWidth() * 0.36f, x = ((float) getWidth() - w) / 2.0f, y = stripTop + (s - b) / 2.0f;
        g.setColour (juce::Colours::white.withAlpha (0.07f * d));
        g.fillRoundedRectangle (x, y, w, b, b / 2.0f);
        const float filled = std::max (w * juce::jlimit (0.0f, 1.0f, progress), 0.0f);
        if (filled > 0.0f)
        {
            g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.18f * d), x, y,
                                                     juce::Colours::white.withAlpha (0.5f * d), x + filled, y, false));
            g.fillRoundedRectangle (x, y, filled, b, b / 2.0f);
        }
    }
    g.setColour (juce::Colours::white.withAlpha (0.34f * d));
    g.setFont (style::font (false, 13.0f * u).withExtraKerningFactor (0.04f));
    g.drawText (statusText,
                juce::Rectangle<float> (0.0f, stripTop + s + 9.0f * u, (float) getWidth(), std::max (h - s - 9.0f * u, 0.0f)),
                juce::Justification::centredTop, true);
}
} // namespace kiru
