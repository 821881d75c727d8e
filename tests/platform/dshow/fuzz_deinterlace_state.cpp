// Arbitrary bytes as a saved deinterlace state ("deinterlace.bin" is read back from disk): the
// filter must refuse what it did not write, without reading past the stream.
#include "platform/dshow/dshow.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IBaseFilter* filter = nullptr;
    if (FAILED(CoCreateInstance(CLSID_DeinterlaceFilter, nullptr, CLSCTX_ALL, IID_IBaseFilter,
                                reinterpret_cast<void**>(&filter))))
        return 0;
    IPersistStream* persist = nullptr;
    filter->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist));
    IStream* stream = nullptr;
    CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    stream->Write(data, static_cast<ULONG>(size), nullptr);
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    if (SUCCEEDED(persist->Load(stream))) {
        // Whatever it took, it saves a state it takes back.
        IStream* again = nullptr;
        CreateStreamOnHGlobal(nullptr, TRUE, &again);
        persist->Save(again, TRUE);
        again->Seek(zero, STREAM_SEEK_SET, nullptr);
        if (FAILED(persist->Load(again))) __builtin_trap();
        again->Release();
    }
    stream->Release();
    persist->Release();
    filter->Release();
    return 0;
}
