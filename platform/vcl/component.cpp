/*
 * Keeps the owner tree and the free-notification links. Each component is listed in its owner's
 * components_, and both sides of a notification link hold each other in notify_. Destruction sets
 * csDestroying, tells and unlinks each linked component, frees the owned components newest first,
 * then tells the owner and leaves its list. The palette is one process-wide list of (page, class
 * name) pairs.
 */
#include "platform/vcl/component.h"

#include <algorithm>

TComponent::TComponent(TComponent* AOwner) : owner_(AOwner) {
    // Appending puts the newest component last, which is what lets DestroyComponents free the
    // newest first.
    if (owner_) owner_->insert(this);
}

TComponent::~TComponent() {
    state_ |= csDestroying;
    // Iterates over a copy because each Notification and RemoveFreeNotification erases entries
    // from notify_ during the loop.
    for (TComponent* c : std::vector<TComponent*>(notify_)) {
        c->Notification(this, opRemove);
        c->RemoveFreeNotification(this);
    }
    DestroyComponents();
    if (owner_) {
        owner_->Notification(this, opRemove);
        owner_->remove(this);
    }
}

void TComponent::DestroyComponents() {
    // The loop ends because each freed child's destructor calls remove on this owner.
    while (!components_.empty()) {
        TComponent* c = components_.back();
        TObject::Free(c); // its destructor removes it from this list
    }
}

void TComponent::BeginLoading() {
    state_ |= csLoading | csReading;
}

void TComponent::EndLoading() {
    state_ &= ~(csLoading | csReading);
    Loaded();
}

void TComponent::SetWriting(bool on) {
    state_ = on ? (state_ | csWriting) : (state_ & ~csWriting);
}

TComponent* TComponent::FindComponent(const std::string& name) const {
    for (TComponent* c : components_)
        if (c->name_ == name) return c;
    return nullptr;
}

void TComponent::FreeNotification(TComponent* AComponent) {
    if (!AComponent || AComponent == this) return;
    // Null, self and repeat links are ignored. The nested call stops at once because this is
    // already in notify_, leaving exactly one entry on each side.
    if (std::find(notify_.begin(), notify_.end(), AComponent) == notify_.end()) {
        notify_.push_back(AComponent);
        AComponent->FreeNotification(this);
    }
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
    auto it = std::find(notify_.begin(), notify_.end(), AComponent);
    if (it == notify_.end()) return;
    notify_.erase(it);
    // The mirror call finds nothing left on the second round, so the recursion stops.
    AComponent->RemoveFreeNotification(this);
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
    if (Operation == opRemove) RemoveFreeNotification(AComponent);
}

void TComponent::insert(TComponent* c) {
    components_.push_back(c);
}

void TComponent::remove(TComponent* c) {
    auto it = std::find(components_.begin(), components_.end(), c);
    if (it != components_.end()) components_.erase(it);
}

namespace {

std::vector<std::pair<std::string, std::string>>& palette() {
    // A function-local static is built on first use, so it exists even for registrations made
    // during static initialisation. Repeated names are kept.
    static std::vector<std::pair<std::string, std::string>> p;
    return p;
}

} // namespace

void RegisterComponents(const std::string& page, std::initializer_list<const char*> class_names) {
    for (const char* name : class_names)
        palette().emplace_back(page, name);
}

const std::vector<std::pair<std::string, std::string>>& RegisteredComponents() {
    return palette();
}
