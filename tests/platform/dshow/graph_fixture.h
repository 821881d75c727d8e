#pragma once
// Graph-building helpers for the capture platform's tests: a graph of the platform's filters
// around a test-signal device, built with the same calls the capture library makes.

#include "platform/dshow/dshow.h"
#include "platform/dshow/test_signal.h"
#include "tests/wait.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tvx::dshow::testing {

using com::Ptr;

// The platform filter listed under that friendly name, or null.
Ptr<IBaseFilter> legacy_filter(const std::u16string& name);
// The first video input device whose friendly name is name; result gets the bind's answer, or
// VFW_E_NOT_FOUND when no device has that name.
Ptr<IBaseFilter> bind_device(const std::u16string& name, HRESULT* result = nullptr);
Ptr<IPin> pin(IBaseFilter* f, const std::u16string& name);
std::vector<std::u16string> filter_names(IFilterGraph* g);
std::vector<std::u16string> friendly_names(REFCLSID category);
ULONG refs(IUnknown* u); // the count other holders have (AddRef, then Release's answer)

// Only the devices a test registers, and the graph the capture library builds: device,
// crossbar found upstream, smart tee, sample grabber in buffered mode, null renderer.
class CaptureGraph : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Registers the device and builds the capture chain on it; false (with a test failure)
    // when a step fails.
    bool build(const TestSignalConfig& config = TestSignalConfig());
    // Waits until the grabber has delivered count more frames than now.
    bool wait_frames(long count);

    std::shared_ptr<TestSignalDevice> device;
    Ptr<IGraphBuilder> graph;
    Ptr<ICaptureGraphBuilder2> builder;
    Ptr<IMediaControl> control;
    Ptr<IBaseFilter> capture, tee, grabber_filter, null_renderer;
    Ptr<ISampleGrabber> grabber;
    Ptr<IAMCrossbar> crossbar;
};

} // namespace tvx::dshow::testing
