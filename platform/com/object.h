#pragma once
// The reference-counting core of our COM objects. `Object<I...>` answers the listed interfaces
// (and every interface they derive from) on one atomic count that starts at 1 for the creator.
// `Implements<Base, I...>` adds interfaces to a class that already is an object.

#include "platform/com/unknown.h"

#include <atomic>
#include <type_traits>
#include <utility>

namespace tvx::com {

// p as the interface named by iid when I is that interface or derives from it, else null.
template <class I> void* cast_if(I* p, REFIID iid) {
    if (iid == I::iid) return p;
    if constexpr (std::is_same_v<I, IUnknown>)
        return nullptr;
    else
        return cast_if<typename I::base_interface>(p, iid);
}

template <class... Interfaces> class Object : public Interfaces... {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = query(iid);
        if (!*object) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() override {
        ULONG n = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (n == 0) delete this;
        return n;
    }

protected:
    Object() = default;
    virtual ~Object() = default;

    // The interface pointer for iid without a new reference, or null. Subclasses that answer
    // more interfaces extend it and fall back to this one.
    virtual void* query(REFIID iid) {
        void* p = nullptr;
        ((p = p ? p : cast_if(static_cast<Interfaces*>(this), iid)), ...);
        return p;
    }

private:
    std::atomic<ULONG> refs_{1};
};

template <class Base, class... Extra> class Implements : public Base, public Extra... {
public:
    using Base::Base;
    HRESULT QueryInterface(REFIID iid, void** object) override { return Base::QueryInterface(iid, object); }
    ULONG AddRef() override { return Base::AddRef(); }
    ULONG Release() override { return Base::Release(); }

protected:
    void* query(REFIID iid) override {
        void* p = Base::query(iid);
        ((p = p ? p : cast_if(static_cast<Extra*>(this), iid)), ...);
        return p;
    }
};

// A new object with its creator's reference.
template <class T, class... Args> T* make(Args&&... args) {
    return new T(std::forward<Args>(args)...);
}

// Factory helper: a new T, asked for iid, its creator's reference dropped.
template <class T, class... Args> HRESULT create_as(REFIID iid, void** object, Args&&... args) {
    T* p = make<T>(std::forward<Args>(args)...);
    HRESULT hr = p->QueryInterface(iid, object);
    p->Release();
    return hr;
}

// Owning interface pointer for the layer's own code.
template <class T> class Ptr {
public:
    Ptr() = default;
    Ptr(std::nullptr_t) {}
    // Takes over a reference the caller holds.
    static Ptr adopt(T* p) {
        Ptr r;
        r.p_ = p;
        return r;
    }
    // Adds a reference of its own.
    static Ptr share(T* p) {
        if (p) p->AddRef();
        return adopt(p);
    }
    Ptr(const Ptr& o) : p_(o.p_) {
        if (p_) p_->AddRef();
    }
    Ptr(Ptr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    Ptr& operator=(Ptr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~Ptr() {
        if (p_) p_->Release();
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // Hands the reference to the caller.
    T* detach() { return std::exchange(p_, nullptr); }
    // Slot for an out-parameter; releases what was held.
    T** put() {
        *this = nullptr;
        return &p_;
    }
    // Another interface of the same object, or empty.
    template <class U> Ptr<U> as() const {
        Ptr<U> r;
        if (p_) p_->QueryInterface(U::iid, reinterpret_cast<void**>(r.put()));
        return r;
    }

private:
    T* p_ = nullptr;
};

} // namespace tvx::com
