/*
 * Keeps the process-wide tables that device enumeration and filter creation read, and registers
 * the COM classes when the library loads. One mutex-guarded Registry holds added video inputs with
 * their ids, filter overrides keyed by friendly name, and two switches choosing which system
 * devices are listed. list_category builds each listing on request from built-ins plus these
 * tables, and create_legacy_filter picks a filter from that listing by name.
 */
#include "platform/dshow/registry.h"

#include "platform/com/com.h"
#include "platform/dshow/filter_graph.h"

#include <algorithm>
#include <mutex>

namespace tvx::dshow {

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<std::pair<int, DeviceEntry>> inputs;
    std::vector<DeviceEntry> filters; // overrides and additions
    // Ids start at 1 and are not reused after unregister_video_input.
    int next_id = 1;
    bool v4l2 = true;
    bool test_signal = true;
};

Registry& registry() {
    static Registry* r = new Registry; // outlives every static that unregisters
    return *r;
}

std::vector<DeviceEntry> builtin_filters() {
    return {
        {u"Smart Tee", u"", CLSID_SmartTee, create_smart_tee},
        {u"SampleGrabber", u"", CLSID_SampleGrabber, create_sample_grabber},
        {u"Null Renderer", u"", CLSID_NullRenderer, create_null_renderer},
        {u"Overlay Mixer", u"", CLSID_OverlayMixer, create_overlay_mixer},
        {u"AVI Decompressor", u"", CLSID_AVIDec, create_avi_decompressor},
        {u"Video Renderer", u"", CLSID_VideoRenderer, create_video_renderer},
        {u"Deinterlace Filter", u"", CLSID_DeinterlaceFilter, create_deinterlace_filter},
    };
}

// Adapts a create function of the IBaseFilter** form to the (iid, object) form register_class
// takes: it makes the filter, asks it for iid, then drops its creation reference, so only the
// reference QueryInterface returned remains.
template <HRESULT (*Create)(IBaseFilter**)> HRESULT factory(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    IBaseFilter* f = nullptr;
    HRESULT hr = Create(&f);
    if (FAILED(hr)) return hr;
    hr = f->QueryInterface(iid, object);
    f->Release();
    return hr;
}

// The classes CoCreateInstance makes, registered when the library loads.
const bool registered = [] {
    // The three non-filter classes are registered with their create functions directly; each
    // filter goes through factory.
    com::register_class(CLSID_FilterGraph, create_filter_graph);
    com::register_class(CLSID_CaptureGraphBuilder2, create_capture_graph_builder);
    com::register_class(CLSID_SystemDeviceEnum, create_system_device_enum);
    com::register_class(CLSID_SmartTee, factory<create_smart_tee>);
    com::register_class(CLSID_SampleGrabber, factory<create_sample_grabber>);
    com::register_class(CLSID_NullRenderer, factory<create_null_renderer>);
    com::register_class(CLSID_OverlayMixer, factory<create_overlay_mixer>);
    com::register_class(CLSID_AVIDec, factory<create_avi_decompressor>);
    com::register_class(CLSID_VideoRenderer, factory<create_video_renderer>);
    com::register_class(CLSID_DeinterlaceFilter, factory<create_deinterlace_filter>);
    return true;
}();

} // namespace

int register_video_input(DeviceEntry entry) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    int id = r.next_id++;
    r.inputs.emplace_back(id, std::move(entry));
    return id;
}

void unregister_video_input(int id) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.inputs.erase(std::remove_if(r.inputs.begin(), r.inputs.end(), [&](auto& e) { return e.first == id; }),
                   r.inputs.end());
}

void register_filter(DeviceEntry entry) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // A name already present is replaced in place, keeping its position; a new name is appended.
    for (DeviceEntry& e : r.filters)
        if (e.friendly_name == entry.friendly_name) {
            e = std::move(entry);
            return;
        }
    r.filters.push_back(std::move(entry));
}

void unregister_filter(const std::u16string& name) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.filters.erase(std::remove_if(r.filters.begin(), r.filters.end(),
                                   [&](const DeviceEntry& e) { return e.friendly_name == name; }),
                    r.filters.end());
}

void list_system_devices(bool v4l2, bool test_signal) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.v4l2 = v4l2;
    r.test_signal = test_signal;
}

std::vector<DeviceEntry> list_category(REFCLSID category) {
    Registry& r = registry();
    std::vector<DeviceEntry> out;
    if (category == CLSID_LegacyAmFilterCategory) {
        std::lock_guard lock(r.mutex);
        // Built-ins come first; a registered filter with a built-in's friendly name replaces it in
        // place, and the rest follow in registration order.
        out = builtin_filters();
        for (const DeviceEntry& extra : r.filters) {
            auto same = std::find_if(out.begin(), out.end(), [&](const DeviceEntry& e) {
                return e.friendly_name == extra.friendly_name;
            });
            if (same != out.end())
                *same = extra;
            else
                out.push_back(extra);
        }
    } else if (category == CLSID_VideoInputDeviceCategory) {
        bool v4l2, test_signal;
        std::vector<DeviceEntry> registered;
        {
            // Only copies are taken under the lock; v4l2_devices runs after it is released.
            std::lock_guard lock(r.mutex);
            v4l2 = r.v4l2;
            test_signal = r.test_signal;
            for (auto& e : r.inputs)
                registered.push_back(e.second);
        }
        // Order: V4L2 devices, registered inputs in registration order, then the test signal. Any
        // other category gives an empty list.
        if (v4l2) out = v4l2_devices();
        out.insert(out.end(), registered.begin(), registered.end());
        if (test_signal) out.push_back(builtin_test_signal_entry());
    }
    return out;
}

HRESULT create_legacy_filter(const std::u16string& name, IBaseFilter** filter) {
    if (!filter) return E_POINTER;
    *filter = nullptr;
    // Searching the merged listing makes an override under a built-in's name the one created; the
    // first match's result is returned.
    for (DeviceEntry& e : list_category(CLSID_LegacyAmFilterCategory))
        if (e.friendly_name == name) return e.create(filter);
    return VFW_E_NOT_FOUND;
}

} // namespace tvx::dshow
