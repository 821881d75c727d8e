/*
 * Reports no V4L2 capture devices; the list is always empty.
 */
#include "platform/dshow/registry.h"
namespace tvx::dshow {
std::vector<DeviceEntry> v4l2_devices() {
    return {};
}
} // namespace tvx::dshow
