/*
 * Tests the platform's filter graph directly and through the CaptureGraph fixture: filter naming
 * and order, reference counts shared across a graph's interfaces, disconnection on removal, how
 * Render, Connect and RenderStream pull in a decompressor and renderer, what the video host
 * receives, and that connections change only while stopped. The Render tests build the fixture's
 * capture chain on a test-signal device, then render or connect one of its pins. Pictures reach
 * the tests through a VideoHost that the renderer presents each frame to, installed with
 * set_video_host or taken from counting_video_host.
 */
#include "graph_fixture.h"

#include "platform/dshow/pixel_convert.h"
#include "platform/dshow/video_host.h"

#include <cstring>
#include <mutex>

namespace tvx::dshow::testing {
namespace {

Ptr<IGraphBuilder> new_graph() {
    Ptr<IGraphBuilder> g;
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, IID_IGraphBuilder,
                               reinterpret_cast<void**>(g.put())),
              S_OK);
    return g;
}

TEST(FilterGraph, EnumeratesInInsertionOrderAndKeepsNamesUnique) {
    auto g = new_graph();
    auto tee = legacy_filter(u"Smart Tee"), nul = legacy_filter(u"Null Renderer"),
         nul2 = legacy_filter(u"Null Renderer");
    EXPECT_EQ(g->AddFilter(nul.get(), u"*null_renderer"), S_OK);
    EXPECT_EQ(g->AddFilter(tee.get(), u"*smart_tee"), S_OK);
    // A second filter under a taken name is still added, renamed with " 0001" appended, and the
    // success code says so.
    EXPECT_EQ(g->AddFilter(nul2.get(), u"*null_renderer"), VFW_S_DUPLICATE_NAME);
    // A filter already in a graph is refused, by this graph and by any other.
    EXPECT_EQ(g->AddFilter(tee.get(), u"again"), E_INVALIDARG);
    EXPECT_EQ(new_graph()->AddFilter(tee.get(), u"elsewhere"), E_INVALIDARG);
    EXPECT_EQ(filter_names(g.get()),
              (std::vector<std::u16string>{u"*null_renderer", u"*smart_tee", u"*null_renderer 0001"}));
    Ptr<IBaseFilter> found;
    EXPECT_EQ(g->FindFilterByName(u"*smart_tee", found.put()), S_OK);
    EXPECT_EQ(found.get(), tee.get());
    // Lookup is case-sensitive and nulls the out pointer when nothing matches.
    EXPECT_EQ(g->FindFilterByName(u"*SMART_TEE", found.put()), VFW_E_NOT_FOUND);
    EXPECT_EQ(found.get(), nullptr);
    EXPECT_EQ(g->RemoveFilter(nul.get()), S_OK);
    EXPECT_EQ(g->RemoveFilter(nul.get()), VFW_E_NOT_FOUND);
    EXPECT_EQ(filter_names(g.get()), (std::vector<std::u16string>{u"*smart_tee", u"*null_renderer 0001"}));
    FILTER_INFO info;
    // A removed filter no longer names a graph and reports an empty name.
    nul->QueryFilterInfo(&info);
    EXPECT_EQ(info.pGraph, nullptr);
    EXPECT_EQ(info.achName[0], 0);
}

TEST(FilterGraph, HoldsOneReferencePerFilterAndSharesOneCountAcrossItsInterfaces) {
    auto g = new_graph();
    auto tee = legacy_filter(u"Smart Tee");
    // Only the tee Ptr holds it.
    EXPECT_EQ(refs(tee.get()), 1u);
    g->AddFilter(tee.get(), u"*smart_tee");
    EXPECT_EQ(refs(tee.get()), 2u);
    auto control = g.as<IMediaControl>();
    auto window = g.as<IVideoWindow>();
    // The g Ptr, control and window share one count: 3.
    EXPECT_EQ(refs(g.get()), 3u);
    Ptr<ICaptureGraphBuilder2> b;
    CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_ALL, IID_ICaptureGraphBuilder2,
                     reinterpret_cast<void**>(b.put()));
    b->SetFiltergraph(g.get());
    // The builder holds the graph once SetFiltergraph is called, making 4.
    EXPECT_EQ(refs(g.get()), 4u);
    // Pins count on their filter.
    auto in = pin(tee.get(), u"Input");
    // The tee Ptr, the graph and the pin: 3.
    EXPECT_EQ(refs(tee.get()), 3u);
    in = nullptr;
    g->RemoveFilter(tee.get());
    // Pin released and filter removed: back to the tee Ptr alone.
    EXPECT_EQ(refs(tee.get()), 1u);
}

TEST(FilterGraph, RemovingAFilterBreaksItsConnectionsAtBothEnds) {
    auto g = new_graph();
    auto src = legacy_filter(u"Smart Tee"), grab = legacy_filter(u"SampleGrabber");
    auto tee2 = legacy_filter(u"Smart Tee");
    g->AddFilter(src.get(), u"a");
    g->AddFilter(grab.get(), u"b");
    // An unconnected tee offers nothing to connect with.
    EXPECT_EQ(g->ConnectDirect(pin(src.get(), u"Capture").get(), pin(grab.get(), u"Input").get(), nullptr),
              VFW_E_NO_TYPES);
    auto mt = make_video_type(MEDIASUBTYPE_YUY2, 640, 480);
    // With an explicit media type the same pins connect.
    EXPECT_EQ(g->ConnectDirect(pin(src.get(), u"Capture").get(), pin(grab.get(), u"Input").get(), &mt.get()),
              S_OK);
    auto out = pin(src.get(), u"Capture");
    Ptr<IPin> peer;
    EXPECT_EQ(out->ConnectedTo(peer.put()), S_OK);
    EXPECT_EQ(g->RemoveFilter(grab.get()), S_OK);
    EXPECT_EQ(out->ConnectedTo(peer.put()), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(pin(grab.get(), u"Input")->ConnectedTo(peer.put()), VFW_E_NOT_CONNECTED);
    // Disconnecting an already unconnected pin answers S_FALSE, not an error.
    EXPECT_EQ(out->Disconnect(), S_FALSE);
    (void)tee2;
}

class Render : public CaptureGraph {};

TEST_F(Render, PreviewWithoutOverlayGoesThroughTheDecompressorAlreadyInTheGraph) {
    ASSERT_TRUE(build());
    auto dec = legacy_filter(u"AVI Decompressor");
    graph->AddFilter(dec.get(), u"*AVI Decompressor");
    // Render uses the decompressor already in the graph rather than adding one; names.back() is
    // the last filter the graph added.
    EXPECT_EQ(graph->Render(pin(tee.get(), u"Preview").get()), S_OK);
    auto names = filter_names(graph.get());
    EXPECT_EQ(names.back(), u"Video Renderer");
    EXPECT_EQ(std::count(names.begin(), names.end(), u"AVI Decompressor"), 0) << "no second decompressor";
    Ptr<IPin> peer;
    EXPECT_EQ(pin(dec.get(), u"XForm In")->ConnectedTo(peer.put()), S_OK);
}

TEST_F(Render, PreviewWithTheOverlayMixerRendersThroughItAndAddsWhatTheRendererNeeds) {
    TestSignalConfig c;
    c.name = u"Card";
    ASSERT_TRUE(build(c));
    auto overlay = legacy_filter(u"Overlay Mixer");
    graph->AddFilter(overlay.get(), u"*overlay");
    // The device's own Preview pin is rendered here, not the tee's.
    EXPECT_EQ(graph->Render(pin(capture.get(), u"Preview").get()), S_OK);
    Ptr<IPin> peer;
    EXPECT_EQ(pin(overlay.get(), u"Input0")->ConnectedTo(peer.put()), S_OK);
    auto names = filter_names(graph.get());
    // The renderer's input still needs a decompressor after the overlay mixer, so the last two
    // filters added are these.
    EXPECT_EQ(std::vector<std::u16string>(names.end() - 2, names.end()),
              (std::vector<std::u16string>{u"AVI Decompressor", u"Video Renderer"}));
}

TEST_F(Render, AFailedRenderLeavesNoFilterBehind) {
    TestSignalConfig c;
    c.name = u"Card";
    ASSERT_TRUE(build(c));
    auto before = filter_names(graph.get());
    // The grabber's free output is unconnected and offers nothing: nothing can render it.
    auto free_tee = legacy_filter(u"Smart Tee");
    graph->AddFilter(free_tee.get(), u"*loose");
    before.push_back(u"*loose");
    EXPECT_EQ(graph->Render(pin(free_tee.get(), u"Preview").get()), VFW_E_CANNOT_RENDER);
    // The failed render leaves exactly the filters that were there before it.
    EXPECT_EQ(filter_names(graph.get()), before);
    EXPECT_EQ(graph->Render(pin(tee.get(), u"Capture").get()), VFW_E_ALREADY_CONNECTED);
    // An input pin cannot be rendered: wrong direction.
    EXPECT_EQ(graph->Render(pin(tee.get(), u"Input").get()), VFW_E_INVALID_DIRECTION);
}

TEST_F(Render, ConnectInsertsADecompressorWhenThePinsShareNoType) {
    ASSERT_TRUE(build());
    auto renderer = legacy_filter(u"Video Renderer");
    graph->AddFilter(renderer.get(), u"renderer");
    auto in = pin(renderer.get(), u"Input");
    // A plain pin Connect never inserts filters; only the graph's Connect below does.
    EXPECT_EQ(pin(tee.get(), u"Preview")->Connect(in.get(), nullptr), VFW_E_NO_ACCEPTABLE_TYPES);
    EXPECT_EQ(graph->Connect(pin(tee.get(), u"Preview").get(), in.get()), S_OK);
    AM_MEDIA_TYPE mt;
    ASSERT_EQ(in->ConnectionMediaType(&mt), S_OK);
    // The decompressor hands the renderer RGB32.
    EXPECT_EQ(mt.subtype, MEDIASUBTYPE_RGB32);
    FreeMediaType(mt);
    EXPECT_EQ(filter_names(graph.get()).back(), u"AVI Decompressor");
}

TEST_F(Render, TheRendererDrawsIntoItsOwnerOnlyWhileVisible) {
    ASSERT_TRUE(build());
    auto host = counting_video_host();
    host->reset();
    ASSERT_EQ(graph->Render(pin(tee.get(), u"Preview").get()), S_OK);
    auto window = graph.as<IVideoWindow>();
    int panel;
    // The panel's address only serves as a distinct owner handle value.
    window->put_Owner(reinterpret_cast<OAHWND>(&panel));
    window->put_WindowStyle(WS_CHILD | WS_CLIPCHILDREN);
    window->SetWindowPosition(0, 0, 320, 240);
    window->put_Visible(OAFALSE);
    control->Run();
    // Frames still pass the grabber while the window is hidden, yet the host gets none.
    ASSERT_TRUE(wait_frames(3));
    EXPECT_EQ(host->frames(), 0);
    window->put_Visible(OATRUE);
    ASSERT_TRUE(host->wait_for_frames(3, std::chrono::seconds(20)));
    EXPECT_EQ(host->last_window().owner, reinterpret_cast<HWND>(&panel));
    EXPECT_EQ(host->last_window().position.right, 320);
    // The frame keeps the capture size, 640 by 480, though the window is 320 wide.
    EXPECT_EQ(host->last_width(), 640);
    EXPECT_EQ(host->last_height(), 480);
}

// Keeps the newest picture, top row first, as the window would show it.
class PictureHost : public VideoHost {
public:
    // Each row copies width * 4 bytes from its stride offset, so padding past the pixels is left
    // out and rows_ holds width * height 32-bit pixels.
    void present(const VideoWindowState&, const VideoFrameView& frame) override {
        std::lock_guard lock(mutex_);
        width_ = frame.width;
        rows_.resize(std::size_t(frame.width) * frame.height);
        for (int y = 0; y < frame.height; ++y)
            std::memcpy(&rows_[std::size_t(y) * frame.width], frame.pixels + std::ptrdiff_t(y) * frame.stride,
                        std::size_t(frame.width) * 4);
        ++frames_;
    }
    void window_changed(const VideoWindowState&) override {}
    long frames() {
        std::lock_guard lock(mutex_);
        return frames_;
    }
    // B, G, R of the pixel, 0 when there is no picture.
    std::uint32_t pixel(int x, int y) {
        std::lock_guard lock(mutex_);
        const std::size_t at = std::size_t(y) * width_ + x;
        // Before any frame width_ is 0 and rows_ empty, so every lookup is out of range and gives
        // 0; the mask drops the top byte.
        return at < rows_.size() ? rows_[at] & 0xFFFFFF : 0;
    }

private:
    std::mutex mutex_;
    int width_ = 0;
    long frames_ = 0;
    std::vector<std::uint32_t> rows_;
};

// Runs the expected colour through the platform's own conversion so the compare is exact, packed
// B, G, R from the low byte up as pixel returns it.
std::uint32_t bgr(int y, int u, int v) {
    BYTE p[3];
    yuv_pixel(y, u, v, p);
    return p[0] | p[1] << 8 | p[2] << 16;
}

TEST_F(Render, TheWindowGetsThePictureUprightInEveryCameraFormat) {
    for (const GUID& subtype :
         {MEDIASUBTYPE_YUY2, MEDIASUBTYPE_YV12, MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB32}) {
        SCOPED_TRACE(subtype_name(subtype));
        // Resets the fixture between formats; on the first pass nothing is built yet, so TearDown
        // finds no device or control to handle.
        TearDown();
        SetUp();
        TestSignalConfig config;
        // One capability per pass, fixed at 640 by 480, so the camera can offer only that subtype.
        config.capabilities = {{subtype, {640, 480}, {640, 480}, 1, 1}};
        ASSERT_TRUE(build(config));
        auto host = std::make_shared<PictureHost>();
        // Installed before Render so the renderer presents to this host.
        set_video_host(host);
        ASSERT_EQ(graph->Render(pin(tee.get(), u"Preview").get()), S_OK);
        auto window = graph.as<IVideoWindow>();
        int panel;
        window->put_Owner(reinterpret_cast<OAHWND>(&panel));
        window->put_Visible(OATRUE);
        control->Run();
        EXPECT_TRUE(tvx::test::wait_for([&] { return host->frames() >= 2; }));
        control->Stop();
        // The host is removed once stopped, before its picture is checked.
        set_video_host(nullptr);
        // The test picture's bottom rows hold the darkest colour on the left, the brightest on the
        // right; its top row holds the bars.
        EXPECT_EQ(host->pixel(0, 479), bgr(0, 0, 0));
        EXPECT_EQ(host->pixel(639, 479), bgr(255, 255, 255));
        EXPECT_NE(host->pixel(0, 0), bgr(0, 0, 0));
    }
}

TEST_F(Render, ConnectionsChangeOnlyWhileStopped) {
    ASSERT_TRUE(build());
    control->Run();
    // While running, a connection can be neither broken nor made.
    EXPECT_EQ(pin(tee.get(), u"Capture")->Disconnect(), VFW_E_NOT_STOPPED);
    EXPECT_EQ(graph->Render(pin(tee.get(), u"Preview").get()), VFW_E_CANNOT_RENDER);
    control->Stop();
    EXPECT_EQ(pin(tee.get(), u"Capture")->Disconnect(), S_OK);
}

} // namespace
} // namespace tvx::dshow::testing

namespace tvx::dshow::testing {
namespace {

// The capture library's teardown prints, for each interface it lets go of, how many holders
// remain: the graph's interfaces share one count and the builder holds the graph.
TEST_F(Render, TeardownCountsAreTheHoldersThatRemain) {
    ASSERT_TRUE(build());
    auto window = graph.as<IVideoWindow>();
    // Drops the fixture's filter Ptrs and takes the grabber out of the graph, leaving only the
    // interfaces whose counts are measured.
    tee = nullptr;
    null_renderer = nullptr;
    graph->RemoveFilter(grabber_filter.get());
    grabber_filter = nullptr;
    // The crossbar came with the device and carries no '*' name: the teardown removes it.
    auto crossbar_filter = [&] {
        Ptr<IBaseFilter> f;
        graph->FindFilterByName(u"Tarvex test signal Crossbar", f.put());
        return f;
    }();
    ASSERT_TRUE(crossbar_filter);
    graph->RemoveFilter(crossbar_filter.get());
    crossbar_filter = nullptr;
    // One less than refs, leaving out the Ptr being measured.
    auto remaining = [](IUnknown* u) { return refs(u) - 1; };
    std::vector<ULONG> counts;
    counts.push_back(remaining(window.get()));
    window = nullptr;
    counts.push_back(remaining(crossbar.get()));
    crossbar = nullptr;
    counts.push_back(remaining(grabber.get()));
    grabber = nullptr;
    counts.push_back(remaining(control.get()));
    control = nullptr;
    counts.push_back(remaining(builder.get()));
    builder = nullptr;
    counts.push_back(remaining(graph.get()));
    graph = nullptr;
    // The window sees the graph Ptr, control and builder: 3; control then sees the graph Ptr and
    // builder: 2; crossbar, grabber, builder and graph each have no other holder by their turn.
    EXPECT_EQ(counts, (std::vector<ULONG>{3, 0, 0, 2, 0, 0}));
    FILTER_INFO info;
    capture->QueryFilterInfo(&info);
    EXPECT_EQ(info.pGraph, nullptr) << "the graph's end took the device out of it";
}

TEST_F(Render, RenderStreamRendersTheSourcesPinOfTheCategory) {
    TestSignalConfig c;
    c.name = u"Card";
    ASSERT_TRUE(build(c));
    // The first call connects the capture filter's preview pin; the second finds none left
    // unconnected.
    EXPECT_EQ(builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, capture.get(), nullptr, nullptr),
              S_OK);
    Ptr<IPin> peer;
    EXPECT_EQ(pin(capture.get(), u"Preview")->ConnectedTo(peer.put()), S_OK);
    EXPECT_EQ(builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, capture.get(), nullptr, nullptr),
              E_FAIL)
        << "no unconnected preview pin is left";
}

} // namespace
} // namespace tvx::dshow::testing
