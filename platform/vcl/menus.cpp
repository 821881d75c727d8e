/*
 * Backs each menu item with a Qt action: every setter stores its field and pushes all fields to
 * the action. Child items hang in a submenu made on the first Add. Choosing the action calls
 * Click. Shortcuts become key sequences through the key map and are added to the owning form's
 * widget.
 */
#include "platform/vcl/menus.h"

#include "platform/vcl/forms.h"
#include "platform/vcl/key_map.h"
#include "platform/vcl/widget_bridge.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>

namespace {

QKeySequence key_sequence(TShortCut s) {
    // A shortcut is its key wherever on the keyboard it lies.
    const int key = vcl::qt_key(WORD(s & 0x0FFF)).key;
    // A code the map lacks gives an empty sequence, which clears the action's shortcut.
    if (!key) return QKeySequence();
    int mods = 0;
    if (s & scShift) mods |= Qt::SHIFT;
    if (s & scCtrl) mods |= Qt::CTRL;
    if (s & scAlt) mods |= Qt::ALT;
    return QKeySequence(key | mods);
}

// Walks the Owner chain to the first form; null when no owner is a form.
TCustomForm* owner_form(const TComponent* c) {
    for (; c; c = c->Owner())
        if (auto* f = dynamic_cast<const TCustomForm*>(c)) return const_cast<TCustomForm*>(f);
    return nullptr;
}

} // namespace

// Modifier bits are ORed above the key: ShortCut(0x53, ssCtrl) is 0x4053.
TShortCut ShortCut(WORD Key, TShiftState Shift) {
    TShortCut s = Key;
    if (Shift & ssShift) s |= scShift;
    if (Shift & ssCtrl) s |= scCtrl;
    if (Shift & ssAlt) s |= scAlt;
    return s;
}

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {
    vcl::ensure_windows();
    action_ = new QAction();
    // The lambda holds this, so the destructor deletes action_ along with the item.
    QObject::connect(action_, &QAction::triggered, [this] { vcl::guarded([this] { Click(); }); });
}

TMenuItem::~TMenuItem() {
    // Children are only detached, not deleted; each Remove erases the last entry, so the loop
    // ends.
    while (!items_.empty()) {
        TMenuItem* child = items_.back();
        Remove(child);
    }
    // Leaves the parent's list so it keeps no pointer to a deleted item.
    if (parent_) parent_->Remove(this);
    delete menu_;
    delete action_;
}

void TMenuItem::SetCaption(const std::string& s) {
    caption_ = s;
    update_action();
}

void TMenuItem::SetEnabled(bool v) {
    enabled_ = v;
    update_action();
}

void TMenuItem::SetChecked(bool v) {
    checked_ = v;
    update_action();
}

void TMenuItem::SetVisible(bool v) {
    visible_ = v;
    update_action();
}

void TMenuItem::SetDefault(bool v) {
    default_ = v;
    update_action();
}

void TMenuItem::SetShortCut(TShortCut s) {
    shortcut_ = s;
    update_action();
    // On the form's widget the shortcut fires while the form is active, with no menu open.
    if (TCustomForm* f = owner_form(this)) f->widget()->addAction(action_);
}

void TMenuItem::Add(TMenuItem* item) {
    // A moved item leaves its old parent first, so it sits in only one list.
    if (item->parent_) item->parent_->Remove(item);
    items_.push_back(item);
    item->parent_ = this;
    submenu()->addAction(item->action_);
    // Makes this item's entry open the submenu; later calls set the same menu again.
    action_->setMenu(submenu());
}

void TMenuItem::Remove(TMenuItem* item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return;
    items_.erase(it);
    item->parent_ = nullptr;
    // Without menu_ no action was ever added, so there is nothing to take off.
    if (menu_) menu_->removeAction(item->action_);
}

void TMenuItem::Click() {
    if (OnClick) OnClick(this);
}

QMenu* TMenuItem::submenu() {
    if (!menu_) menu_ = new QMenu();
    return menu_;
}

// Every field is pushed each time, so the order in which the setters are called does not matter.
void TMenuItem::update_action() {
    // A separator is drawn as a line; a text on it would be drawn beside the line.
    const bool separator = caption_ == "-";
    action_->setSeparator(separator);
    action_->setText(separator ? QString() : vcl::qt_text(caption_));
    action_->setEnabled(enabled_);
    // Only a checked item is checkable, so an unchecked item shows no check mark.
    action_->setCheckable(checked_);
    action_->setChecked(checked_);
    action_->setVisible(visible_);
    QFont f = action_->font();
    f.setBold(default_);
    action_->setFont(f);
    action_->setShortcut(key_sequence(shortcut_));
}

// The root item has no owner; the menu deletes it.
TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner), items_(new TMenuItem(nullptr)) {}

TMenu::~TMenu() {
    delete items_;
}

// OnPopup runs before the submenu is shown, so its handler can change the items first.
void TPopupMenu::Popup(int X, int Y) {
    if (OnPopup) OnPopup(this);
    Items()->submenu()->popup(QPoint(X, Y));
}

// Only top-level actions are added; each carries its own submenu.
QMenuBar* TMainMenu::make_menu_bar(QWidget* parent) {
    auto* bar = new QMenuBar(parent);
    for (int i = 0; i < Items()->Count(); ++i)
        bar->addAction(Items()->Items(i)->action());
    return bar;
}
