#pragma once
// Enumerators over a snapshot taken when they are made: pins, filters, monikers, media types.

#include "platform/com/object.h"
#include "platform/dshow/media_type.h"

#include <mutex>
#include <vector>

namespace tvx::dshow {

template <class IEnum, class Item> class Enumerator : public com::Object<IEnum> {
public:
    explicit Enumerator(std::vector<com::Ptr<Item>> items, std::size_t position = 0)
        : items_(std::move(items)), position_(position) {}

    HRESULT Next(ULONG count, Item** out, ULONG* fetched) override {
        if (!out) return E_POINTER;
        std::lock_guard lock(mutex_);
        ULONG n = 0;
        while (n < count && position_ < items_.size())
            out[n++] = com::Ptr<Item>(items_[position_++]).detach();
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
        *copy = com::make<Enumerator>(items_, position_);
        return S_OK;
    }

private:
    std::mutex mutex_;
    std::vector<com::Ptr<Item>> items_;
    std::size_t position_;
};

// Media types handed out as task-memory copies.
template <class IEnum> class TypeEnumerator : public com::Object<IEnum> {
public:
    explicit TypeEnumerator(std::vector<MediaType> types, std::size_t position = 0)
        : types_(std::move(types)), position_(position) {}

    HRESULT Next(ULONG count, AM_MEDIA_TYPE** out, ULONG* fetched) override {
        if (!out) return E_POINTER;
        std::lock_guard lock(mutex_);
        ULONG n = 0;
        while (n < count && position_ < types_.size()) {
            AM_MEDIA_TYPE* t = CreateMediaType(&types_[position_].get());
            if (!t) break;
            out[n++] = t;
            ++position_;
        }
        if (fetched) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override {
        std::lock_guard lock(mutex_);
        position_ += count;
        if (position_ > types_.size()) {
            position_ = types_.size();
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
        *copy = com::make<TypeEnumerator>(types_, position_);
        return S_OK;
    }

private:
    std::mutex mutex_;
    std::vector<MediaType> types_;
    std::size_t position_;
};

} // namespace tvx::dshow
