#pragma once
// Menu items, popup menus and the main menu of a form.
// An item whose caption is "-" is a separator. A popup menu fires OnPopup before it opens; a control
// with a PopupMenu opens it on a right click. An item's shortcut works while its form is active.

#include "platform/vcl/controls.h"

#include <string>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;

using TShortCut = WORD;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
TShortCut ShortCut(WORD Key, TShiftState Shift);

class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* AOwner);
    ~TMenuItem() override;

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& s);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v);
    bool Checked() const { return checked_; }
    void SetChecked(bool v);
    bool Visible() const { return visible_; }
    void SetVisible(bool v);
    // Drawn in bold, as the item a double click would choose.
    bool Default() const { return default_; }
    void SetDefault(bool v);
    TShortCut ShortCut() const { return shortcut_; }
    void SetShortCut(TShortCut s);

    int Count() const { return static_cast<int>(items_.size()); }
    TMenuItem* Items(int index) const { return items_.at(static_cast<std::size_t>(index)); }
    TMenuItem* Parent() const { return parent_; }
    void Add(TMenuItem* item);
    void Remove(TMenuItem* item);

    // What choosing the item does: OnClick.
    virtual void Click();
    TNotifyEvent OnClick;

    // For the layer: the item's Qt action, and its submenu when it has items.
    QAction* action() const { return action_; }
    QMenu* submenu();

private:
    void update_action();

    std::string caption_;
    bool enabled_ = true;
    bool checked_ = false;
    bool visible_ = true;
    bool default_ = false;
    TShortCut shortcut_ = 0;
    std::vector<TMenuItem*> items_;
    TMenuItem* parent_ = nullptr;
    QAction* action_ = nullptr;
    QMenu* menu_ = nullptr;
};

class TMenu : public TComponent {
public:
    explicit TMenu(TComponent* AOwner);
    ~TMenu() override;
    // The root item; its items are the menu's.
    TMenuItem* Items() const { return items_; }

private:
    TMenuItem* items_;
};

class TPopupMenu : public TMenu {
public:
    explicit TPopupMenu(TComponent* AOwner) : TMenu(AOwner) {}
    // Fires OnPopup, then opens the menu at the screen point (X, Y); returns at once.
    virtual void Popup(int X, int Y);
    TNotifyEvent OnPopup;
    // The control whose right click opened the menu, or null.
    TComponent* PopupComponent() const { return popup_component_; }
    void SetPopupComponent(TComponent* c) { popup_component_ = c; }

private:
    TComponent* popup_component_ = nullptr;
};

class TMainMenu : public TMenu {
public:
    explicit TMainMenu(TComponent* AOwner) : TMenu(AOwner) {}
    // For the layer: a menu bar of the top-level items, in parent.
    QMenuBar* make_menu_bar(QWidget* parent);
};

namespace Menus {
using ::TMainMenu;
using ::TMenuItem;
using ::TPopupMenu;
} // namespace Menus
