#include "platform/dshow/base_filter.h"
#include "platform/dshow/registry.h"

namespace tvx::dshow {

namespace {

// Takes every sample and drops it.
class NullRenderer : public BaseFilter {
public:
    NullRenderer() : BaseFilter(CLSID_NullRenderer) { add_pin(PINDIR_INPUT, u"In", GUID_NULL, {}); }
};

} // namespace

HRESULT create_null_renderer(IBaseFilter** filter) {
    if (!filter) return E_POINTER;
    *filter = com::make<NullRenderer>();
    return S_OK;
}

} // namespace tvx::dshow
