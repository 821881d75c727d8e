#pragma once
// The base of the platform's filters and pins, for filters written against the platform (the
// platform's own, and test doubles). Samples flow by push: a source's streaming thread calls
// deliver on an output pin, which hands the sample to the connected input pin's receive hook
// on the same thread. A pin's AddRef and Release act on its filter's count.

#include "platform/com/object.h"
#include "platform/dshow/filter_interfaces.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tvx::dshow {

class MediaType;

struct Sample {
    const BYTE* data;
    long size;
    REFERENCE_TIME start;
};

// What makes a pin behave as it does; every hook is optional.
struct PinHooks {
    // Types an output pin offers when it connects, in order of preference.
    std::function<std::vector<MediaType>()> offered;
    // Whether the pin takes a connection of this complete type (default: yes).
    std::function<bool(const AM_MEDIA_TYPE&)> accepts;
    // Input pins: a sample, on the streaming thread; not called while the filter is stopped.
    std::function<void(const Sample&)> receive;
    // After the pin was connected or disconnected.
    std::function<void()> connection_changed;
    // Further interfaces the pin answers (IAMStreamConfig on a capture pin), without a
    // reference; the pin adds it.
    std::function<void*(REFIID)> query;
};

class BaseFilter;

class Pin : public IPin, public IKsPropertySet {
public:
    Pin(BaseFilter& filter, PIN_DIRECTION dir, std::u16string name, const GUID& category, PinHooks hooks);
    Pin(const Pin&) = delete;
    Pin& operator=(const Pin&) = delete;
    virtual ~Pin();

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT Connect(IPin* receiver, const AM_MEDIA_TYPE* mt) override;
    HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) override;
    HRESULT Disconnect() override;
    HRESULT ConnectedTo(IPin** pin) override;
    HRESULT ConnectionMediaType(AM_MEDIA_TYPE* mt) override;
    HRESULT QueryPinInfo(PIN_INFO* info) override;
    HRESULT QueryDirection(PIN_DIRECTION* dir) override;
    HRESULT QueryId(LPWSTR* id) override;
    HRESULT QueryAccept(const AM_MEDIA_TYPE* mt) override;
    HRESULT EnumMediaTypes(IEnumMediaTypes** types) override;

    HRESULT Set(REFGUID set, DWORD id, LPVOID instance, DWORD instanceSize, LPVOID data,
                DWORD dataSize) override;
    HRESULT Get(REFGUID set, DWORD id, LPVOID instance, DWORD instanceSize, LPVOID data, DWORD dataSize,
                DWORD* returned) override;
    HRESULT QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

    PIN_DIRECTION direction() const { return dir_; }
    const std::u16string& name() const { return name_; }
    const GUID& category() const { return category_; }
    BaseFilter& filter() const { return filter_; }
    bool connected() const;
    // The connection's type (empty when unconnected).
    MediaType connection_type() const;
    // The connection's type alone while connected, else none: what the output of a filter that
    // passes its input on unchanged offers.
    std::vector<MediaType> pass_through_types() const;
    // Output pins: hands the sample to the connected input (nothing when unconnected). Called
    // on the streaming thread; waits while the connection is being changed.
    void deliver(const Sample& sample);
    // Breaks the connection at both ends whatever the filters' states (the graph's removal).
    void break_connection();

private:
    HRESULT try_connect(Pin* receiver, const AM_MEDIA_TYPE& mt);
    bool takes(const AM_MEDIA_TYPE& mt) const;
    std::vector<MediaType> offered() const;
    void set_connection(Pin* peer, const AM_MEDIA_TYPE* mt);
    void receive(const Sample& sample);

    friend class BaseFilter;

    BaseFilter& filter_;
    PIN_DIRECTION dir_;
    std::u16string name_;
    GUID category_;
    PinHooks hooks_;
    // Held by an output pin while it delivers and while its connection changes.
    std::mutex stream_mutex_;
    mutable std::mutex mutex_; // peer_ and type_
    Pin* peer_ = nullptr;      // not owned: a removal breaks connections first
    std::unique_ptr<MediaType> type_;
};

class BaseFilter : public IBaseFilter {
public:
    BaseFilter(const BaseFilter&) = delete;
    BaseFilter& operator=(const BaseFilter&) = delete;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetClassID(CLSID* clsid) override;
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;
    HRESULT GetState(DWORD timeout, FILTER_STATE* state) override;
    HRESULT EnumPins(IEnumPins** pins) override;
    HRESULT FindPin(LPCWSTR id, IPin** pin) override;
    HRESULT QueryFilterInfo(FILTER_INFO* info) override;
    HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;

    FILTER_STATE state() const { return state_.load(); }
    const std::vector<std::unique_ptr<Pin>>& pins() const { return pins_; }
    Pin* pin(std::size_t index) const { return index < pins_.size() ? pins_[index].get() : nullptr; }
    // The graph the filter is in (not owned), null outside one.
    IFilterGraph* graph() const;
    // Whether the graph's Render may complete a stream through this filter.
    virtual bool renders_video() const { return false; }
    // A capture device's filters that belong upstream of it (its crossbar), each new, with the
    // name it goes into the graph under; ICaptureGraphBuilder2::FindInterface adds them.
    struct Companion {
        com::Ptr<IBaseFilter> filter;
        std::u16string name;
    };
    virtual std::vector<Companion> upstream_companions() { return {}; }

protected:
    explicit BaseFilter(const CLSID& clsid);
    virtual ~BaseFilter();

    Pin* add_pin(PIN_DIRECTION dir, std::u16string name, const GUID& category, PinHooks hooks);
    // The interface for iid without a reference, or null; subclasses extend it.
    virtual void* query(REFIID iid);
    // A change of state (under the filter's state lock); a failure refuses the change.
    virtual HRESULT on_state_change(FILTER_STATE from, FILTER_STATE to);
    // Whether the last change has completed (false keeps GetState intermediate).
    virtual bool state_settled() const { return true; }
    // Every pin's receive is dropped while this is false; the base uses the state.
    bool streaming() const { return state_.load() != State_Stopped; }

private:
    HRESULT change_state(FILTER_STATE to);

    std::atomic<ULONG> refs_{1};
    CLSID clsid_;
    std::mutex state_mutex_;
    std::atomic<FILTER_STATE> state_{State_Stopped};
    mutable std::mutex graph_mutex_;
    IFilterGraph* graph_ = nullptr;
    std::u16string name_;
    std::vector<std::unique_ptr<Pin>> pins_;

    friend class Pin;
};

// The filter behind an interface pointer when it is one of the platform's, else null.
BaseFilter* as_base_filter(IBaseFilter* filter);
Pin* as_pin(IPin* pin);

// Adds the interfaces Extra to a filter class.
template <class Base, class... Extra> using WithInterfaces = com::Implements<Base, Extra...>;

// Copies a UTF-16 text into a fixed buffer of n characters, zero-terminated.
void copy_name(WCHAR* dst, std::size_t n, const std::u16string& src);

} // namespace tvx::dshow
