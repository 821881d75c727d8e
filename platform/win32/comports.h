#pragma once
// "COMn" names for the system's serial devices, by a fixed map from the device's kernel name, so
// that a port keeps its name from one run to the next:
//
//   /dev/ttyS0   .. /dev/ttyS31    COM1   .. COM32    (built-in ports that have a UART)
//   /dev/ttyUSB0 .. /dev/ttyUSB111 COM33  .. COM144   (USB serial converters)
//   /dev/ttyACM0 .. /dev/ttyACM111 COM145 .. COM256   (USB modems and CDC devices)
//
// A USB device's kernel number follows the order in which such devices were plugged in.

#include <string>
#include <vector>

namespace tvx::win32 {

// The device path behind "COMn" (any case; "\\.\COMn" as well), empty when the name is not a
// port name or the number is outside 1..256.
std::string com_port_path(const std::string& name);

// "COMn" of every serial device present, in ascending order of n.
std::vector<std::string> com_port_names();

// Test seams: "COMn" opens `path` instead of its mapped device and is listed while set (an empty
// path removes it); the device list is read from `sys_class_tty` instead of /sys/class/tty.
void set_com_port_override(int number, const std::string& path);
void set_serial_device_root(const std::string& sys_class_tty);

} // namespace tvx::win32
