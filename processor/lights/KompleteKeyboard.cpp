// The keyboard lights' thread: colour reports when the colours or the octave shift change, button
// edges handed to the message thread, and every key darkened before the keyboard is let go.
#include "processor/lights/KompleteKeyboard.h"

namespace halvek::drums
{
namespace
{
// One keyboard per process: the instance whose thread drives it, else null.
std::atomic<const void*> driver{nullptr};

constexpr int reportSize = 64;
constexpr int buttonReportSize = 32;
constexpr std::uint8_t initialisation[] = {0xA0, 0x00, 0x00};

bool playBit (const std::uint8_t* report) { return (report[2] & 0x10) != 0; }
bool stopBit (const std::uint8_t* report) { return (report[3] & 0x01) != 0; }
} // namespace

KompleteKeyboard::KompleteKeyboard (std::shared_ptr<HidDevices> hid)
    : juce::Thread ("Komplete Kontrol"), devices (std::move (hid))
{
}

KompleteKeyboard::~KompleteKeyboard()
{
    stop();
}

void KompleteKeyboard::setKeyColours (const std::array<std::uint8_t, 128>& newColours)
{
    {
        const std::lock_guard lock (mutex);
        colours = newColours;
    }
    coloursDirty.store (true);
    if (isThreadRunning())
        return;
    const void* none = nullptr;
    if (!driver.compare_exchange_strong (none, this))
        return; // another instance drives the keyboard
    if (!openKeyboard())
    {
        driver.store (nullptr);
        return;
    }
    startThread();
}

bool KompleteKeyboard::openKeyboard()
{
    if (devices == nullptr || !devices->init())
        return false;
    // hidapi offers no exclusive-open switch here: other software may use the keyboard too.
    for (const auto& info : devices->enumerate (keyboardVendorId))
    {
        const auto* found = keyboardModel (info.productId);
        if (found == nullptr)
            continue;
        if (auto opened = devices->open (info.path))
        {
            model = found;
            device = std::move (opened);
            device->write (initialisation, sizeof (initialisation));
            return true;
        }
    }
    return false;
}

void KompleteKeyboard::stop()
{
    // Until the thread has ended, however long a loaded machine takes: JUCE kills a thread that
    // outlasts a time limit, leaving it to run on in an object being destroyed.
    stopThread (-1);
    cancelPendingUpdate();
}

void KompleteKeyboard::sendColours (int offset)
{
    std::array<std::uint8_t, 128> copy;
    {
        const std::lock_guard lock (mutex);
        copy = colours;
    }
    const auto report = buildLightReport (*model, copy, offset);
    device->write (report.data(), report.size()); // a failed write is noticed by the next read
}

void KompleteKeyboard::run()
{
    std::array<std::uint8_t, reportSize> buffer{};
    int offset = model->lowestNote;
    bool playWas = false, stopWas = false;
    if (model->inputReports)
    {
        buffer[0] = 1;
        if (device->getInputReport (buffer.data(), buffer.size()) >= buttonReportSize)
        {
            offset = buffer[31];
            playWas = playBit (buffer.data());
            stopWas = stopBit (buffer.data());
        }
    }
    coloursDirty.store (true);
    while (!threadShouldExit())
    {
        if (coloursDirty.exchange (false))
            sendColours (offset);
        const int got = device->read (buffer.data(), buffer.size(), readTimeoutMs);
        if (got < 0)
            break;
        if (!model->inputReports || got < buttonReportSize || buffer[0] != 1)
            continue;
        const bool play = playBit (buffer.data()), stopNow = stopBit (buffer.data());
        bool pressed = false;
        if (play && !playWas)
        {
            playPending.store (true);
            pressed = true;
        }
        if (stopNow && !stopWas)
        {
            stopPending.store (true);
            pressed = true;
        }
        if (pressed)
            triggerAsyncUpdate();
        playWas = play;
        stopWas = stopNow;
        if (buffer[31] != offset)
        {
            offset = buffer[31];
            coloursDirty.store (true);
        }
    }
    const auto dark = buildLightReport (*model, {}, offset);
    device->write (dark.data(), dark.size());
    device.reset();
    driver.store (nullptr);
}

void KompleteKeyboard::handleAsyncUpdate()
{
    if (playPending.exchange (false) && onPlay)
        onPlay();
    if (stopPending.exchange (false) && onStop)
        onStop();
}
} // namespace halvek::drums
