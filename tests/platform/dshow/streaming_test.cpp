/*
 * Exercises a capture graph that runs from the capture filter through a tee and a sample grabber
 * into a null renderer. The tests cover negotiated media types and Run, Pause and Stop. They also
 * cover devices that never run, send nothing or vanish, the grabber's copy and loan rules, and
 * rebuilding the graph while another thread reads samples. Negative checks wait three frame
 * periods for a frame that must not come, so each one costs about 120 ms.
 */
#include "graph_fixture.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace tvx::dshow::testing {
namespace {

// Long enough for a running device at 25 frames a second to deliver a frame.
constexpr std::chrono::milliseconds three_periods{120};

class Streaming : public CaptureGraph {
protected:
    // True when the device delivers more than `count` frames within three frame periods.
    bool delivers_beyond(long count) {
        // Returns false only after the full wait, so a passing negative check costs three frame
        // periods.
        return tvx::test::wait_for([&] { return device->frames_delivered() > count; }, three_periods);
    }
    std::vector<BYTE> grab() {
        LONG size = 0;
        // Asks for the size first with no buffer, then copies into a buffer of exactly that size;
        // an empty result means no sample is held or the grabber refused.
        if (grabber->GetCurrentBuffer(&size, nullptr) != S_OK || size <= 0) return {};
        std::vector<BYTE> out(size);
        LONG capacity = size;
        EXPECT_EQ(grabber->GetCurrentBuffer(&capacity, reinterpret_cast<LONG*>(out.data())), S_OK);
        return out;
    }
    // Connects the tee's capture output to the grabber and the grabber to the null renderer; the
    // first answer that is not S_OK, else S_OK.
    HRESULT connect_below_tee() {
        HRESULT hr =
            graph->Connect(pin(tee.get(), u"Capture").get(), pin(grabber_filter.get(), u"Input").get());
        if (hr != S_OK) return hr;
        return graph->Connect(pin(grabber_filter.get(), u"Output").get(),
                              pin(null_renderer.get(), u"In").get());
    }
    OAFilterState state(LONG timeout, HRESULT* hr) {
        // -1 is no filter state, so a GetState that writes nothing shows up.
        OAFilterState s = -1;
        *hr = control->GetState(timeout, &s);
        return s;
    }
};

TEST_F(Streaming, TheTestSignalDeliversDistinctFramesOfTheFormatAt25PerSecond) {
    ASSERT_TRUE(build());
    AM_MEDIA_TYPE mt;
    ASSERT_EQ(grabber->GetConnectedMediaType(&mt), S_OK);
    EXPECT_EQ(mt.subtype, MEDIASUBTYPE_YUY2);
    EXPECT_EQ(mt.formattype, FORMAT_VideoInfo);
    ASSERT_GE(mt.cbFormat, sizeof(VIDEOINFOHEADER));
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat);
    EXPECT_EQ(vih->bmiHeader.biWidth, 640);
    EXPECT_EQ(vih->bmiHeader.biHeight, 480);
    EXPECT_EQ(vih->bmiHeader.biBitCount, 16);
    EXPECT_EQ(vih->bmiHeader.biSizeImage, 640u * 480 * 2);
    // AvgTimePerFrame is in 100 ns units: 400000 is 40 ms, or 25 frames a second.
    EXPECT_EQ(vih->AvgTimePerFrame, 400000);
    FreeMediaType(mt);

    LONG none = 123;
    // Before any sample the grabber reports the wrong state and zeroes the size it was given.
    EXPECT_EQ(grabber->GetCurrentBuffer(&none, nullptr), VFW_E_WRONG_STATE);
    EXPECT_EQ(none, 0);
    auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    HRESULT hr;
    EXPECT_EQ(state(500, &hr), State_Running);
    EXPECT_EQ(hr, S_OK);
    ASSERT_TRUE(wait_frames(2));
    auto first = grab();
    ASSERT_EQ(first.size(), 640u * 480 * 2);
    ASSERT_TRUE(wait_frames(10));
    auto later = grab();
    EXPECT_NE(first, later) << "the picture moves and counts its frames";
    // Frames are paced at 40 ms: twelve of them cannot arrive in less than about 440 ms,
    // however fast the machine.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(400));
    EXPECT_EQ(control->Stop(), S_OK);
    const long stopped_at = device->frames_delivered();
    // Stop must halt delivery: no frame may follow within three periods.
    EXPECT_FALSE(delivers_beyond(stopped_at)) << "a frame after Stop";
}

TEST_F(Streaming, EachFormatArrivesAtItsSizeAfterSetFormat) {
    ASSERT_TRUE(build());
    auto config = pin(capture.get(), u"Capture").as<IAMStreamConfig>();
    ASSERT_TRUE(config);
    // YV12 is 12 bits a pixel, so 640x480 gives 640*480*3/2 = 460800 bytes.
    struct Case {
        GUID subtype;
        long w, h, bytes;
    } cases[] = {{MEDIASUBTYPE_YUY2, 720, 576, 720 * 576 * 2},
                 {MEDIASUBTYPE_YV12, 640, 480, 640 * 480 * 3 / 2},
                 {MEDIASUBTYPE_RGB24, 720, 576, 720 * 576 * 3},
                 {MEDIASUBTYPE_RGB32, 640, 480, 640 * 480 * 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(subtype_name(c.subtype));
        // SetFormat is applied while the capture pin is unconnected, and each round ends by
        // disconnecting it again.
        pin(capture.get(), u"Capture")->Disconnect();
        auto want = make_video_type(c.subtype, c.w, c.h);
        ASSERT_EQ(config->SetFormat(&want.get()), S_OK);
        ASSERT_EQ(graph->Connect(pin(capture.get(), u"Capture").get(), pin(tee.get(), u"Input").get()), S_OK);
        // The tee's outputs now offer the new type: reconnect downstream of it.
        pin(tee.get(), u"Capture")->Disconnect();
        pin(grabber_filter.get(), u"Output")->Disconnect();
        ASSERT_EQ(connect_below_tee(), S_OK);
        // Run and Stop are unchecked here; wait_frames and the grabbed size carry the check.
        control->Run();
        ASSERT_TRUE(wait_frames(2));
        EXPECT_EQ(grab().size(), static_cast<std::size_t>(c.bytes));
        control->Stop();
        pin(capture.get(), u"Capture")->Disconnect();
    }
}

TEST_F(Streaming, PausingHoldsTheStreamAndRunningResumesIt) {
    ASSERT_TRUE(build());
    control->Run();
    ASSERT_TRUE(wait_frames(2));
    EXPECT_EQ(control->Pause(), S_OK);
    HRESULT hr;
    EXPECT_EQ(state(0, &hr), State_Paused);
    EXPECT_EQ(hr, S_OK);
    // Frames delivered before the pause; none may follow until Run.
    const long held = device->frames_delivered();
    EXPECT_FALSE(delivers_beyond(held)) << "a frame while paused";
    control->Run();
    EXPECT_TRUE(wait_frames(2));
}

TEST_F(Streaming, ADeviceThatNeverRunsStaysIntermediateAndStillStops) {
    TestSignalConfig c;
    c.never_runs = true;
    ASSERT_TRUE(build(c));
    control->Run();
    HRESULT hr;
    // The 20 ms timeout runs out with the transition unfinished, so GetState answers
    // VFW_S_STATE_INTERMEDIATE.
    EXPECT_NE(state(20, &hr), State_Running);
    EXPECT_EQ(hr, VFW_S_STATE_INTERMEDIATE);
    // Stop still completes, although Run never did.
    EXPECT_EQ(control->Stop(), S_OK);
    EXPECT_EQ(state(0, &hr), State_Stopped);
    EXPECT_EQ(hr, S_OK);
}

TEST_F(Streaming, ADeviceThatDeliversNothingLeavesTheGrabberEmpty) {
    TestSignalConfig c;
    c.no_samples = true;
    ASSERT_TRUE(build(c));
    control->Run();
    HRESULT hr;
    EXPECT_EQ(state(500, &hr), State_Running);
    EXPECT_FALSE(tvx::test::wait_for([&] { return !grab().empty(); }, three_periods)) << "a sample arrived";
    LONG size = 99;
    // With no sample ever delivered, the grabber stays in the wrong state even while the graph
    // runs.
    EXPECT_EQ(grabber->GetCurrentBuffer(&size, nullptr), VFW_E_WRONG_STATE);
    EXPECT_EQ(size, 0);
}

TEST_F(Streaming, ADeviceThatVanishesWhileRunningStopsDeliveringAndFailsItsControls) {
    ASSERT_TRUE(build());
    control->Run();
    ASSERT_TRUE(wait_frames(2));
    device->vanish();
    // A frame already on its way may still arrive; after it, none.
    long after = device->frames_delivered();
    // One late frame is allowed by moving the baseline once; a second one fails the check.
    if (delivers_beyond(after)) after = device->frames_delivered();
    EXPECT_FALSE(delivers_beyond(after));
    LONG in = 0;
    EXPECT_EQ(crossbar->get_IsRoutedTo(0, &in), E_DEVICE_NOT_CONNECTED);
    auto amp = capture.as<IAMVideoProcAmp>();
    LONG v, f;
    EXPECT_EQ(amp->Get(VideoProcAmp_Brightness, &v, &f), E_DEVICE_NOT_CONNECTED);
    // Stop still succeeds on a vanished device, but Run then reports it missing and the graph
    // stays stopped.
    EXPECT_EQ(control->Stop(), S_OK);
    EXPECT_EQ(control->Run(), E_DEVICE_NOT_CONNECTED);
    HRESULT hr;
    EXPECT_EQ(state(0, &hr), State_Stopped);
}

TEST_F(Streaming, TheGrabberCopiesOnlyIntoABufferLargeEnoughAndHonoursOneShot) {
    ASSERT_TRUE(build());
    control->Run();
    ASSERT_TRUE(wait_frames(2));
    std::vector<BYTE> small(100);
    LONG capacity = 100;
    // 100 bytes is far short of a 614400-byte YUY2 frame, so nothing is copied.
    EXPECT_EQ(grabber->GetCurrentBuffer(&capacity, reinterpret_cast<LONG*>(small.data())), E_OUTOFMEMORY);
    control->Stop();
    // With buffering off, the held sample is hidden and the grabber answers as if it had none.
    grabber->SetBufferSamples(FALSE);
    LONG size = 1;
    EXPECT_EQ(grabber->GetCurrentBuffer(&size, nullptr), VFW_E_WRONG_STATE);
    grabber->SetBufferSamples(TRUE);
    grabber->SetOneShot(TRUE);
    control->Run();
    // The device counts a frame as it sends it; the grabber holds it a moment later.
    std::vector<BYTE> one;
    ASSERT_TRUE(tvx::test::wait_for([&] { return !(one = grab()).empty(); }))
        << "no sample reached the grabber";
    // The device keeps delivering, but the grabber must keep the first sample.
    ASSERT_TRUE(wait_frames(3));
    EXPECT_EQ(grab(), one) << "one shot keeps the first sample";
}

TEST_F(Streaming, TheGrabberLendsItsSampleInPlaceOnlyAtItsExactSize) {
    ASSERT_TRUE(build());
    int reads = 0;
    std::vector<BYTE> lent;
    auto lend = [&](LONG size) {
        return grabber->ReadCurrentBuffer(size, [&](const BYTE* sample) {
            ++reads;
            lent.assign(sample, sample + size);
        });
    };
    // Nothing is lent before a sample exists.
    EXPECT_EQ(lend(640 * 480 * 2), VFW_E_WRONG_STATE);
    // One shot keeps one sample, so the copy and the loan see the same bytes.
    grabber->SetOneShot(TRUE);
    control->Run();
    std::vector<BYTE> kept;
    ASSERT_TRUE(tvx::test::wait_for([&] { return !(kept = grab()).empty(); }));
    const LONG size = LONG(kept.size());
    // One byte short or over returns S_FALSE without calling the callback.
    EXPECT_EQ(lend(size - 1), S_FALSE);
    EXPECT_EQ(lend(size + 1), S_FALSE);
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(lend(size), S_OK);
    EXPECT_EQ(reads, 1);
    EXPECT_TRUE(lent == kept);
    control->Stop();
    grabber->SetBufferSamples(FALSE);
    // With buffering off, the loan is refused as before any sample.
    EXPECT_EQ(lend(size), VFW_E_WRONG_STATE);
    EXPECT_EQ(reads, 1);
}

TEST_F(Streaming, RebuildingAndRemovingWhileAnotherThreadReadsFramesIsSafe) {
    ASSERT_TRUE(build());
    std::atomic<bool> done{false};
    std::atomic<long> copies{0};
    std::thread reader([&] {
        // Large enough for the biggest format in the rotation, RGB32 at 720x576 (1658880 bytes),
        // so no frame is too big for it.
        std::vector<BYTE> buffer(720 * 576 * 4);
        while (!done) {
            AM_MEDIA_TYPE mt;
            if (SUCCEEDED(grabber->GetConnectedMediaType(&mt))) FreeMediaType(mt);
            LONG size = static_cast<LONG>(buffer.size());
            if (grabber->GetCurrentBuffer(&size, reinterpret_cast<LONG*>(buffer.data())) == S_OK) ++copies;
        }
    });
    auto config = pin(capture.get(), u"Capture").as<IAMStreamConfig>();
    const GUID formats[] = {MEDIASUBTYPE_YUY2, MEDIASUBTYPE_RGB32, MEDIASUBTYPE_YV12, MEDIASUBTYPE_RGB24};
    // Rounds alternate YUY2 640x480, RGB32 720x576, YV12 640x480 and RGB24 720x576, twice over.
    for (int round = 0; round < 8; ++round) {
        control->Run();
        ASSERT_TRUE(wait_frames(2));
        control->Stop();
        // Disconnecting every pin of the tee and the grabber also breaks the capture-to-tee link,
        // so SetFormat meets an unconnected capture pin.
        for (IBaseFilter* f : {tee.get(), grabber_filter.get()}) {
            Ptr<IEnumPins> e;
            f->EnumPins(e.put());
            Ptr<IPin> p;
            while (e->Next(1, p.put(), nullptr) == S_OK)
                p->Disconnect();
        }
        auto next = make_video_type(formats[round % 4], round % 2 ? 720 : 640, round % 2 ? 576 : 480);
        ASSERT_EQ(config->SetFormat(&next.get()), S_OK);
        ASSERT_EQ(graph->Connect(pin(capture.get(), u"Capture").get(), pin(tee.get(), u"Input").get()), S_OK);
        ASSERT_EQ(connect_below_tee(), S_OK);
    }
    // Taking a filter out of a running graph waits for the sample in flight.
    control->Run();
    ASSERT_TRUE(wait_frames(2));
    EXPECT_EQ(graph->RemoveFilter(null_renderer.get()), S_OK);
    EXPECT_EQ(graph->RemoveFilter(tee.get()), S_OK);
    done = true;
    reader.join();
    // The reader must have copied at least once, so its reads overlapped a running graph.
    EXPECT_GT(copies, 0);
}

} // namespace
} // namespace tvx::dshow::testing
