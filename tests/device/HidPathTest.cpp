// Reading the HID bus out of the device paths both backends report.
#include <gtest/gtest.h>

#include "device/HidPath.h"
#include "wire/SimProtocol.h"

namespace kv {
namespace {

TEST(HidPath, BluetoothIsBus0005WhereverThePathComesFrom) {
    const struct {
        const char* path;
        bool bluetooth;
    } cases[] = {
        // udev hidraw paths of real keyboards: cable, classic Bluetooth, Bluetooth LE (uhid)
        {"/sys/devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.2/0003:1EA7:0907.0003/hidraw/hidraw2", false},
        {"/sys/devices/pci0000:00/0000:00:14.0/usb1/1-10/1-10:1.0/bluetooth/hci0/hci0:256/0005:1EA7:0907.0009/hidraw/"
         "hidraw5",
         true},
        {"/sys/devices/virtual/misc/uhid/0005:1EA7:0907.000A/hidraw/hidraw6", true},
        {"/SYS/DEVICES/VIRTUAL/MISC/UHID/0005:1ea7:0907.000a/HIDRAW/HIDRAW6", true},
        // a USB receiver below a folder that merely says bluetooth
        {"/sys/devices/pci0000:00/usb1/1-2/bluetooth/1-2:1.1/0003:1EA7:0907.0004/hidraw/hidraw3", false},
        // the Windows service form carries no bus field
        {"/sys/devices/bt/{00001812-0000-1000-8000-00805f9b34fb}/0003:4B56:2010.0004/hidraw/hidraw3", false},
        {"\\\\?\\hid#{00001812-0000-1000-8000-00805f9b34fb}_dev_vid&02046d_pid&b342#8&1", false},
        // malformed or missing bus fields
        {"", false},
        {"/dev/hidraw3", false},
        {"/sys/x/0005:1EA7:0907/hidraw/hidraw1", false},
        {"/sys/x/10005:1EA7:0907.0001/hidraw/hidraw1", false},
        {"/sys/x/0005:1EA7:09G7.0001/hidraw/hidraw1", false},
        {"0005:1EA7:0907.0001", true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsBluetoothHidPath(c.path), c.bluetooth) << c.path;
    EXPECT_EQ(HidPath::Bus("/sys/x/0003:1EA7:0907.0003/hidraw/hidraw2"), 3u);
    EXPECT_FALSE(HidPath::Bus("/dev/hidraw2"));
}

TEST(HidPath, SimulatedPathsTellTheirBusTheSameWay) {
    for (bool bt : {false, true}) {
        for (int n = 0; n < 4; ++n) {
            const std::string path = sim::DevicePath("/tmp/kv-sim", sim::InterfaceEntry{"kb0", bt, 0x1EA7, 0x0907, n});
            EXPECT_EQ(IsBluetoothHidPath(path), bt) << path;
        }
    }
}

}  // namespace
}  // namespace kv
