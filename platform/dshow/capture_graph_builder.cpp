/*
 * Implements ICaptureGraphBuilder2 over a graph given by SetFiltergraph, which RenderStream and
 * companion insertion need. Small helpers enumerate pins, read a pin's direction, category and
 * major type, and find the filter on a pin's far end. FindInterface, FindPin and RenderStream
 * combine those helpers. An upstream lookup may first insert a capture device's companion filters
 * and wire them to its free inputs, so the interface can then be found across the new connection.
 * The builder holds only the graph reference.
 */
#include "platform/com/com.h"
#include "platform/dshow/base_filter.h"
#include "platform/dshow/filter_graph.h"

#include <set>
#include <vector>

namespace tvx::dshow {

namespace {

using com::Ptr;

// Every pin of the filter in enumeration order; an empty list when the filter is null or cannot
// enumerate.
std::vector<Ptr<IPin>> pins_of(IBaseFilter* f) {
    std::vector<Ptr<IPin>> out;
    Ptr<IEnumPins> e;
    if (!f || FAILED(f->EnumPins(e.put()))) return out;
    Ptr<IPin> p;
    while (e->Next(1, p.put(), nullptr) == S_OK)
        out.push_back(p);
    return out;
}

PIN_DIRECTION direction(IPin* p) {
    // A pin whose QueryDirection fails counts as an input.
    PIN_DIRECTION d = PINDIR_INPUT;
    p->QueryDirection(&d);
    return d;
}

Ptr<IBaseFilter> peer_filter(IPin* p) {
    Ptr<IPin> peer;
    if (FAILED(p->ConnectedTo(peer.put()))) return nullptr;
    PIN_INFO info;
    if (FAILED(peer->QueryPinInfo(&info))) return nullptr;
    // QueryPinInfo returns the owning filter with a reference already added, so it is adopted
    // rather than shared.
    return Ptr<IBaseFilter>::adopt(info.pFilter);
}

bool pin_category(IPin* p, GUID* category) {
    // The category is read through the pin's IKsPropertySet; a pin without that interface has no
    // category and matches no category filter.
    auto ks = Ptr<IPin>::share(p).as<IKsPropertySet>();
    DWORD got = 0;
    return ks && SUCCEEDED(ks->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, category,
                                   sizeof(GUID), &got));
}

bool pin_has_major(IPin* p, const GUID& major) {
    AM_MEDIA_TYPE mt;
    // A connected pin is judged by its actual connection type, freed right after. An unconnected
    // pin matches when any of its enumerated types has the major type.
    if (SUCCEEDED(p->ConnectionMediaType(&mt))) {
        bool same = mt.majortype == major;
        FreeMediaType(mt);
        return same;
    }
    Ptr<IEnumMediaTypes> e;
    if (FAILED(p->EnumMediaTypes(e.put()))) return false;
    AM_MEDIA_TYPE* t = nullptr;
    bool found = false;
    while (!found && e->Next(1, &t, nullptr) == S_OK) {
        found = t->majortype == major;
        DeleteMediaType(t);
    }
    return found;
}

HRESULT ask(IUnknown* u, REFIID iid, void** object) {
    return u->QueryInterface(iid, object);
}

class CaptureGraphBuilder : public com::Object<ICaptureGraphBuilder2> {
public:
    HRESULT SetFiltergraph(IGraphBuilder* graph) override {
        if (!graph) return E_POINTER;
        graph_ = Ptr<IGraphBuilder>::share(graph);
        return S_OK;
    }
    HRESULT GetFiltergraph(IGraphBuilder** graph) override {
        if (!graph) return E_POINTER;
        *graph = Ptr<IGraphBuilder>(graph_).detach();
        return *graph ? S_OK : E_UNEXPECTED;
    }

    HRESULT FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, REFIID iid,
                          void** object) override {
        if (!filter || !object) return E_POINTER;
        *object = nullptr;
        // The upstream search runs once as is; only when it fails are companions added and the
        // search repeated across them.
        if (category && *category == LOOK_UPSTREAM_ONLY) {
            if (SUCCEEDED(search(filter, PINDIR_INPUT, iid, object))) return S_OK;
            if (add_companions(filter) && SUCCEEDED(search(filter, PINDIR_INPUT, iid, object))) return S_OK;
            return E_NOINTERFACE;
        }
        if (category && *category == LOOK_DOWNSTREAM_ONLY) return search(filter, PINDIR_OUTPUT, iid, object);
        // With a pin category, each output pin of that category (and major type, when given) is
        // asked first, then the filter itself.
        if (category) {
            for (auto& p : pins_of(filter)) {
                GUID c;
                if (direction(p.get()) != PINDIR_OUTPUT || !pin_category(p.get(), &c) || c != *category)
                    continue;
                if (type && !pin_has_major(p.get(), *type)) continue;
                if (SUCCEEDED(ask(p.get(), iid, object))) return S_OK;
            }
            return SUCCEEDED(ask(filter, iid, object)) ? S_OK : E_NOINTERFACE;
        }
        // With no category, the order is the filter, each of its pins, everything downstream, then
        // everything upstream.
        if (SUCCEEDED(ask(filter, iid, object))) return S_OK;
        for (auto& p : pins_of(filter))
            if (SUCCEEDED(ask(p.get(), iid, object))) return S_OK;
        if (SUCCEEDED(search(filter, PINDIR_OUTPUT, iid, object))) return S_OK;
        return search(filter, PINDIR_INPUT, iid, object);
    }

    HRESULT FindPin(IUnknown* source, PIN_DIRECTION dir, const GUID* category, const GUID* type,
                    BOOL unconnected, int index, IPin** pin) override {
        if (!source || !pin) return E_POINTER;
        *pin = nullptr;
        auto filter = Ptr<IUnknown>::share(source).as<IBaseFilter>();
        // A pin passed as source is returned as is, without checking direction, category or
        // connection.
        if (!filter) {
            auto p = Ptr<IUnknown>::share(source).as<IPin>();
            if (!p) return E_NOINTERFACE;
            *pin = p.detach();
            return S_OK;
        }
        for (auto& p : pins_of(filter.get())) {
            if (direction(p.get()) != dir) continue;
            GUID c;
            if (category && (!pin_category(p.get(), &c) || c != *category)) continue;
            if (type && !pin_has_major(p.get(), *type)) continue;
            Ptr<IPin> peer;
            if (unconnected && SUCCEEDED(p->ConnectedTo(peer.put()))) continue;
            // index counts only pins that pass every test: index 1 returns the second such pin.
            if (index-- == 0) {
                *pin = p.detach();
                return S_OK;
            }
        }
        return E_FAIL;
    }

    HRESULT RenderStream(const GUID* category, const GUID* type, IUnknown* source, IBaseFilter* compressor,
                         IBaseFilter* renderer) override {
        if (!source) return E_POINTER;
        if (!graph_) return E_UNEXPECTED;
        Ptr<IPin> out;
        // Only an unconnected output is used, so after this call connects it, a later call picks
        // another free pin of the category.
        HRESULT hr = FindPin(source, PINDIR_OUTPUT, category, type, TRUE, 0, out.put());
        if (FAILED(hr)) return hr;
        if (compressor) {
            Ptr<IPin> in, next;
            if (FAILED(FindPin(compressor, PINDIR_INPUT, nullptr, nullptr, TRUE, 0, in.put())) ||
                FAILED(FindPin(compressor, PINDIR_OUTPUT, nullptr, nullptr, TRUE, 0, next.put())))
                return VFW_E_CANNOT_CONNECT;
            hr = graph_->Connect(out.get(), in.get());
            if (FAILED(hr)) return hr;
            // The compressor's output becomes the pin handed to the renderer or to Render.
            out = next;
        }
        // With no renderer, the graph's Render chooses and adds the downstream filters itself.
        if (!renderer) return graph_->Render(out.get());
        Ptr<IPin> in;
        if (FAILED(FindPin(renderer, PINDIR_INPUT, nullptr, nullptr, TRUE, 0, in.put())))
            return VFW_E_CANNOT_CONNECT;
        return graph_->Connect(out.get(), in.get());
    }

private:
    // Breadth-first through the connections on one side, the start filter excluded.
    HRESULT search(IBaseFilter* start, PIN_DIRECTION side, REFIID iid, void** object) {
        // start is marked seen from the outset, so it is never asked, and a connection loop back
        // to it or to any visited filter stops there.
        std::set<IBaseFilter*> seen{start};
        std::vector<Ptr<IBaseFilter>> level{Ptr<IBaseFilter>::share(start)};
        while (!level.empty()) {
            std::vector<Ptr<IBaseFilter>> next;
            for (auto& f : level)
                for (auto& p : pins_of(f.get())) {
                    if (direction(p.get()) != side) continue;
                    Ptr<IBaseFilter> other = peer_filter(p.get());
                    if (!other || !seen.insert(other.get()).second) continue;
                    // Filters are asked level by level, so the nearest match wins; a filter
                    // without the interface is still expanded to the next level.
                    if (SUCCEEDED(ask(other.get(), iid, object))) return S_OK;
                    next.push_back(other);
                }
            level.swap(next);
        }
        return E_NOINTERFACE;
    }

    // Puts the filters a capture device needs in front of it into the graph and connects them
    // to its free inputs; whether any was added.
    bool add_companions(IBaseFilter* filter) {
        // Only filters built on BaseFilter can list companions; any other filter gets none.
        BaseFilter* device = as_base_filter(filter);
        if (!device || !graph_) return false;
        bool added = false;
        for (BaseFilter::Companion& c : device->upstream_companions()) {
            // A companion the graph refuses is skipped without touching the device's pins.
            if (FAILED(graph_->AddFilter(c.filter.get(), c.name.c_str()))) continue;
            bool connected = false;
            for (auto& out : pins_of(c.filter.get())) {
                if (direction(out.get()) != PINDIR_OUTPUT) continue;
                for (auto& in : pins_of(filter)) {
                    Ptr<IPin> peer;
                    // Only the device's input pins that are still free are tried, with no media
                    // type proposed.
                    if (direction(in.get()) != PINDIR_INPUT || SUCCEEDED(in->ConnectedTo(peer.put())))
                        continue;
                    if (SUCCEEDED(graph_->ConnectDirect(out.get(), in.get(), nullptr))) {
                        connected = true;
                        break;
                    }
                }
            }
            // A companion left with no connection is taken back out of the graph, so only
            // connected companions remain and count as added.
            if (connected)
                added = true;
            else
                graph_->RemoveFilter(c.filter.get());
        }
        return added;
    }

    Ptr<IGraphBuilder> graph_;
};

} // namespace

HRESULT create_capture_graph_builder(REFIID iid, void** object) {
    return com::create_as<CaptureGraphBuilder>(iid, object);
}

} // namespace tvx::dshow
