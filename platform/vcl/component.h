#pragma once
// TObject and TComponent: the ownership tree every VCL object lives in.
// An owner destroys the components it owns, newest first, when it is destroyed; a component
// can ask another to tell it when that one goes (FreeNotification), so it can drop a pointer.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

class TObject {
public:
    virtual ~TObject() = default;
    // Runs just before the destructors, while the whole object still stands.
    virtual void BeforeDestruction() {}
    // BeforeDestruction, then delete; null is allowed.
    static void Free(TObject* object) {
        if (!object) return;
        object->BeforeDestruction();
        delete object;
    }
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

enum TComponentStateFlag : unsigned {
    csLoading = 1u << 0,
    csReading = 1u << 1,
    csWriting = 1u << 2,
    csDestroying = 1u << 3,
    csDesigning = 1u << 4,
};

enum TOperation { opInsert, opRemove };

class TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }
    long Tag() const { return tag_; }
    void SetTag(long tag) { tag_ = tag; }

    // Set of TComponentStateFlag bits.
    unsigned ComponentState() const { return state_; }
    bool Loading() const { return (state_ & csLoading) != 0; }
    // Marks the start of loading from a form stream; EndLoading clears it and calls Loaded.
    void BeginLoading();
    void EndLoading();
    void SetWriting(bool on);

    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const { return components_.at(static_cast<std::size_t>(index)); }
    TComponent* FindComponent(const std::string& name) const;
    // Destroys the owned components, newest first (each BeforeDestruction, then its destructor).
    void DestroyComponents();

    // AComponent's Notification(this, opRemove) runs when this component is destroyed.
    void FreeNotification(TComponent* AComponent);
    void RemoveFreeNotification(TComponent* AComponent);

protected:
    // Called once loading from a form stream has finished.
    virtual void Loaded() {}
    virtual void Notification(TComponent* AComponent, TOperation Operation);

private:
    void insert(TComponent* c);
    void remove(TComponent* c);

    TComponent* owner_ = nullptr;
    std::string name_;
    long tag_ = 0;
    unsigned state_ = 0;
    std::vector<TComponent*> components_;
    std::vector<TComponent*> notify_;
};

// The component palette: class names by page, in the order registered.
void RegisterComponents(const std::string& page, std::initializer_list<const char*> class_names);
const std::vector<std::pair<std::string, std::string>>& RegisteredComponents();
