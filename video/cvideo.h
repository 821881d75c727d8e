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
#include <functional>

class TBitmap;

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
    void init(); // tears the graph down and makes a new, empty one
    // Tears the graph down completely, once a frame copy under way on another thread has ended; a copy
    // that seems not to end within 5 seconds is logged and not waited for longer.
    void uninit();
    // Opens a device ("N:friendly name" from Enum_CaptureDevices, a friendly name, or null for
    // the first device) and builds the chain; false on any failure.
    bool open(const WCHAR* name);
    // Binds the entry of the category that the name selects (as open() does) into the slot;
    // found receives the name as given, or the friendly name for null.
    bool find_filter(IBaseFilter*& slot, const GUID& category, const WCHAR* name, BSTR& found);
    // Puts the slot's filter into the graph under graph_name (friendly_name when null), making it
    // from the filter category by its friendly name when the slot is empty.
    void add_filter(IBaseFilter*& slot, const WCHAR* friendly_name, const WCHAR* graph_name);
    // Stops the filter and takes it out of the graph; the slot keeps its reference.
    void remove_filter(IBaseFilter*& slot);
    void disconnect_filter_pins(IBaseFilter* filter);
    // Write the graph's filter names to the log; Mark also remembers them as the open's own.
    void MarkMyFiltersInGraph();
    void CurrentFilterListInGraph();
    // The name the open device was found under (null before); owned by the object.
    WCHAR* get_devname();
    // "N:friendly name" for every device; owned by the object, valid until the next call.
    kolbrin::TArray<kolbrin::Variant>* Enum_CaptureDevices();
    bool isactive();      // running (set by play, also when the running state was not seen)
    bool isopened();      // a device is open
    bool isvideosignal(); // running and the decoder reports a locked signal

    // Diagnostics.
    char* get_error();              // text of the last kept result, in a buffer of the calling thread
    void decode_error(long result); // shows the text of a result in a message box "video"
    // One log line "title WxHxBITS:SUBTYPE" ("mediainfo: " without a title).
    void media_info(AM_MEDIA_TYPE* type, const char* title);
    void enum_video(IPin* pin); // the pin's connected type and every type it offers
    void BuildGraph();          // the graph as a tree of raw log lines
    // The tree below one filter (whose reference it takes over); visited is the
    // TArray<UString> of output pins already drawn.
    void DrawTree(IBaseFilter* filter, GUID* unused, kolbrin::AnsiString indent, void* visited);
    // The topmost filter upstream; takes over the given reference and returns one to the top.
    IBaseFilter* searchTop(IBaseFilter* filter);

    // Filter chain, preview and running.
    // Inserts and connects the library's filters and renders the preview; false only when the
    // last preview fallback fails.
    bool BuildFilters();
    // Removes what the graph added itself and disconnects the library's filters; with all false
    // the filters present at open stay connected.
    bool DisconnectFilters(bool all);
    void connect_grabber(); // buffered samples; reads the grabber's frame format
    void play();            // runs the graph, shows the video in the host window
    void stop();
    void pause();         // pauses a running graph, runs a paused one
    void set_window();    // video window as a hidden child filling the host window
    void update_window(); // set_window, then shown when a host window is attached
    void change_windowsize();
    // Store the switch; a change while running rebuilds the chain (and returns true).
    bool SwitchOverlayMode(bool no_overlay);
    bool SwitchPreviewMode(bool no_preview);
    bool GetDeinterlaceMode();
    void SetDeinterlaceMode(bool on); // takes effect at the next chain build
    // Direction PINDIR_INPUT, PINDIR_OUTPUT or -1 for either; the caller releases the pin.
    IPin* find_pin(IBaseFilter* filter, int direction, const WCHAR* name);
    IPin* find_Opin(IBaseFilter* filter, const WCHAR* name);
    IPin* find_Ipin(IBaseFilter* filter, const WCHAR* name);
    // Names match a pin's name or category ignoring case; null takes the first pin.
    HRESULT connect2filters(IBaseFilter* from, IBaseFilter* to, const WCHAR* output_name,
                            const WCHAR* input_name);
    // Connects through the graph, whichever pin is the output; 1 (S_FALSE) for a null pin.
    HRESULT connect2pins(IPin* a, IPin* b);
    void disconnect2pins(IPin* a, IPin* b);
    // "filter.pin" in a buffer of the calling thread that its next call overwrites.
    char* pinname(IPin* pin);
    void playAVI(const WCHAR* file_name); // a file through the grabber, as from a device

    // Frame size, video standard and crossbar.
    // Width rounded up to a multiple of 4, height three quarters of it (rounded up likewise).
    void set_videosize(int width);
    // Sets the capture pin's frame size (height 0: three quarters of the width), rebuilding the
    // chain; without a device only stores it for the next open.
    void set_videosize(int width, int height);
    // Replaces the requested type by the closest YUY2 or RGB24 capability, sized to the request.
    void find_compatiblemedia(IAMStreamConfig* config, AM_MEDIA_TYPE** type);
    // Routes the crossbar input to the video decoder and its audio partner to the audio decoder.
    void set_activevideo(long input);
    int count_videopin();          // crossbar input count
    long get_videopin();           // input routed to the video decoder, -1 for none
    bool set_videopin(long input); // false for an input outside the crossbar
    void setDeviceInfo();          // refreshes the crossbar counts and input names
    // The settings record refreshed from the device; null while no device is open.
    ParamVideo* get_capsDevice();
    // Applies a record: switches, crossbar input, standard (0..17) and the nine picture values.
    void set_capsDevice(ParamVideo* params);

    // Frames.
    // Copies the current frame into a bitmap of exactly the frame's size: 24-bit for YUY2, YV12
    // and RGB24, 32-bit for RGB32. True only when a frame was copied.
    bool getFrame(TBitmap* bitmap);
    // The current frame format, valid until the calling thread's next call; null when none is known.
    BITMAPINFOHEADER* GetFrameHeader();
    // Copies the current sample when it has exactly *size bytes; *size and the result become
    // the bytes copied (0 after five tries about 10 ms apart, and for a device that is gone).
    long capture_image(unsigned char* buffer, long* size);

    // Deinterlace filter state file: false without a deinterlace filter in the chain or when it
    // cannot persist itself. Save keeps the old file when the state or the file cannot be
    // written; Load hands the filter at most the file's first 1000 bytes (true when no file).
    bool SaveFilterConfig(const char* file_name);
    bool LoadFilterConfig(const char* file_name);

    // Device settings in the current user's registry ("System\CaptureDevices\"): Save writes the
    // name of the open device as "last" and its record's thirteen values under its own key (nothing
    // when no device is open); Load reopens the last device when another one (or none) is open,
    // starts it and applies its saved values, each checked against what the device offers.
    void SaveConfig();
    void LoadConfig();
    // Modal property frames of the deinterlace filter and of the device filter; Deinterlace is
    // false without that filter or its pages.
    bool DeinterlaceProperties();
    void DriverProperties();

    // The library's settings dialog "Video Configuration", modal, editing this object's device live;
    // the NoVideoChange form keeps the device, the overlay and the preview switches as they are. The
    // dialog installs the window layer's property frames (vcl::install_property_frames) for its
    // buttons.
    void ExecDialog();
    void ExecDialogNoVideoChange();

private:
    friend class Tvideo_config;
    // Whether the crossbar has that input and it is a video input.
    bool is_video_input(long input);
    void read_grabber_type(const char* failure_title);
    void stop_and_wait();
    // After a change of the chain's shape: a running chain is stopped, rebuilt and started again;
    // true when that happened.
    bool rebuild_running_chain(bool changed);
    void release_counted(IUnknown*& field, const char* literal);
    // Hands the grabber's current sample to read when it has exactly `wanted` bytes, trying five
    // times about 10 ms apart; `busy` is set meanwhile, and cleared however the call ends. The bytes
    // read, 0 when no try succeeded.
    long read_sample(long wanted, const std::function<void(const std::uint8_t*)>& read);
    // read_sample copying the sample into buffer.
    long copy_sample(unsigned char* buffer, long wanted);
    // Whether the open device reports that it is gone (logged once per open).
    bool capture_device_lost();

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
    AM_MEDIA_TYPE grabberType{};
    VIDEOINFOHEADER* pVih = nullptr;
    HWND hParentWnd = nullptr;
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
    bool deviceLostLogged = false;
    std::atomic<bool> noSampleLogged{false};
    kolbrin::critsection_t lock;
};
