// A scripted stand-in for the process's HID devices: a device list the test edits (plugging and
// unplugging), a record of every report written, and input reports the test feeds to the reader.
// Any thread; waits on conditions, never on time.
#pragma once

#include "processor/lights/HidDevices.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace halvek::drums::testing
{
// Stands in for the HID layer: a test edits the shared state, and the code under test sees it
// through enumerate and the Device handles that open gives out. One mutex guards that state, and
// one condition variable wakes both sides: a handle waiting in read, and a test waiting for a
// write or for the input queue to drain. Plugging raises a generation, which names the device path
// and ties a handle to the connection it was opened in. The fake must be owned by a shared_ptr
// before open is called, since open uses shared_from_this.
class FakeKeyboard final : public HidDevices, public std::enable_shared_from_this<FakeKeyboard>
{
public:
    using Report = std::vector<std::uint8_t>;

    explicit FakeKeyboard (std::uint16_t productId) : product (productId) { plug(); }

    // The path changes with the generation: "/dev/hidraw1" after construction, "/dev/hidraw2"
    // after the next plug. Queued inputs and recorded writes are kept.
    void plug()
    {
        const std::lock_guard lock (mutex);
        ++generation;
        connected = true;
    }
    // The open device fails its next read, as a pulled cable does.
    void unplug()
    {
        const std::lock_guard lock (mutex);
        connected = false;
        changed.notify_all();
    }
    void feed (Report report)
    {
        report.resize (64, 0);
        const std::lock_guard lock (mutex);
        inputs.push_back (std::move (report));
        changed.notify_all();
    }
    // The report a get-input-report call answers; none: the call fails.
    void setStartReport (Report report)
    {
        const std::lock_guard lock (mutex);
        startReport = std::move (report);
    }

    std::vector<Report> writes()
    {
        const std::lock_guard lock (mutex);
        return written;
    }
    // Waits until a written report satisfies `match` (generous timeout); answers it.
    std::optional<Report> waitForWrite (const std::function<bool (const Report&)>& match, std::size_t from = 0)
    {
        std::unique_lock lock (mutex);
        std::optional<Report> found;
        // Each wake-up searches again from index `from`, so a report written before the wait
        // counts too; pass the size of writes() taken before the action to skip older ones.
        // `match` runs with the mutex held and must not call back into the fake, which would lock
        // it twice.
        changed.wait_for (lock, std::chrono::seconds (10),
                          [&]
                          {
                              for (std::size_t i = from; i < written.size(); ++i)
                                  if (match (written[i]))
                                  {
                                      found = written[i];
                                      return true;
                                  }
                              return false;
                          });
        return found;
    }
    // True means the last report has left the queue, not that the reader has acted on it.
    bool waitUntilInputsTaken()
    {
        std::unique_lock lock (mutex);
        return changed.wait_for (lock, std::chrono::seconds (10), [&] { return inputs.empty(); });
    }
    int opens()
    {
        const std::lock_guard lock (mutex);
        return openCount;
    }

    bool init() override { return true; }
    std::vector<HidDeviceInfo> enumerate (std::uint16_t vendorId) override
    {
        const std::lock_guard lock (mutex);
        // The mouse is listed whichever vendor is asked for, so a caller has to check the ids
        // itself.
        std::vector<HidDeviceInfo> list{{"/dev/hidraw-mouse", 0x046d, 0xc077}};
        if (connected && vendorId == 0x17CC)
            list.push_back ({"/dev/hidraw" + std::to_string (generation), 0x17CC, product});
        return list;
    }
    std::unique_ptr<HidDevice> open (const std::string& path) override;

private:
    class Device;
    std::mutex mutex;
    std::condition_variable changed;
    std::uint16_t product;
    int generation = 0, openCount = 0;
    bool connected = false;
    std::deque<Report> inputs;
    std::optional<Report> startReport;
    std::vector<Report> written;
};

class FakeKeyboard::Device final : public HidDevice
{
public:
    Device (std::shared_ptr<FakeKeyboard> owner, int generationOpened) : fake (std::move (owner)), opened (generationOpened) {}

    int write (const std::uint8_t* data, std::size_t length) override
    {
        const std::lock_guard lock (fake->mutex);
        // Recorded before the connection is checked, so a write that answers -1 still shows in
        // writes().
        fake->written.emplace_back (data, data + length);
        fake->changed.notify_all();
        return gone() ? -1 : (int)length;
    }
    int read (std::uint8_t* data, std::size_t length, int timeoutMs) override
    {
        std::unique_lock lock (fake->mutex);
        fake->changed.wait_for (lock, std::chrono::milliseconds (timeoutMs),
                                [&] { return gone() || !fake->inputs.empty(); });
        // Tested before the queue: a gone handle fails even while reports wait, and they stay
        // queued for the next handle.
        if (gone())
            return -1;
        if (fake->inputs.empty())
            return 0;
        auto report = std::move (fake->inputs.front());
        fake->inputs.pop_front();
        fake->changed.notify_all();
        // A report is taken whole: a 32-byte buffer gets the first 32 of 64 bytes and the rest is
        // dropped.
        const auto n = std::min (length, report.size());
        std::memcpy (data, report.data(), n);
        return (int)n;
    }
    int getInputReport (std::uint8_t* data, std::size_t length) override
    {
        const std::lock_guard lock (fake->mutex);
        if (!fake->startReport)
            return -1;
        const auto n = std::min (length, fake->startReport->size());
        std::memcpy (data, fake->startReport->data(), n);
        return (int)n;
    }

private:
    // Called under the fake's mutex.
    bool gone() const { return !fake->connected || fake->generation != opened; }
    std::shared_ptr<FakeKeyboard> fake;
    // The generation at opening. After unplug and plug the fake has moved from 1 to 2, so the old
    // handle stays gone although a keyboard is connected again.
    int opened;
};

inline std::unique_ptr<HidDevice> FakeKeyboard::open (const std::string& path)
{
    const std::lock_guard lock (mutex);
    if (!connected || path != "/dev/hidraw" + std::to_string (generation))
        return nullptr;
    ++openCount;
    return std::make_unique<Device> (shared_from_this(), generation);
}

// An input report: the play and stop buttons and the note of the lowest key.
inline FakeKeyboard::Report buttonReport (bool play, bool stop, int lowest)
{
    FakeKeyboard::Report report (64, 0);
    report[0] = 1;
    report[2] = play ? 0x10 : 0;
    report[3] = stop ? 0x01 : 0;
    report[31] = (std::uint8_t)lowest;
    return report;
}
} // namespace halvek::drums::testing
