#pragma once
// The registry behind the system device enumerator: what it lists. Video input devices: the V4L2
// devices, then the devices registered here (in registration order), then the built-in test-signal
// device. Legacy filters: the platform's filters, by friendly name, plus any registered here.
// Every call may be made from any thread.

#include "platform/dshow/filter_interfaces.h"

#include <functional>
#include <string>
#include <vector>

namespace tvx::dshow {

// Makes the entry's filter with one reference for the caller; a failure when it cannot (a
// device that is gone, a node that refuses to open).
using FilterFactory = std::function<HRESULT(IBaseFilter** filter)>;

struct DeviceEntry {
    std::u16string friendly_name;
    std::u16string device_path; // "DevicePath" in the property bag; may be empty
    CLSID clsid;
    FilterFactory create;
};

// Adds a video input device; the result identifies it for unregister_video_input.
int register_video_input(DeviceEntry entry);
void unregister_video_input(int id);

// Adds a legacy filter, replacing one of the same friendly name (a test double, for example);
// unregistering brings the platform's own filter of that name back.
void register_filter(DeviceEntry entry);
void unregister_filter(const std::u16string& friendly_name);

// Whether the V4L2 devices and the built-in test-signal device are listed (both by default;
// tests switch them off to see only the devices they register).
void list_system_devices(bool v4l2, bool test_signal);

// The entries a category lists right now, in enumeration order.
std::vector<DeviceEntry> list_category(REFCLSID category);

// A new filter of the legacy category by friendly name (VFW_E_NOT_FOUND when unknown).
HRESULT create_legacy_filter(const std::u16string& friendly_name, IBaseFilter** filter);

// What the registry lists, each defined beside its filter or device: the platform's filters, each
// new with one reference, the V4L2 devices present now and the built-in test-signal device's entry.
HRESULT create_smart_tee(IBaseFilter** filter);
HRESULT create_sample_grabber(IBaseFilter** filter);
HRESULT create_null_renderer(IBaseFilter** filter);
HRESULT create_overlay_mixer(IBaseFilter** filter);
HRESULT create_avi_decompressor(IBaseFilter** filter);
HRESULT create_video_renderer(IBaseFilter** filter);
HRESULT create_deinterlace_filter(IBaseFilter** filter);
std::vector<DeviceEntry> v4l2_devices();
DeviceEntry builtin_test_signal_entry();

} // namespace tvx::dshow
