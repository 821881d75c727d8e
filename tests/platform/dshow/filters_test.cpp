/*
 * Runs the Deinterlace filter and the AVI Decompressor on frames built by hand, and checks the
 * platform's test picture. PushSource is a source with one output pin that delivers whatever bytes
 * push receives. Chain connects it through the filter under test to a SampleGrabber that keeps
 * samples, then starts the graph. Its through method pushes one frame and copies back the
 * grabber's current buffer. The Deinterlace tests also cover saving and loading state through
 * IPersistStream and refusing malformed streams.
 */
#include "graph_fixture.h"

#include "platform/dshow/base_filter.h"
#include "platform/dshow/deinterlace.h"

#include <cstring>

namespace tvx::dshow::testing {
namespace {

// A source that delivers the frames a test hands it.
class PushSource : public BaseFilter {
public:
    // Offers only the one type it was built with, so the middle filter's input must accept that
    // type.
    explicit PushSource(MediaType type) : BaseFilter(own_guid(0x7100)), type_(std::move(type)) {
        PinHooks out;
        out.offered = [this] { return std::vector<MediaType>{type_}; };
        add_pin(PINDIR_OUTPUT, u"Out", GUID_NULL, out);
    }
    void push(const std::vector<BYTE>& frame) { pin(0)->deliver({frame.data(), long(frame.size()), 0}); }

private:
    MediaType type_;
};

// source -> middle -> grabber, running.
class Chain {
public:
    // Assumes the middle filter lists its input pin first and its output pin second, as the
    // Deinterlace and AVI Decompressor filters do here. The graph runs from the end of the
    // constructor until ~Chain stops it.
    Chain(MediaType type, Ptr<IBaseFilter> middle) : middle_(std::move(middle)) {
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, IID_IGraphBuilder,
                         reinterpret_cast<void**>(g_.put()));
        source_ = Ptr<IBaseFilter>::adopt(com::make<PushSource>(std::move(type)));
        grab_ = legacy_filter(u"SampleGrabber");
        g_->AddFilter(source_.get(), u"source");
        g_->AddFilter(middle_.get(), u"middle");
        g_->AddFilter(grab_.get(), u"grabber");
        Ptr<IEnumPins> e;
        middle_->EnumPins(e.put());
        Ptr<IPin> in, out;
        e->Next(1, in.put(), nullptr);
        e->Next(1, out.put(), nullptr);
        EXPECT_EQ(g_->ConnectDirect(pin(source_.get(), u"Out").get(), in.get(), nullptr), S_OK);
        EXPECT_EQ(g_->ConnectDirect(out.get(), pin(grab_.get(), u"Input").get(), nullptr), S_OK);
        sg_ = grab_.as<ISampleGrabber>();
        // Without buffering, GetCurrentBuffer would have no copy of the last sample for through to
        // read.
        sg_->SetBufferSamples(TRUE);
        g_.as<IMediaControl>()->Run();
    }
    ~Chain() { g_.as<IMediaControl>()->Stop(); }
    // The first GetCurrentBuffer call, with a null buffer, gives the size and the second call
    // copies the bytes. If the grabber has never received a sample, the result is empty. A sample
    // that the middle filter drops leaves the previous buffer in place.
    std::vector<BYTE> through(const std::vector<BYTE>& frame) {
        static_cast<PushSource*>(as_base_filter(source_.get()))->push(frame);
        LONG size = 0;
        if (sg_->GetCurrentBuffer(&size, nullptr) != S_OK) return {};
        std::vector<BYTE> out(size);
        sg_->GetCurrentBuffer(&size, reinterpret_cast<LONG*>(out.data()));
        return out;
    }
    // The caller frees the returned format block with FreeMediaType.
    AM_MEDIA_TYPE out_type() {
        AM_MEDIA_TYPE mt;
        sg_->GetConnectedMediaType(&mt);
        return mt;
    }

private:
    Ptr<IGraphBuilder> g_;
    Ptr<IBaseFilter> source_, middle_, grab_;
    Ptr<ISampleGrabber> sg_;
};

// Repeats each value row_bytes times, one row per value. For example, {10, 20} with 8 gives 16
// bytes.
std::vector<BYTE> rows(const std::vector<BYTE>& values, std::size_t row_bytes) {
    std::vector<BYTE> f;
    for (BYTE v : values)
        f.insert(f.end(), row_bytes, v);
    return f;
}

// The frames are 4x4 pixels. Bob keeps one field and doubles it: top keeps rows 0 and 2, bottom
// keeps rows 1 and 3. Blend averages each pair of rows, so (10+21)/2 = 15.5 gives 16 and (30+40)/2
// gives 35.
TEST(Deinterlace, MethodsCombineTheFieldsInPictureOrder) {
    struct Case {
        const char* what;
        GUID subtype;
        LONG method, order;
        std::vector<BYTE> in, out; // one value per row, in memory order
    } cases[] = {
        {"weave", MEDIASUBTYPE_YUY2, Deinterlace_Weave, 0, {10, 20, 30, 40}, {10, 20, 30, 40}},
        {"bob top", MEDIASUBTYPE_YUY2, Deinterlace_Bob, 0, {10, 20, 30, 40}, {10, 10, 30, 30}},
        {"bob bottom", MEDIASUBTYPE_YUY2, Deinterlace_Bob, 1, {10, 20, 30, 40}, {20, 20, 40, 40}},
        {"blend", MEDIASUBTYPE_YUY2, Deinterlace_Blend, 0, {10, 21, 30, 40}, {16, 16, 35, 35}},
        // RGB rows are stored bottom-up: memory D, C, B, A is the picture A, B, C, D.
        {"bob top, RGB", MEDIASUBTYPE_RGB32, Deinterlace_Bob, 0, {40, 30, 20, 10}, {30, 30, 10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = legacy_filter(u"Deinterlace Filter");
        auto control = d.as<IDeinterlaceControl>();
        ASSERT_TRUE(control);
        ASSERT_EQ(control->put_Method(c.method), S_OK);
        ASSERT_EQ(control->put_FieldOrder(c.order), S_OK);
        Chain chain(make_video_type(c.subtype, 4, 4), d);
        // YUY2 uses 2 bytes per pixel and RGB32 uses 4, so a 4-pixel row is 8 or 16 bytes.
        std::size_t row = c.subtype == MEDIASUBTYPE_YUY2 ? 8 : 16;
        EXPECT_EQ(chain.through(rows(c.in, row)), rows(c.out, row));
    }
}

// A fresh filter is clean, and changing its settings makes it dirty. Save with FALSE keeps the
// dirty flag and writes 16 bytes that begin with "DINT". Loading those bytes into another filter
// restores Bob and field order 1.
TEST(Deinterlace, StateSavesAndLoadsAndRefusesForeignBytes) {
    auto d = legacy_filter(u"Deinterlace Filter");
    auto persist = d.as<IPersistStream>();
    auto control = d.as<IDeinterlaceControl>();
    ASSERT_TRUE(persist && control);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    control->put_Method(Deinterlace_Bob);
    control->put_FieldOrder(1);
    EXPECT_EQ(persist->IsDirty(), S_OK);
    IStream* s = nullptr;
    CreateStreamOnHGlobal(nullptr, TRUE, &s);
    ASSERT_EQ(persist->Save(s, FALSE), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_OK) << "Save without clearing keeps the flag";
    STATSTG st;
    s->Stat(&st, STATFLAG_NONAME);
    EXPECT_EQ(st.cbSize.QuadPart, 16u);
    LARGE_INTEGER zero{};
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    char magic[4];
    s->Read(magic, 4, nullptr);
    EXPECT_EQ(std::memcmp(magic, "DINT", 4), 0);

    auto fresh = legacy_filter(u"Deinterlace Filter");
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    ASSERT_EQ(fresh.as<IPersistStream>()->Load(s), S_OK);
    LONG m, o;
    fresh.as<IDeinterlaceControl>()->get_Method(&m);
    fresh.as<IDeinterlaceControl>()->get_FieldOrder(&o);
    EXPECT_EQ(m, Deinterlace_Bob);
    EXPECT_EQ(o, 1);
    s->Release();

    // Each stream is empty, is only 7 bytes long, has another magic, or changes the second, third
    // or fourth four-byte field of a 16-byte stream. Every one must fail to load.
    const std::vector<std::vector<BYTE>> foreign = {
        {},
        {'D', 'I', 'N', 'T', 1, 0, 0},
        {'X', 'I', 'N', 'T', 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
        {'D', 'I', 'N', 'T', 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
        {'D', 'I', 'N', 'T', 1, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0},
        {'D', 'I', 'N', 'T', 1, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0},
    };
    for (const auto& bytes : foreign) {
        IStream* f = nullptr;
        CreateStreamOnHGlobal(nullptr, TRUE, &f);
        if (!bytes.empty()) f->Write(bytes.data(), ULONG(bytes.size()), nullptr);
        f->Seek(zero, STREAM_SEEK_SET, nullptr);
        EXPECT_TRUE(FAILED(fresh.as<IPersistStream>()->Load(f))) << bytes.size();
        f->Release();
    }
    fresh.as<IDeinterlaceControl>()->get_Method(&m);
    EXPECT_EQ(m, Deinterlace_Bob) << "a refused state changes nothing";
    // Method 7 is outside the accepted methods.
    EXPECT_EQ(control->put_Method(7), E_INVALIDARG);
    CAUUID pages;
    ASSERT_EQ(d.as<ISpecifyPropertyPages>()->GetPages(&pages), S_OK);
    ASSERT_EQ(pages.cElems, 1u);
    EXPECT_EQ(pages.pElems[0], CLSID_DeinterlacePropertyPage);
    CoTaskMemFree(pages.pElems);
}

TEST(AviDecompressor, DecodesYuvIntoBottomUpRgb32) {
    // A 2x2 YUY2 frame comes out as 2*2*4 = 16 bytes of RGB32. The bottom-up layout puts the
    // picture's bottom row in the first 8 bytes.
    Chain chain(make_video_type(MEDIASUBTYPE_YUY2, 2, 2), legacy_filter(u"AVI Decompressor"));
    AM_MEDIA_TYPE mt = chain.out_type();
    EXPECT_EQ(mt.subtype, MEDIASUBTYPE_RGB32);
    FreeMediaType(mt);
    // Top row black then white; bottom row pure red twice.
    auto out = chain.through({16, 128, 235, 128, 81, 90, 81, 240});
    ASSERT_EQ(out.size(), 16u);
    std::vector<BYTE> bottom_row(out.begin(), out.begin() + 8), top_row(out.begin() + 8, out.end());
    // The bytes per pixel run blue, green, red, then a fourth byte: black gives all zeros and
    // white gives 255 in the first three.
    EXPECT_EQ(top_row, (std::vector<BYTE>{0, 0, 0, 0, 255, 255, 255, 0}));
    EXPECT_EQ(bottom_row[0], 0);
    EXPECT_EQ(bottom_row[1], 0);
    EXPECT_GE(bottom_row[2], 254);
    // A sample shorter than the format is not decoded.
    EXPECT_EQ(chain.through({1, 2, 3}), out);
}

// Frames 0 and 1 differ, and each frame holds both 0 and 255. In YUY2 the last row starts at
// 479*640*2. In RGB24 the bottom row comes first in memory, so byte 0 is its left end and byte
// 640*3-1 is its right end. In YV12 the 640*480 Y bytes come first, so 479*640 is the start of the
// last row.
TEST(TestPicture, FramesDifferCarryEveryExtremeAndRgbIsBottomUp) {
    std::vector<BYTE> a(640 * 480 * 2), b(a.size());
    draw_test_picture(MEDIASUBTYPE_YUY2, 640, 480, 0, a.data());
    draw_test_picture(MEDIASUBTYPE_YUY2, 640, 480, 1, b.data());
    EXPECT_NE(a, b);
    EXPECT_NE(std::find(a.begin(), a.end(), 0), a.end());
    EXPECT_NE(std::find(a.begin(), a.end(), 255), a.end());
    // The bottom strip: Y = 0 at the left of the last row.
    EXPECT_EQ(a[479 * 640 * 2], 0);
    std::vector<BYTE> rgb(640 * 480 * 3);
    draw_test_picture(MEDIASUBTYPE_RGB24, 640, 480, 0, rgb.data());
    EXPECT_EQ(rgb[0], 0) << "the picture's bottom row is the first in memory";
    EXPECT_EQ(rgb[640 * 3 - 1], 255);
    std::vector<BYTE> yv12(640 * 480 * 3 / 2);
    draw_test_picture(MEDIASUBTYPE_YV12, 640, 480, 5, yv12.data());
    EXPECT_EQ(yv12[479 * 640], 0);
}

} // namespace
} // namespace tvx::dshow::testing
