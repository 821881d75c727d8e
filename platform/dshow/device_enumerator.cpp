/*
 * Serves the system device enumerator. Each CreateClassEnumerator call lists the category afresh
 * through list_category, wraps every entry in a moniker and returns the monikers in a snapshot
 * enumerator. A moniker keeps its own copy of the entry. It binds to the filter through the
 * entry's create function, and to storage through a read-only property bag built from the same
 * entry.
 */
#include "platform/dshow/device_enumerator.h"
#include "platform/com/com.h"
#include "platform/dshow/enumerators.h"
#include "platform/dshow/filter_graph.h"
#include "platform/dshow/registry.h"

#include <string>

namespace tvx::dshow {

namespace {

// Writes the GUID in braced, uppercase form (38 characters plus the terminator), widens the ASCII
// text to UTF-16 and returns a BSTR that the caller frees.
BSTR guid_text(const GUID& g) {
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2,
                  g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                  g.Data4[7]);
    std::u16string w(text, text + std::char_traits<char>::length(text));
    return SysAllocString(w.c_str());
}

class PropertyBag : public com::Object<IPropertyBag> {
public:
    explicit PropertyBag(DeviceEntry entry) : entry_(std::move(entry)) {}

    HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog*) override {
        if (!name || !value) return E_POINTER;
        // The old value is released first, so even an unknown name leaves the variant cleared.
        VariantClear(value);
        std::u16string key(name);
        BSTR text = nullptr;
        // An empty device path is answered as an unknown name, so only entries that have a path
        // answer DevicePath.
        if (key == u"FriendlyName")
            text = SysAllocString(entry_.friendly_name.c_str());
        else if (key == u"DevicePath" && !entry_.device_path.empty())
            text = SysAllocString(entry_.device_path.c_str());
        else if (key == u"CLSID")
            text = guid_text(entry_.clsid);
        else
            return E_INVALIDARG;
        // A failed allocation for any of the three strings ends up here.
        if (!text) return E_OUTOFMEMORY;
        value->vt = VT_BSTR;
        value->bstrVal = text;
        return S_OK;
    }
    HRESULT Write(LPCOLESTR, VARIANT*) override { return E_ACCESSDENIED; }

private:
    DeviceEntry entry_;
};

class Moniker : public com::Object<IMoniker> {
public:
    explicit Moniker(DeviceEntry entry) : entry_(std::move(entry)) {}

    HRESULT BindToObject(IBindCtx*, IMoniker*, REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        IBaseFilter* f = nullptr;
        // An entry with no create function reports missing hardware, as does one whose create
        // succeeds but yields no filter.
        HRESULT hr = entry_.create ? entry_.create(&f) : VFW_E_NO_CAPTURE_HARDWARE;
        if (FAILED(hr)) return hr;
        if (!f) return VFW_E_NO_CAPTURE_HARDWARE;
        hr = f->QueryInterface(iid, object);
        // The creation reference is dropped after QueryInterface, so the caller holds only the
        // reference it asked for; when QueryInterface fails, the filter is released here.
        f->Release();
        return hr;
    }
    HRESULT BindToStorage(IBindCtx*, IMoniker*, REFIID iid, void** object) override {
        // Each call builds a new property bag from a copy of the entry.
        return com::create_as<PropertyBag>(iid, object, entry_);
    }

private:
    DeviceEntry entry_;
};

class SystemDeviceEnum : public com::Object<ICreateDevEnum> {
public:
    HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** out, DWORD) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        std::vector<com::Ptr<IMoniker>> list;
        for (DeviceEntry& e : list_category(category))
            list.push_back(com::Ptr<IMoniker>::adopt(com::make<Moniker>(std::move(e))));
        // An empty category returns S_FALSE and leaves *out null rather than handing out an empty
        // enumerator.
        if (list.empty()) return S_FALSE;
        *out = com::make<Enumerator<IEnumMoniker, IMoniker>>(std::move(list));
        return S_OK;
    }
};

} // namespace

HRESULT create_system_device_enum(REFIID iid, void** object) {
    return com::create_as<SystemDeviceEnum>(iid, object);
}

} // namespace tvx::dshow
