#pragma once
// The platform's own filters and devices, as the registry behind the device enumerator.

#include "platform/dshow/devices.h"

namespace tvx::dshow {

// A new filter of the legacy category by friendly name (VFW_E_NOT_FOUND when unknown).
HRESULT create_legacy_filter(const std::u16string& friendly_name, IBaseFilter** filter);

// The platform's filters, each new with one reference.
HRESULT create_smart_tee(IBaseFilter** filter);
HRESULT create_sample_grabber(IBaseFilter** filter);
HRESULT create_null_renderer(IBaseFilter** filter);
HRESULT create_overlay_mixer(IBaseFilter** filter);
HRESULT create_avi_decompressor(IBaseFilter** filter);
HRESULT create_video_renderer(IBaseFilter** filter);
HRESULT create_deinterlace_filter(IBaseFilter** filter);

// The V4L2 devices present now, and the built-in test-signal device's entry.
std::vector<DeviceEntry> v4l2_devices();
DeviceEntry builtin_test_signal_entry();

} // namespace tvx::dshow
