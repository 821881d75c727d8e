#pragma once
// Enumerators over a snapshot taken when they are made: pins, filters, monikers, media types.

#include "platform/com/object.h"
#include "platform/dshow/media_type.h"

#include <mutex>
#include <vector>

namespace tvx::dshow {

// Hands out one stored entry as the enumerator's caller receives it; false when it cannot be made.
template <class Item> bool hand_out(const com::Ptr<Item>& stored, Item*& out) {
    out = com::Ptr<Item>(stored).detach();
    return true;
}
// Media types go out as task-memory copies.
inline bool hand_out(const MediaType& stored, AM_MEDIA_TYPE*& out) {
    out = CreateMediaType(&stored.get());
    return out != nullptr;
}

template <class IEnum, class Stored, class Out> class SnapshotEnumerator : public com::Object<IEnum> {
public:
    explicit SnapshotEnumerator(std::vector<Stored> items, std::size_t position = 0)
        : items_(std::move(items)), position_(position) {}

    HRESULT Next(ULONG count, Out** out, ULONG* fetched) override {
        if (!out) return E_POINTER;
        std::lock_guard lock(mutex_);
        ULONG n = 0;
        while (n < count && position_ < items_.size()) {
            if (!hand_out(items_[position_], out[n])) break;
            ++n;
            ++position_;
        }
        if (fetched) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override {
        std::lock_guard lock(mutex_);
        position_ += count;
        if (position_ > items_.size()) {
            position_ = items_.size();
            return S_FALSE;
        }
        return S_OK;
    }
    HRESULT Reset() override {
        std::lock_guard lock(mutex_);
        position_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnum** copy) override {
        if (!copy) return E_POINTER;
        std::lock_guard lock(mutex_);
        *copy = com::make<SnapshotEnumerator>(items_, position_);
        return S_OK;
    }

private:
    std::mutex mutex_;
    std::vector<Stored> items_;
    std::size_t position_;
};

// Pins, filters and monikers, each handed out with a reference.
template <class IEnum, class Item> using Enumerator = SnapshotEnumerator<IEnum, com::Ptr<Item>, Item>;
// Media types handed out as task-memory copies.
template <class IEnum> using TypeEnumerator = SnapshotEnumerator<IEnum, MediaType, AM_MEDIA_TYPE>;

} // namespace tvx::dshow
