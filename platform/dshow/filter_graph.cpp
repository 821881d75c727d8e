/*
 * Implements the filter graph as one COM object behind IGraphBuilder, IMediaControl and
 * IVideoWindow. The filters are kept in an ordered list, each under a unique name and guarded by
 * mutex_. Most methods copy that list first and then call Run, Stop, Connect and the other filter
 * methods with the mutex released. Connect and Render build chains through AVI Decompressor and
 * Video Renderer filters, and change() orders state changes around source filters. The window
 * settings live in a SharedWindow that window_of hands to other code.
 */
#include "platform/dshow/filter_graph.h"

#include "platform/dshow/base_filter.h"
#include "platform/dshow/enumerators.h"
#include "platform/dshow/file_source.h"
#include "platform/dshow/registry.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace tvx::dshow {

// Returns a copy taken under the lock, so a reader on a streaming thread never sees a half-applied
// update.
VideoWindowState SharedWindow::get() const {
    std::lock_guard lock(mutex_);
    return state_;
}

// Applies change under the lock, then notifies the video host with a copy after unlocking, so the
// host's callback runs without mutex_ held.
void SharedWindow::update(const std::function<void(VideoWindowState&)>& change) {
    VideoWindowState now;
    {
        std::lock_guard lock(mutex_);
        change(state_);
        now = state_;
    }
    video_host()->window_changed(now);
}

namespace {

using com::Ptr;

// A filter with no input pins counts as a source. So does one whose pins can't be enumerated,
// which change() then stops first and starts last.
bool is_source(IBaseFilter* f) {
    Ptr<IEnumPins> e;
    if (FAILED(f->EnumPins(e.put()))) return true;
    Ptr<IPin> p;
    while (e->Next(1, p.put(), nullptr) == S_OK) {
        PIN_DIRECTION d;
        if (SUCCEEDED(p->QueryDirection(&d)) && d == PINDIR_INPUT) return false;
    }
    return true;
}

// Pins of one direction in the filter's declared order; an empty list when enumeration fails.
std::vector<Ptr<IPin>> pins_of(IBaseFilter* f, PIN_DIRECTION dir) {
    std::vector<Ptr<IPin>> out;
    Ptr<IEnumPins> e;
    if (FAILED(f->EnumPins(e.put()))) return out;
    Ptr<IPin> p;
    while (e->Next(1, p.put(), nullptr) == S_OK) {
        PIN_DIRECTION d;
        if (SUCCEEDED(p->QueryDirection(&d)) && d == dir) out.push_back(p);
    }
    return out;
}

// The peer ConnectedTo hands back carries a reference that peer drops on return.
bool pin_connected(IPin* p) {
    Ptr<IPin> peer;
    return SUCCEEDED(p->ConnectedTo(peer.put()));
}

// Drops the reference QueryPinInfo added and returns a non-owning pointer, valid only while the
// graph's entry keeps the filter alive. Returns null on failure, and render() then excludes no
// filter.
IBaseFilter* owner_of(IPin* p) {
    PIN_INFO info;
    if (FAILED(p->QueryPinInfo(&info))) return nullptr;
    info.pFilter->Release(); // the graph keeps it alive
    return info.pFilter;
}

// The graph's three interfaces share one reference count.
class FilterGraph : public com::Object<IGraphBuilder, IMediaControl, IVideoWindow> {
public:
    // Shared so that window_of callers can keep the settings after the graph is gone.
    std::shared_ptr<SharedWindow> window = std::make_shared<SharedWindow>();

    // Stops every filter before any pin is disconnected, because Disconnect needs stopped filters.
    // The list is swapped out under the lock and detached outside it, and each Entry's reference
    // goes when left is destroyed.
    ~FilterGraph() override {
        Stop();
        std::vector<Entry> left;
        {
            std::lock_guard lock(mutex_);
            left.swap(filters_);
        }
        for (Entry& e : left)
            detach(e.filter.get());
    }

    // ---- IFilterGraph ----
    HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) override {
        if (!filter) return E_POINTER;
        FILTER_INFO info;
        if (SUCCEEDED(filter->QueryFilterInfo(&info)) && info.pGraph) {
            bool elsewhere = info.pGraph != static_cast<IFilterGraph*>(this);
            info.pGraph->Release();
            // A filter already in this graph passes this check and is then rejected by the
            // duplicate scan below.
            if (elsewhere) return E_INVALIDARG; // a filter lives in one graph at a time
        }
        std::u16string base = name ? std::u16string(name) : std::u16string(u"Filter");
        std::u16string chosen;
        {
            std::lock_guard lock(mutex_);
            for (Entry& e : filters_)
                if (e.filter.get() == filter) return E_INVALIDARG;
            // The name search and the push share one lock, so two concurrent adds can't pick the
            // same name. If "Video Renderer" is taken, the tries are "Video Renderer 0001", then
            // "... 0002", and so on.
            chosen = base;
            for (int n = 1; find_locked(chosen); ++n) {
                char suffix[16];
                std::snprintf(suffix, sizeof suffix, " %04d", n);
                chosen = base;
                for (const char* c = suffix; *c; ++c)
                    chosen += char16_t(*c);
            }
            filters_.push_back({Ptr<IBaseFilter>::share(filter), chosen});
        }
        // JoinFilterGraph runs outside the lock; if it fails, the entry is dropped again and the
        // filter's error returned.
        HRESULT hr = filter->JoinFilterGraph(this, chosen.c_str());
        if (FAILED(hr)) {
            std::lock_guard lock(mutex_);
            filters_.pop_back();
            return hr;
        }
        // VFW_S_DUPLICATE_NAME is a success code telling the caller the filter was renamed.
        return chosen == base ? S_OK : VFW_S_DUPLICATE_NAME;
    }

    HRESULT RemoveFilter(IBaseFilter* filter) override {
        if (!filter) return E_POINTER;
        // held keeps the filter alive between erasing its entry and finishing detach.
        Ptr<IBaseFilter> held;
        {
            std::lock_guard lock(mutex_);
            for (auto it = filters_.begin(); it != filters_.end(); ++it)
                if (it->filter.get() == filter) {
                    held = it->filter;
                    filters_.erase(it);
                    break;
                }
        }
        if (!held) return VFW_E_NOT_FOUND;
        detach(held.get());
        return S_OK;
    }

    HRESULT EnumFilters(IEnumFilters** out) override {
        if (!out) return E_POINTER;
        std::vector<Ptr<IBaseFilter>> list;
        // The enumerator walks a copy, so filters added or removed later don't show in it.
        for (Entry& e : snapshot())
            list.push_back(e.filter);
        *out = com::make<Enumerator<IEnumFilters, IBaseFilter>>(std::move(list));
        return S_OK;
    }

    // On a miss *out is set to null; on a hit the caller gets its own reference.
    HRESULT FindFilterByName(LPCWSTR name, IBaseFilter** out) override {
        if (!name || !out) return E_POINTER;
        std::lock_guard lock(mutex_);
        IBaseFilter* f = find_locked(name);
        *out = f;
        if (!f) return VFW_E_NOT_FOUND;
        f->AddRef();
        return S_OK;
    }

    HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) override {
        if (!out || !in) return E_POINTER;
        // The type goes straight to the output pin, with no direction check and no converter.
        return out->Connect(in, mt);
    }

    HRESULT Disconnect(IPin* pin) override {
        if (!pin) return E_POINTER;
        return pin->Disconnect();
    }

    // ---- IGraphBuilder ----
    HRESULT Connect(IPin* out, IPin* in) override {
        if (!out || !in) return E_POINTER;
        PIN_DIRECTION d1, d2;
        out->QueryDirection(&d1);
        in->QueryDirection(&d2);
        if (d1 != PINDIR_OUTPUT || d2 != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
        HRESULT hr = out->Connect(in, nullptr);
        // These results are returned as they are, since no converter helps a pin that is already
        // connected or a filter that is not stopped.
        if (SUCCEEDED(hr) || hr == VFW_E_ALREADY_CONNECTED || hr == VFW_E_NOT_STOPPED) return hr;
        // Through a converter: one in the graph with free pins, else a new one.
        for (Entry& e : snapshot()) {
            if (!is_converter(e.filter.get())) continue;
            if (SUCCEEDED(connect_through(out, in, e.filter.get()))) return S_OK;
        }
        Ptr<IBaseFilter> conv;
        if (SUCCEEDED(create_legacy_filter(u"AVI Decompressor", conv.put()))) {
            if (SUCCEEDED(AddFilter(conv.get(), u"AVI Decompressor"))) {
                if (SUCCEEDED(connect_through(out, in, conv.get()))) return S_OK;
                RemoveFilter(conv.get());
            }
        }
        return VFW_E_CANNOT_CONNECT;
    }

    HRESULT Render(IPin* out) override {
        if (!out) return E_POINTER;
        PIN_DIRECTION d;
        out->QueryDirection(&d);
        if (d != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
        if (pin_connected(out)) return VFW_E_ALREADY_CONNECTED;
        return render(out, 0);
    }

    // The source is named by the file path and the play list is ignored. When any output fails to
    // render, the source is removed, which stops it and disconnects all its pins.
    HRESULT RenderFile(LPCWSTR file, LPCWSTR) override {
        if (!file) return E_POINTER;
        Ptr<IBaseFilter> source;
        HRESULT hr = create_file_source(file, source.put());
        if (FAILED(hr)) return hr;
        hr = AddFilter(source.get(), file);
        if (FAILED(hr)) return hr;
        for (auto& out : pins_of(source.get(), PINDIR_OUTPUT)) {
            hr = render(out.get(), 0);
            if (FAILED(hr)) break;
        }
        if (FAILED(hr)) RemoveFilter(source.get());
        return hr;
    }

    // ---- IMediaControl ----
    HRESULT Run() override { return change(State_Running); }
    HRESULT Pause() override { return change(State_Paused); }
    HRESULT Stop() override { return change(State_Stopped); }
    // Goes straight to Stop; there is no wait for readiness.
    HRESULT StopWhenReady() override { return Stop(); }

    HRESULT GetState(LONG timeout, OAFilterState* state) override {
        if (!state) return E_POINTER;
        FILTER_STATE target, before;
        {
            std::lock_guard lock(state_mutex_);
            target = target_;
            before = previous_;
        }
        // A negative timeout becomes zero, which gives one polling pass.
        auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout < 0 ? 0 : timeout);
        // Every 250 µs, polls each filter with a zero wait until all of them answer S_OK in the
        // target state. An empty graph settles at once. At the deadline it reports the state
        // before the last change.
        for (;;) {
            bool settled = true;
            for (Entry& e : snapshot()) {
                FILTER_STATE s;
                if (e.filter->GetState(0, &s) != S_OK || s != target) settled = false;
            }
            if (settled) {
                *state = target;
                return S_OK;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                *state = before;
                return VFW_S_STATE_INTERMEDIATE;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(250));
        }
    }

    // ---- IVideoWindow ----
    HRESULT put_Visible(LONG visible) override {
        // Any value other than OAFALSE makes the window visible.
        window->update([&](VideoWindowState& w) { w.visible = visible != OAFALSE; });
        return S_OK;
    }
    HRESULT get_Visible(LONG* visible) override {
        if (!visible) return E_POINTER;
        *visible = window->get().visible ? OATRUE : OAFALSE;
        return S_OK;
    }
    HRESULT put_Owner(OAHWND owner) override {
        window->update([&](VideoWindowState& w) { w.owner = reinterpret_cast<HWND>(owner); });
        return S_OK;
    }
    HRESULT get_Owner(OAHWND* owner) override {
        if (!owner) return E_POINTER;
        *owner = reinterpret_cast<OAHWND>(window->get().owner);
        return S_OK;
    }
    // The drain is accepted and discarded.
    HRESULT put_MessageDrain(OAHWND) override { return S_OK; }
    HRESULT put_WindowStyle(LONG style) override {
        window->update([&](VideoWindowState& w) { w.style = style; });
        return S_OK;
    }
    HRESULT get_WindowStyle(LONG* style) override {
        if (!style) return E_POINTER;
        *style = window->get().style;
        return S_OK;
    }
    HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) override {
        if (width < 0 || height < 0) return E_INVALIDARG;
        // Stored as edges, so (10, 20, 320, 240) becomes {10, 20, 330, 260}, and GetWindowPosition
        // turns it back into a size. A zero width or height is allowed.
        window->update([&](VideoWindowState& w) { w.position = {left, top, left + width, top + height}; });
        return S_OK;
    }
    HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) override {
        if (!left || !top || !width || !height) return E_POINTER;
        RECT r = window->get().position;
        *left = r.left;
        *top = r.top;
        *width = r.right - r.left;
        *height = r.bottom - r.top;
        return S_OK;
    }

private:
    struct Entry {
        Ptr<IBaseFilter> filter;
        std::u16string name;
    };

    // The copy adds a reference per filter, so callers can walk it and call filters without mutex_
    // and while the list changes.
    std::vector<Entry> snapshot() {
        std::lock_guard lock(mutex_);
        return filters_;
    }

    // The caller must hold mutex_; the match is exact and case-sensitive.
    IBaseFilter* find_locked(const std::u16string& name) {
        for (Entry& e : filters_)
            if (e.name == name) return e.filter.get();
        return nullptr;
    }

    // Out of the graph: stopped, unconnected at both ends, no longer knowing the graph.
    static void detach(IBaseFilter* f) {
        // Stop comes first because Disconnect needs a stopped filter. This platform's own pins are
        // broken directly, others through Disconnect, and only then is the filter told it has left
        // the graph.
        f->Stop();
        Ptr<IEnumPins> e;
        if (SUCCEEDED(f->EnumPins(e.put()))) {
            Ptr<IPin> p;
            while (e->Next(1, p.put(), nullptr) == S_OK) {
                if (Pin* own = as_pin(p.get()))
                    own->break_connection();
                else
                    p->Disconnect();
            }
        }
        f->JoinFilterGraph(nullptr, nullptr);
    }

    static bool is_converter(IBaseFilter* f) {
        CLSID c;
        // A converter is recognised by class ID alone.
        return SUCCEEDED(f->GetClassID(&c)) && c == CLSID_AVIDec;
    }

    static bool renders(IBaseFilter* f) {
        BaseFilter* b = as_base_filter(f);
        // Only this platform's BaseFilter objects that report video rendering qualify; other
        // filters are never reused by render().
        return b && b->renders_video();
    }

    HRESULT connect_through(IPin* out, IPin* in, IBaseFilter* conv) {
        auto ins = pins_of(conv, PINDIR_INPUT);
        auto outs = pins_of(conv, PINDIR_OUTPUT);
        // Uses only the converter's first input and first output, and both must be free.
        if (ins.empty() || outs.empty() || pin_connected(ins[0].get()) || pin_connected(outs[0].get()))
            return VFW_E_CANNOT_CONNECT;
        HRESULT hr = out->Connect(ins[0].get(), nullptr);
        if (FAILED(hr)) return hr;
        hr = outs[0]->Connect(in, nullptr);
        // Undoes the first leg so a converter that could not feed in is left fully unconnected.
        if (FAILED(hr)) out->Disconnect();
        return hr;
    }

    // Connected outputs are skipped. A filter with no outputs succeeds at once, which ends the
    // recursion at a renderer.
    HRESULT render_outputs(IBaseFilter* f, int depth) {
        for (auto& p : pins_of(f, PINDIR_OUTPUT)) {
            if (pin_connected(p.get())) continue;
            HRESULT hr = render(p.get(), depth);
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }

    HRESULT render(IPin* out, int depth) {
        // Depths 0 to 4 are accepted, so a chain below the original pin holds at most five
        // filters.
        if (depth > 4) return VFW_E_CANNOT_RENDER;
        IBaseFilter* from = owner_of(out);
        for (Entry& e : snapshot()) {
            // The pin's own filter is skipped so a filter is not wired into itself.
            if (e.filter.get() == from || !renders(e.filter.get())) continue;
            for (auto& in : pins_of(e.filter.get(), PINDIR_INPUT)) {
                if (pin_connected(in.get()) || FAILED(out->Connect(in.get(), nullptr))) continue;
                if (SUCCEEDED(render_outputs(e.filter.get(), depth + 1))) return S_OK;
                // This undoes the link when nothing downstream could be completed; filters the
                // deeper calls added were already removed by their own failures.
                out->Disconnect();
            }
        }
        // A new Video Renderer is tried first. Then an AVI Decompressor is tried, whose output is
        // rendered in turn by the same search.
        for (const char16_t* name : {u"Video Renderer", u"AVI Decompressor"}) {
            Ptr<IBaseFilter> f;
            if (FAILED(create_legacy_filter(name, f.put()))) continue;
            if (FAILED(AddFilter(f.get(), name))) continue;
            auto ins = pins_of(f.get(), PINDIR_INPUT);
            if (!ins.empty() && SUCCEEDED(out->Connect(ins[0].get(), nullptr)) &&
                SUCCEEDED(render_outputs(f.get(), depth + 1)))
                return S_OK;
            RemoveFilter(f.get());
        }
        return VFW_E_CANNOT_RENDER;
    }

    HRESULT change(FILTER_STATE to) {
        // Serialises whole changes so that two callers' Run and Stop calls to filters never
        // interleave.
        std::lock_guard order(change_mutex_);
        {
            std::lock_guard lock(state_mutex_);
            // previous_ moves only when the target changes, so a second Pause keeps reporting the
            // state before the first one.
            if (target_ != to) previous_ = target_;
            target_ = to;
        }
        std::vector<Entry> list = snapshot();
        std::vector<Entry> sources, others;
        for (Entry& e : list)
            (is_source(e.filter.get()) ? sources : others).push_back(e);
        // Downstream first when starting, sources first when stopping.
        std::vector<Entry> ordered = to == State_Stopped ? sources : others;
        for (Entry& e : to == State_Stopped ? others : sources)
            ordered.push_back(e);
        HRESULT result = S_OK;
        for (Entry& e : ordered) {
            HRESULT hr = to == State_Running  ? e.filter->Run(0)
                         : to == State_Paused ? e.filter->Pause()
                                              : e.filter->Stop();
            // The first failure wins, and S_FALSE survives only when nothing failed.
            if (FAILED(hr) && SUCCEEDED(result)) result = hr;
            if (hr == S_FALSE && result == S_OK) result = S_FALSE;
        }
        // A failed Run or Pause stops every filter and records the graph as stopped; a failed Stop
        // is only returned.
        if (FAILED(result) && to != State_Stopped) {
            for (Entry& e : list)
                e.filter->Stop();
            std::lock_guard lock(state_mutex_);
            previous_ = State_Stopped;
            target_ = State_Stopped;
        }
        return result;
    }

    std::mutex mutex_; // filters_
    std::vector<Entry> filters_;
    std::mutex change_mutex_;
    // Guards target_ and previous_, which GetState reads without change_mutex_.
    std::mutex state_mutex_;
    FILTER_STATE target_ = State_Stopped;
    FILTER_STATE previous_ = State_Stopped;
};

} // namespace

std::shared_ptr<SharedWindow> window_of(IFilterGraph* graph) {
    // Graphs of any other class give null.
    auto* g = dynamic_cast<FilterGraph*>(graph);
    return g ? g->window : nullptr;
}

HRESULT create_filter_graph(REFIID iid, void** object) {
    return com::create_as<FilterGraph>(iid, object);
}

} // namespace tvx::dshow
