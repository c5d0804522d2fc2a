// The few USB HID operations the keyboard lights need, behind an interface: the process's devices
// come from hidapi, tests script a fake keyboard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace halvek::drums
{
struct HidDeviceInfo
{
    std::string path;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
};

// One open device. Results follow hidapi: a byte count, or -1 on failure (a gone device).
class HidDevice
{
public:
    virtual ~HidDevice() = default;
    virtual int write (const std::uint8_t* data, std::size_t length) = 0;
    // Waits at most timeoutMs for an input report; 0 when none came.
    virtual int read (std::uint8_t* data, std::size_t length, int timeoutMs) = 0;
    // Asks for the input report whose id is data[0].
    virtual int getInputReport (std::uint8_t* data, std::size_t length) = 0;
};

class HidDevices
{
public:
    virtual ~HidDevices() = default;
    // False when the library cannot start; nothing else is then asked.
    virtual bool init() = 0;
    // The connected devices of one vendor, in the library's order.
    virtual std::vector<HidDeviceInfo> enumerate (std::uint16_t vendorId) = 0;
    // Null when the device does not open (gone, or no permission).
    virtual std::unique_ptr<HidDevice> open (const std::string& path) = 0;
};

// The process's devices through hidapi's hidraw backend.
std::shared_ptr<HidDevices> hidapiDevices();
} // namespace halvek::drums
