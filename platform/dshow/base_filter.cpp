/*
 * Implements the header's pins and filter base: connection negotiation between two platform pins,
 * the peer link and its type, push delivery, and the filter's reference count, state and graph
 * membership. Connect on an output pin picks a type and calls the input's ReceiveConnection. The
 * output records its end only after the input has agreed. Each pin's mutex_ guards peer_ and type_
 * and is held briefly. The output pin's stream_mutex_ is held for a whole delivery and for every
 * change to its connection, so a disconnect waits for a sample in flight.
 */
#include "platform/dshow/base_filter.h"

#include "platform/com/task_memory.h"
#include "platform/dshow/enumerators.h"
#include "platform/dshow/media_type.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace tvx::dshow {

void copy_name(WCHAR* dst, std::size_t n, const std::u16string& src) {
    // Truncates to n - 1 characters. For example, a 200-character name into 128 slots copies 127
    // characters and a terminator. n must be at least 1.
    std::size_t len = src.size() < n ? src.size() : n - 1;
    std::memcpy(dst, src.data(), len * sizeof(WCHAR));
    dst[len] = 0;
}

BaseFilter* as_base_filter(IBaseFilter* filter) {
    // Null for any pin or filter not built on these classes, so foreign objects are refused
    // instead of being misused.
    return dynamic_cast<BaseFilter*>(filter);
}
Pin* as_pin(IPin* pin) {
    return dynamic_cast<Pin*>(pin);
}

// ---- Pin ----

Pin::Pin(BaseFilter& filter, PIN_DIRECTION dir, std::u16string name, const GUID& category, PinHooks hooks)
    : filter_(filter), dir_(dir), name_(std::move(name)), category_(category), hooks_(std::move(hooks)) {}

Pin::~Pin() = default;

HRESULT Pin::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown || iid == IID_IPin)
        *object = static_cast<IPin*>(this);
    else if (iid == IID_IKsPropertySet)
        *object = static_cast<IKsPropertySet*>(this);
    else if (hooks_.query)
        *object = hooks_.query(iid);
    if (!*object) return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG Pin::AddRef() {
    // A pin's reference keeps its filter alive, and the filter owns the pin, so both share one
    // lifetime.
    return filter_.AddRef();
}
ULONG Pin::Release() {
    return filter_.Release();
}

bool Pin::connected() const {
    std::lock_guard lock(mutex_);
    return peer_ != nullptr;
}

MediaType Pin::connection_type() const {
    std::lock_guard lock(mutex_);
    // Returns a copy so the caller never holds the lock.
    return type_ ? *type_ : MediaType();
}

std::vector<MediaType> Pin::pass_through_types() const {
    if (!connected()) return {};
    return {connection_type()};
}

bool Pin::takes(const AM_MEDIA_TYPE& mt) const {
    return !hooks_.accepts || hooks_.accepts(mt);
}

std::vector<MediaType> Pin::offered() const {
    return hooks_.offered ? hooks_.offered() : std::vector<MediaType>();
}

void Pin::set_connection(Pin* peer, const AM_MEDIA_TYPE* mt) {
    {
        std::lock_guard lock(mutex_);
        peer_ = peer;
        if (mt)
            type_ = std::make_unique<MediaType>(*mt);
        else
            type_.reset();
    }
    // Runs after mutex_ is released, so the hook may call connected() or connection_type() without
    // deadlocking on the non-recursive mutex.
    if (hooks_.connection_changed) hooks_.connection_changed();
}

HRESULT Pin::try_connect(Pin* receiver, const AM_MEDIA_TYPE& mt) {
    if (!takes(mt)) return VFW_E_TYPE_NOT_ACCEPTED;
    // The stream lock spans the receiver's agreement and this side's record, so deliver never sees
    // one end connected without the other.
    std::lock_guard stream(stream_mutex_);
    HRESULT hr = receiver->ReceiveConnection(this, &mt);
    if (FAILED(hr)) return hr;
    set_connection(receiver, &mt);
    return S_OK;
}

HRESULT Pin::Connect(IPin* receiverPin, const AM_MEDIA_TYPE* mt) {
    if (!receiverPin) return E_POINTER;
    if (dir_ != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
    Pin* receiver = as_pin(receiverPin);
    if (!receiver) return VFW_E_CANNOT_CONNECT;
    if (receiver->dir_ != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
    // A filter cannot connect to itself.
    if (&receiver->filter_ == &filter_) return VFW_E_CANNOT_CONNECT;
    if (connected() || receiver->connected()) return VFW_E_ALREADY_CONNECTED;
    // Only this filter's state is checked here; the receiver checks its own in ReceiveConnection.
    if (filter_.state() != State_Stopped) return VFW_E_NOT_STOPPED;
    // A complete type is tried as it is; otherwise ours, then the receiver's, that fit it.
    if (mt && mt->majortype != GUID_NULL && mt->subtype != GUID_NULL && mt->formattype != GUID_NULL)
        return try_connect(receiver, *mt);
    bool any = false;
    for (const std::vector<MediaType>& list : {offered(), receiver->offered()})
        for (const MediaType& t : list) {
            if (!media_type_fits(mt, t.get())) continue;
            any = true;
            if (SUCCEEDED(try_connect(receiver, t.get()))) return S_OK;
        }
    // VFW_E_NO_ACCEPTABLE_TYPES when some candidate fit but every attempt failed. VFW_E_NO_TYPES
    // when none fit, including when both lists are empty.
    return any ? VFW_E_NO_ACCEPTABLE_TYPES : VFW_E_NO_TYPES;
}

HRESULT Pin::ReceiveConnection(IPin* connectorPin, const AM_MEDIA_TYPE* mt) {
    if (!connectorPin || !mt) return E_POINTER;
    if (dir_ != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
    Pin* connector = as_pin(connectorPin);
    if (!connector) return VFW_E_CANNOT_CONNECT;
    if (connected()) return VFW_E_ALREADY_CONNECTED;
    if (filter_.state() != State_Stopped) return VFW_E_NOT_STOPPED;
    if (!takes(*mt)) return VFW_E_TYPE_NOT_ACCEPTED;
    // Records only the input's end; the connector records its own after this returns S_OK.
    set_connection(connector, mt);
    return S_OK;
}

void Pin::break_connection() {
    Pin* out;
    {
        std::lock_guard lock(mutex_);
        if (!peer_) return;
        // Starting from either end, the output pin is found, because its stream lock guards the
        // link.
        out = dir_ == PINDIR_OUTPUT ? this : peer_;
    }
    // Waits until any delivery in progress has finished.
    std::lock_guard stream(out->stream_mutex_);
    Pin* in;
    {
        std::lock_guard lock(out->mutex_);
        in = out->peer_;
    }
    // Another thread may have broken the link while the lock was awaited; then there is nothing
    // left to do.
    if (!in) return;
    out->set_connection(nullptr, nullptr);
    in->set_connection(nullptr, nullptr);
}

HRESULT Pin::Disconnect() {
    if (filter_.state() != State_Stopped) return VFW_E_NOT_STOPPED;
    if (!connected()) return S_FALSE;
    // Breaks both ends at once, from whichever end it is called on.
    break_connection();
    return S_OK;
}

HRESULT Pin::ConnectedTo(IPin** pin) {
    if (!pin) return E_POINTER;
    std::lock_guard lock(mutex_);
    *pin = peer_;
    if (!peer_) return VFW_E_NOT_CONNECTED;
    peer_->AddRef();
    return S_OK;
}

HRESULT Pin::ConnectionMediaType(AM_MEDIA_TYPE* mt) {
    if (!mt) return E_POINTER;
    // Zeroed first, so the caller never sees stale bytes on failure.
    std::memset(mt, 0, sizeof *mt);
    std::lock_guard lock(mutex_);
    if (!peer_ || !type_) return VFW_E_NOT_CONNECTED;
    return CopyMediaType(mt, &type_->get());
}

HRESULT Pin::QueryPinInfo(PIN_INFO* info) {
    if (!info) return E_POINTER;
    info->pFilter = &filter_;
    // The caller receives a reference to the filter.
    filter_.AddRef();
    info->dir = dir_;
    copy_name(info->achName, MAX_PIN_NAME, name_);
    return S_OK;
}

HRESULT Pin::QueryDirection(PIN_DIRECTION* dir) {
    if (!dir) return E_POINTER;
    *dir = dir_;
    return S_OK;
}

HRESULT Pin::QueryId(LPWSTR* id) {
    if (!id) return E_POINTER;
    *id = static_cast<LPWSTR>(CoTaskMemAlloc((name_.size() + 1) * sizeof(WCHAR)));
    if (!*id) return E_OUTOFMEMORY;
    // n is the name's length plus 1, so the whole name is copied with its terminator.
    copy_name(*id, name_.size() + 1, name_);
    return S_OK;
}

HRESULT Pin::QueryAccept(const AM_MEDIA_TYPE* mt) {
    if (!mt) return E_POINTER;
    return takes(*mt) ? S_OK : S_FALSE;
}

HRESULT Pin::EnumMediaTypes(IEnumMediaTypes** types) {
    if (!types) return E_POINTER;
    *types = com::make<TypeEnumerator<IEnumMediaTypes>>(offered());
    return S_OK;
}

HRESULT Pin::Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) {
    return E_PROP_ID_UNSUPPORTED;
}

HRESULT Pin::Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD dataSize, DWORD* returned) {
    // Only the pin-category property is answered, and only by a pin that has a category.
    if (set != AMPROPSETID_Pin || id != AMPROPERTY_PIN_CATEGORY || category_ == GUID_NULL)
        return E_PROP_ID_UNSUPPORTED;
    if (!data) return E_POINTER;
    if (dataSize < sizeof(GUID)) return E_UNEXPECTED;
    std::memcpy(data, &category_, sizeof(GUID));
    if (returned) *returned = sizeof(GUID);
    return S_OK;
}

HRESULT Pin::QuerySupported(REFGUID set, DWORD id, DWORD* support) {
    if (set != AMPROPSETID_Pin || id != AMPROPERTY_PIN_CATEGORY || category_ == GUID_NULL)
        return E_PROP_ID_UNSUPPORTED;
    if (support) *support = KSPROPERTY_SUPPORT_GET;
    return S_OK;
}

void Pin::receive(const Sample& sample) {
    // Samples are dropped while the filter is stopped or when the pin has no receive hook.
    if (filter_.streaming() && hooks_.receive) hooks_.receive(sample);
}

void Pin::deliver(const Sample& sample) {
    std::lock_guard stream(stream_mutex_);
    Pin* in;
    {
        std::lock_guard lock(mutex_);
        in = peer_;
    }
    // The input's hook runs on the calling thread, while this pin's stream lock is still held.
    if (in) in->receive(sample);
}

// ---- BaseFilter ----

BaseFilter::BaseFilter(const CLSID& clsid) : clsid_(clsid) {}

BaseFilter::~BaseFilter() {
    // The subclass is gone already: its hooks must not run.
    for (auto& p : pins_) {
        p->hooks_ = PinHooks();
        // Breaking both ends keeps the peer from holding a pointer into a freed pin.
        p->break_connection();
    }
}

Pin* BaseFilter::add_pin(PIN_DIRECTION dir, std::u16string name, const GUID& category, PinHooks hooks) {
    // Each pin lives on the heap, so growing the vector never moves it, and the pointer stays
    // valid for the filter's life.
    pins_.push_back(std::make_unique<Pin>(*this, dir, std::move(name), category, std::move(hooks)));
    return pins_.back().get();
}

void* BaseFilter::query(REFIID iid) {
    return com::cast_if(static_cast<IBaseFilter*>(this), iid);
}

HRESULT BaseFilter::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = query(iid);
    if (!*object) return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG BaseFilter::AddRef() {
    return refs_.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG BaseFilter::Release() {
    // acq_rel makes every earlier write visible before the delete at zero.
    ULONG n = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (n == 0) delete this;
    return n;
}

HRESULT BaseFilter::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = clsid_;
    return S_OK;
}

HRESULT BaseFilter::on_state_change(FILTER_STATE, FILTER_STATE) {
    return S_OK;
}

HRESULT BaseFilter::change_state(FILTER_STATE to) {
    std::lock_guard lock(state_mutex_);
    FILTER_STATE from = state_.load();
    // Asking for the current state succeeds without calling on_state_change.
    if (from == to) return S_OK;
    HRESULT hr = on_state_change(from, to);
    if (FAILED(hr)) return hr;
    state_.store(to);
    // S_FALSE while the subclass reports the change unsettled; the new state is stored either way.
    return state_settled() ? S_OK : S_FALSE;
}

HRESULT BaseFilter::Stop() {
    return change_state(State_Stopped);
}
HRESULT BaseFilter::Pause() {
    return change_state(State_Paused);
}
HRESULT BaseFilter::Run(REFERENCE_TIME) {
    // The start time is not used.
    return change_state(State_Running);
}

HRESULT BaseFilter::GetState(DWORD timeout, FILTER_STATE* state) {
    if (!state) return E_POINTER;
    // Polls every 200 µs until the state settles or the deadline passes; a timeout of 0 gives one
    // check.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    while (!state_settled()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            *state = state_.load() == State_Running ? State_Paused : state_.load();
            return VFW_S_STATE_INTERMEDIATE;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    *state = state_.load();
    return S_OK;
}

HRESULT BaseFilter::EnumPins(IEnumPins** out) {
    if (!out) return E_POINTER;
    std::vector<com::Ptr<IPin>> list;
    for (auto& p : pins_)
        list.push_back(com::Ptr<IPin>::share(p.get()));
    *out = com::make<Enumerator<IEnumPins, IPin>>(std::move(list));
    return S_OK;
}

HRESULT BaseFilter::FindPin(LPCWSTR id, IPin** out) {
    if (!id || !out) return E_POINTER;
    *out = nullptr;
    for (auto& p : pins_)
        if (p->name() == id) {
            *out = p.get();
            p->AddRef();
            return S_OK;
        }
    return VFW_E_NOT_FOUND;
}

HRESULT BaseFilter::QueryFilterInfo(FILTER_INFO* info) {
    if (!info) return E_POINTER;
    std::lock_guard lock(graph_mutex_);
    copy_name(info->achName, MAX_FILTER_NAME, name_);
    info->pGraph = graph_;
    // The caller gets a reference to the graph; graph_ itself holds none.
    if (graph_) graph_->AddRef();
    return S_OK;
}

HRESULT BaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
    std::lock_guard lock(graph_mutex_);
    graph_ = graph;
    // The name is kept only while the filter is in a graph; leaving with a null graph clears it.
    name_ = graph && name ? std::u16string(name) : std::u16string();
    return S_OK;
}

IFilterGraph* BaseFilter::graph() const {
    std::lock_guard lock(graph_mutex_);
    return graph_;
}

} // namespace tvx::dshow
