// The device interface on hidapi (hidraw backend). Opening needs read and write access to the
// keyboard's /dev/hidraw node, which a udev rule grants.
#include "processor/lights/HidDevices.h"

#include <hidapi.h>

namespace halvek::drums
{
namespace
{
// Carries the device interface over to hidapi calls. Hidapi lists devices and opens one by its
// path, and each HidapiDevice then owns the opened handle and closes it when destroyed; byte
// counts and -1 pass through as hidapi gives them.
class HidapiDevice final : public HidDevice
{
public:
    explicit HidapiDevice (hid_device* opened) : handle (opened) {}
    ~HidapiDevice() override { hid_close (handle); }

    int write (const std::uint8_t* data, std::size_t length) override { return hid_write (handle, data, length); }
    int read (std::uint8_t* data, std::size_t length, int timeoutMs) override
    {
        return hid_read_timeout (handle, data, length, timeoutMs);
    }
    int getInputReport (std::uint8_t* data, std::size_t length) override
    {
        return hid_get_input_report (handle, data, length);
    }

private:
    hid_device* handle;
};

class Hidapi final : public HidDevices
{
public:
    bool init() override { return hid_init() == 0; }

    std::vector<HidDeviceInfo> enumerate (std::uint16_t vendorId) override
    {
        std::vector<HidDeviceInfo> found;
        // Product id 0 matches every product of the vendor.
        auto* list = hid_enumerate (vendorId, 0);
        for (auto* d = list; d != nullptr; d = d->next)
            found.push_back ({d->path != nullptr ? d->path : "", d->vendor_id, d->product_id});
        // The paths are already copied into strings, so the list can go; freeing a null list, as
        // when nothing is connected, does nothing.
        hid_free_enumeration (list);
        return found;
    }

    std::unique_ptr<HidDevice> open (const std::string& path) override
    {
        auto* handle = hid_open_path (path.c_str());
        // A null handle must not reach HidapiDevice, whose destructor closes it without a check.
        return handle != nullptr ? std::make_unique<HidapiDevice> (handle) : nullptr;
    }
};
} // namespace

std::shared_ptr<HidDevices> hidapiDevices()
{
    static const auto devices = std::make_shared<Hidapi>();
    return devices;
}
} // namespace halvek::drums
