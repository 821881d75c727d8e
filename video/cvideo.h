#pragma once
// CVIDEO, Kolbrin's capture object: one DirectShow capture graph around one analog capture
// device with a crossbar. Behind the device it builds the library's own chain
//   device "Capture" -> [deinterlace] -> Smart Tee "Capture" -> SampleGrabber -> Null Renderer
// and renders a preview branch into a host window. Frames are read from the SampleGrabber as a
// copy of the 40-byte bitmap header and a pixel copy into a caller's 24- or 32-bit bitmap.
//
// Objects are made by create() and destroyed by release(). Every operation runs on the thread
// that owns the object, except isactive(), GetFrameHeader() and getFrame(), which another thread
// may call while the object lives; the object lock keeps a frame copy apart from teardown and
// from a chain rebuild. Every step of opening and building is written to "Kolbrin.log".
// Failures are false (or null) results with a log line; no exception leaves the library.

#include "platform/dshow/dshow.h"
#include "platform/win32/types.h"
#include "video/critsection.h"
#include "video/kolbrin_api.h"
#include "video/paramvideo.h"
#include "video/refobject.h"
#include "video/tarray.h"
#include "video/ustring.h"
#include "video/variant.h"

#include <atomic>
#include <cstdint>

class TBitmap;

// The scratch frame that holds a YUY2 or YV12 sample before conversion: width x height pixels
// of `bits` bits, in an owned buffer (null when the size is 0).
struct YUY2FRAME {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bits = 16;
    std::uint8_t* data = nullptr;

    YUY2FRAME() = default;
    YUY2FRAME(const YUY2FRAME&) = delete;
    YUY2FRAME& operator=(const YUY2FRAME&) = delete;
    ~YUY2FRAME() { delete[] data; }
};

class KOLBRIN_API CVIDEO {
public:
    // Lifecycle.
    static CVIDEO* create();
    // Destroys the object; the only way a holder disposes of it.
    void release();
    // The same for a pointer that may be null (nothing happens then).
    static void release(CVIDEO* object);
    CVIDEO();
    ~CVIDEO();
    CVIDEO(const CVIDEO&) = delete;
    CVIDEO& operator=(const CVIDEO&) = delete;

    // Host window of the preview; takes effect at the next set_window() or play().
    void AttachWindow(void* window);

    // Graph and device.
    void init();   // tears the graph down and makes a new, empty one
    void uninit(); // tears the graph down completely
    // Opens a device ("N:friendly name" from Enum_CaptureDevices, a friendly name, or null for
    // the first device) and builds the chain; false on any failure.
    bool open(const WCHAR* name);
    bool find_filter(IBaseFilter*& slot, const GUID& category, const WCHAR* name, BSTR& found);
    void add_filter(IBaseFilter*& slot, const WCHAR* friendly_name, const WCHAR* graph_name);
    void remove_filter(IBaseFilter*& slot);
    void disconnect_filter_pins(IBaseFilter* filter);
    void MarkMyFiltersInGraph();
    void CurrentFilterListInGraph();
    WCHAR* get_devname();
    // "N:friendly name" for every device; owned by the object, valid until the next call.
    kolbrin::TArray<kolbrin::Variant>* Enum_CaptureDevices();
    bool isactive();
    bool isopened();
    bool isvideosignal();

    // Diagnostics.
    char* get_error();
    void decode_error(long result);
    void media_info(AM_MEDIA_TYPE* type, const char* title);
    void enum_video(IPin* pin);
    void BuildGraph();
    void DrawTree(IBaseFilter* filter, GUID* unused, kolbrin::AnsiString indent, void* visited);
    IBaseFilter* searchTop(IBaseFilter* filter);

    // Filter chain, preview and running.
    bool BuildFilters();
    bool DisconnectFilters(bool all);
    void connect_grabber();
    void play();
    void stop();
    void pause();
    void set_window();
    void update_window();
    void change_windowsize();
    bool SwitchOverlayMode(bool no_overlay);
    bool SwitchPreviewMode(bool no_preview);
    bool GetDeinterlaceMode();
    void SetDeinterlaceMode(bool on);
    // Direction PINDIR_INPUT, PINDIR_OUTPUT or -1 for either; the caller releases the pin.
    IPin* find_pin(IBaseFilter* filter, int direction, const WCHAR* name);
    IPin* find_Opin(IBaseFilter* filter, const WCHAR* name);
    IPin* find_Ipin(IBaseFilter* filter, const WCHAR* name);
    HRESULT connect2filters(IBaseFilter* from, IBaseFilter* to, const WCHAR* output_name,
                            const WCHAR* input_name);
    HRESULT connect2pins(IPin* a, IPin* b);
    void disconnect2pins(IPin* a, IPin* b);
    // "filter.pin" in one library-wide buffer that the next call overwrites.
    char* pinname(IPin* pin);
    void playAVI(const WCHAR* file_name);

    // Frame size, video standard and crossbar.
    void set_videosize(int width);
    void set_videosize(int width, int height);
    void find_compatiblemedia(IAMStreamConfig* config, AM_MEDIA_TYPE** type);
    void set_activevideo(long input);
    int count_videopin();
    long get_videopin();
    bool set_videopin(long input);
    void setDeviceInfo();
    ParamVideo* get_capsDevice();
    void set_capsDevice(ParamVideo* params);

    // Frames.
    bool getFrame(TBitmap* bitmap);
    BITMAPINFOHEADER* GetFrameHeader();
    long capture_image(unsigned char* buffer, long* size);

    // Deinterlace filter state file.
    bool SaveFilterConfig(const char* file_name);
    bool LoadFilterConfig(const char* file_name);

private:
    void release_media_type();
    void read_grabber_type(const char* failure_title);
    void stop_and_wait();
    void release_counted(IUnknown*& field, const char* literal);
    YUY2FRAME* prepare_scratch(int bits, int width, int height);

    ICaptureGraphBuilder2* pBuilder = nullptr;
    IGraphBuilder* pGraph = nullptr;
    ISampleGrabber* pGrabber = nullptr;
    IMediaControl* pMediaControl = nullptr;
    IAMCrossbar* pCrossbar = nullptr;
    IVideoWindow* pVideoWindow = nullptr;
    IBaseFilter* pCapture = nullptr;
    IBaseFilter* pOverlay = nullptr;
    IBaseFilter* pSmartTee = nullptr;
    IBaseFilter* pAviDecompressor = nullptr;
    IBaseFilter* pNullRenderer = nullptr;
    IBaseFilter* pDeinterlace = nullptr;
    IBaseFilter* pSampleGrabber = nullptr;
    BSTR devname = nullptr;
    HWND hHiddenWnd = nullptr;
    AM_MEDIA_TYPE grabberType{};
    VIDEOINFOHEADER* pVih = nullptr;
    HWND hParentWnd = nullptr;
    kolbrin::ptr_t<YUY2FRAME> frameScratch;
    BITMAPINFOHEADER frameHeader{};
    kolbrin::TArray<kolbrin::Variant> devices;
    kolbrin::TArray<kolbrin::UString> openFilterNames;
    ParamVideo videoParams;
    std::atomic<bool> initialized{false};
    std::atomic<bool> opened{false};
    std::atomic<bool> busy{false};
    std::atomic<bool> running{false};
    HRESULT lastResult = 0;
    std::int32_t width = 352;
    std::int32_t height = 0;
    std::int32_t crossbarOutputs = 0;
    std::int32_t crossbarInputs = 0;
    bool noOverlay = false;
    bool noPreview = false;
    bool deinterlace = false;
    kolbrin::critsection_t lock;
};
