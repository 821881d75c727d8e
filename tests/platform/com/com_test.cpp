/*
 * Tests the COM layer of the platform code: reference counting and interface lookup of objects
 * built on tvx::com::Object, BSTR and VARIANT strings, error texts, class registration behind
 * CoCreateInstance, per-thread apartment nesting, the memory stream and the replaceable property
 * frame. Tests that check destruction share the global destroyed counter and reset it to zero
 * first. ComRuntime unregisters CLSID_Thing before it ends, and ComPropertyFrame removes its
 * handler, so later tests see neither.
 */
#include "platform/com/com.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Made-up identifiers, each distinct from the others and from IID_IUnknown; CLSID_Thing is also
// used as an IID that Thing does not implement.
inline constexpr IID IID_IFirst = {0x11111111, 1, 1, {1, 1, 1, 1, 1, 1, 1, 1}};
inline constexpr IID IID_IDerived = {0x22222222, 2, 2, {2, 2, 2, 2, 2, 2, 2, 2}};
inline constexpr IID IID_ISecond = {0x33333333, 3, 3, {3, 3, 3, 3, 3, 3, 3, 3}};
inline constexpr CLSID CLSID_Thing = {0x44444444, 4, 4, {4, 4, 4, 4, 4, 4, 4, 4}};

// Each interface gives its IID in iid and its parent in base_interface; the lookup test shows a
// request for IFirst is answered although Thing lists only IDerived.
struct IFirst : IUnknown {
    static constexpr const IID& iid = IID_IFirst;
    using base_interface = IUnknown;
    virtual int first() = 0;
};
struct IDerived : IFirst {
    static constexpr const IID& iid = IID_IDerived;
    using base_interface = IFirst;
    virtual int derived() = 0;
};
struct ISecond : IUnknown {
    static constexpr const IID& iid = IID_ISecond;
    using base_interface = IUnknown;
    virtual int second() = 0;
};

// Counts Thing destructor runs, so a test can see exactly when the last Release frees the object.
std::atomic<int> destroyed{0};

// Each method returns a different number, so a call through a returned pointer shows which
// interface it really points to.
class Thing : public tvx::com::Object<IDerived, ISecond> {
public:
    int first() override { return 1; }
    int derived() override { return 2; }
    int second() override { return 3; }
    ~Thing() override { ++destroyed; }
};

// make hands back a count of 1, which is why the first AddRef returns 2; the release that reaches
// 0 runs the destructor exactly once.
TEST(ComObject, AddRefAndReleaseReturnTheExactCountAndTheLastReleaseDestroys) {
    destroyed = 0;
    Thing* t = tvx::com::make<Thing>();
    EXPECT_EQ(t->AddRef(), 2u);
    EXPECT_EQ(t->AddRef(), 3u);
    EXPECT_EQ(t->Release(), 2u);
    EXPECT_EQ(t->Release(), 1u);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(t->Release(), 0u);
    EXPECT_EQ(destroyed, 1);
}

// 8 threads each do 20000 AddRef/Release pairs; a lost or doubled update would leave the count
// away from 1, so AddRef would not return 2 or the object would already be gone.
TEST(ComObject, CountsStayExactUnderConcurrentAddRefAndRelease) {
    destroyed = 0;
    Thing* t = tvx::com::make<Thing>();
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([t] {
            for (int n = 0; n < 20000; ++n) {
                t->AddRef();
                t->Release();
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(t->AddRef(), 2u);
    EXPECT_EQ(t->Release(), 1u);
    EXPECT_EQ(t->Release(), 0u);
    EXPECT_EQ(destroyed, 1);
}

// Every successful QueryInterface adds a reference, so each pointer got here is released, leaving
// the single reference that the final Release takes to 0.
TEST(ComObject, QueryInterfaceAnswersInterfacesTheirBasesAndOneIdentity) {
    Thing* t = tvx::com::make<Thing>();
    void* p = nullptr;
    ASSERT_EQ(t->QueryInterface(IID_IFirst, &p), S_OK);
    EXPECT_EQ(static_cast<IFirst*>(p)->first(), 1);
    static_cast<IFirst*>(p)->Release();
    ASSERT_EQ(t->QueryInterface(IID_ISecond, &p), S_OK);
    ISecond* second = static_cast<ISecond*>(p);
    EXPECT_EQ(second->second(), 3);
    void* u1 = nullptr;
    void* u2 = nullptr;
    ASSERT_EQ(t->QueryInterface(IID_IUnknown, &u1), S_OK);
    ASSERT_EQ(second->QueryInterface(IID_IUnknown, &u2), S_OK);
    EXPECT_EQ(u1, u2);
    static_cast<IUnknown*>(u1)->Release();
    static_cast<IUnknown*>(u2)->Release();
    second->Release();
    // Preset to a non-null value to prove that a failed lookup writes null to the output.
    p = reinterpret_cast<void*>(1);
    EXPECT_EQ(t->QueryInterface(CLSID_Thing, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(t->QueryInterface(IID_IFirst, nullptr), E_POINTER);
    EXPECT_EQ(t->Release(), 0u);
}

// The length is stored, not found by scanning: the a, 0, b string keeps length 3 and still gets a
// terminating zero at index 3; null input gives a null BSTR, whose length is 0 and whose free does
// nothing.
TEST(ComStrings, BstrKeepsItsLengthAndZero) {
    BSTR s = SysAllocString(u"Video");
    EXPECT_EQ(SysStringLen(s), 5u);
    EXPECT_EQ(std::u16string(s), u"Video");
    SysFreeString(s);
    const char16_t withZero[] = {u'a', 0, u'b'};
    BSTR z = SysAllocStringLen(withZero, 3);
    EXPECT_EQ(SysStringLen(z), 3u);
    EXPECT_EQ(z[2], u'b');
    EXPECT_EQ(z[3], 0);
    SysFreeString(z);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
}

// Clearing a VT_BSTR frees the string and resets the type to VT_EMPTY.
TEST(ComStrings, VariantClearFreesItsString) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(u"FriendlyName");
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
}

// The return is the number of characters written, without the terminator; a code with no known
// text is printed in upper-case hex, an 8-byte buffer gets 7 characters and a zero, and a null
// buffer gives 0.
TEST(ComErrors, TextsAreAlwaysGivenAndFitTheBuffer) {
    char buf[512];
    EXPECT_GT(AMGetErrorTextA(VFW_E_NOT_CONNECTED, buf, sizeof buf), 0u);
    EXPECT_NE(std::string(buf).find("not connected"), std::string::npos);
    DWORD n = AMGetErrorTextA(static_cast<HRESULT>(0x8badf00d), buf, sizeof buf);
    EXPECT_EQ(std::string(buf), "Unknown error 0x8BADF00D.");
    EXPECT_EQ(n, std::strlen(buf));
    char small[8];
    EXPECT_EQ(AMGetErrorTextA(E_FAIL, small, sizeof small), 7u);
    EXPECT_EQ(std::strlen(small), 7u);
    EXPECT_EQ(AMGetErrorTextA(E_FAIL, nullptr, 10), 0u);
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
    EXPECT_TRUE(SUCCEEDED(VFW_S_STATE_INTERMEDIATE));
    EXPECT_TRUE(FAILED(E_NOINTERFACE));
}

// Before registration the output is nulled; a registered factory's object holds only the caller's
// reference, so one Release destroys it, and a non-null outer object is refused with
// CLASS_E_NOAGGREGATION.
TEST(ComRuntime, CreatesRegisteredClassesOnly) {
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(CLSID_Thing, nullptr, CLSCTX_ALL, IID_IFirst, &p), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(p, nullptr);
    tvx::com::register_class(CLSID_Thing,
                             [](REFIID iid, void** o) { return tvx::com::create_as<Thing>(iid, o); });
    destroyed = 0;
    ASSERT_EQ(CoCreateInstance(CLSID_Thing, nullptr, CLSCTX_ALL, IID_ISecond, &p), S_OK);
    EXPECT_EQ(static_cast<ISecond*>(p)->second(), 3);
    EXPECT_EQ(static_cast<ISecond*>(p)->Release(), 0u);
    EXPECT_EQ(destroyed, 1);
    Thing* outer = tvx::com::make<Thing>();
    EXPECT_EQ(CoCreateInstance(CLSID_Thing, static_cast<ISecond*>(outer), CLSCTX_ALL, IID_ISecond, &p),
              CLASS_E_NOAGGREGATION);
    outer->Release();
    EXPECT_EQ(CoCreateInstance(CLSID_Thing, nullptr, CLSCTX_ALL, IID_ISecond, nullptr), E_POINTER);
    tvx::com::unregister_class(CLSID_Thing);
    EXPECT_EQ(CoCreateInstance(CLSID_Thing, nullptr, CLSCTX_ALL, IID_ISecond, &p), REGDB_E_CLASSNOTREG);
}

// Depth is kept per thread: a second CoInitialize on the same thread gives S_FALSE while another
// thread starts fresh with S_OK; two CoUninitialize calls end at depth 0, and an extra one keeps
// it at 0.
TEST(ComRuntime, ApartmentsNestPerThread) {
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    std::thread([] {
        EXPECT_EQ(CoInitialize(nullptr), S_OK);
        CoUninitialize();
    }).join();
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(tvx::com::apartment_depth(), 0);
    CoUninitialize(); // one too many is harmless
    EXPECT_EQ(tvx::com::apartment_depth(), 0);
}

// After 4 of the 6 bytes are read, asking for 4 more gives S_FALSE with 2 done; seeking 100 back
// from there lands before the start and fails with STG_E_INVALIDFUNCTION.
TEST(ComStream, MemoryStreamWritesSeeksReadsAndReportsItsSize) {
    IStream* s = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
    ULONG done = 0;
    ASSERT_EQ(s->Write("abcdef", 6, &done), S_OK);
    EXPECT_EQ(done, 6u);
    STATSTG st;
    ASSERT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.cbSize.QuadPart, 6u);
    LARGE_INTEGER zero{};
    ASSERT_EQ(s->Seek(zero, STREAM_SEEK_SET, nullptr), S_OK);
    char buf[10] = {};
    EXPECT_EQ(s->Read(buf, 4, &done), S_OK);
    EXPECT_EQ(std::string(buf, 4), "abcd");
    EXPECT_EQ(s->Read(buf, 4, &done), S_FALSE);
    EXPECT_EQ(done, 2u);
    LARGE_INTEGER back;
    back.QuadPart = -100;
    EXPECT_EQ(s->Seek(back, STREAM_SEEK_CUR, nullptr), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(s->Release(), 0u);
    // A non-null memory handle is rejected with E_INVALIDARG.
    int fake;
    EXPECT_EQ(CreateStreamOnHGlobal(&fake, TRUE, &s), E_INVALIDARG);
}

// With no handler installed the call returns S_OK at once; an installed handler receives the
// caption and pages, and its result is what the caller gets.
TEST(ComPropertyFrame, GoesToTheInstalledFrameOrReturnsAtOnce) {
    CLSID pages[1] = {CLSID_Thing};
    EXPECT_EQ(OleCreatePropertyFrame(nullptr, 0, 0, u"*capture_dev", 0, nullptr, 1, pages, 0, 0, nullptr),
              S_OK);
    std::u16string caption;
    std::size_t pageCount = 0;
    tvx::com::set_property_frame_handler([&](const tvx::com::PropertyFrameRequest& r) {
        caption = r.caption;
        pageCount = r.pages.size();
        return E_ABORT;
    });
    EXPECT_EQ(OleCreatePropertyFrame(nullptr, 0, 0, u"*Deinterlace", 0, nullptr, 1, pages, 0, 0, nullptr),
              E_ABORT);
    EXPECT_EQ(caption, u"*Deinterlace");
    EXPECT_EQ(pageCount, 1u);
    // Removes the handler so later callers get the immediate S_OK again.
    tvx::com::set_property_frame_handler(nullptr);
}

} // namespace
