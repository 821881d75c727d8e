/*
 * Wraps a Qt slider as the track bar and a Qt tab widget as the page control, and gives each tab
 * sheet a window that reports when it is shown or hidden. The track bar keeps its own range and
 * position and copies them to the slider in sync; updating_ stops the slider's echo of that copy
 * from counting as a user move. The page control keeps pages_ in the same order as the Qt tabs, so
 * a page's place in pages_ is its tab index. Sheets add and remove themselves through insert_page
 * and remove_page, and updating_ keeps tab changes made by the program from firing OnChange.
 */
#include "platform/vcl/comctrls.h"

#include "platform/vcl/forms.h"
#include "platform/vcl/widget_bridge.h"

#include <QShowEvent>
#include <QSlider>
#include <QTabWidget>
#include <algorithm>

namespace {

// The window of a tab sheet: tells the sheet when it appears and disappears.
class SheetSurface : public vcl::Surface {
public:
    explicit SheetSurface(TTabSheet* s) : vcl::Surface(s), sheet_(s) {}

protected:
    // Only non-spontaneous events are passed on: Qt marks events from the window system, such as a
    // restored window, as spontaneous. When a sheet's tab is chosen, Qt shows its widget, and that
    // event is not spontaneous. control is null once ~TWinControl has detached the window, so a
    // dying sheet gets no call.
    void showEvent(QShowEvent* e) override {
        vcl::Surface::showEvent(e);
        if (control && !e->spontaneous()) vcl::guarded([this] { sheet_->shown(); });
    }
    void hideEvent(QHideEvent* e) override {
        vcl::Surface::hideEvent(e);
        if (control && !e->spontaneous()) vcl::guarded([this] { sheet_->hidden(); });
    }

private:
    TTabSheet* sheet_;
};

} // namespace

// ---- TTrackBar

TTrackBar::TTrackBar(TComponent* AOwner) : TWinControl(AOwner) {
    vcl::ensure_windows();
    auto* w = new vcl::Hosted<QSlider>(this, Qt::Horizontal);
    w->native = true;
    // Every slider value change goes to moved, including the changes sync makes, and moved drops
    // those by checking updating_.
    QObject::connect(w, &QSlider::valueChanged, [this](int v) { vcl::guarded([&] { moved(v); }); });
    set_widget(w);
    SetTabStop(true);
    // Copies the default range 0..10, position 0, page step 2 and tick interval 1 into the slider.
    sync();
    SetBounds(0, 0, 150, 45);
}

void TTrackBar::SetOrientation(TTrackBarOrientation o) {
    orientation_ = o;
    auto* w = static_cast<QSlider*>(widget());
    w->setOrientation(o == trHorizontal ? Qt::Horizontal : Qt::Vertical);
    // Windows puts a vertical bar's minimum at the top.
    w->setInvertedAppearance(o == trVertical);
    w->setInvertedControls(o == trVertical);
}

void TTrackBar::SetMin(int v) {
    // Goes through SetParams so Position is clamped: with a range of 0..10 and the position at 3,
    // SetMin(5) makes Position 5 and fires OnChange.
    if (v <= max_) SetParams(position_, v, max_);
}

void TTrackBar::SetMax(int v) {
    if (v >= min_) SetParams(position_, min_, v);
}

void TTrackBar::SetParams(int APosition, int AMin, int AMax) {
    // The throw comes before any field changes, so a refused range leaves the bar as it was and
    // std::clamp never gets a low bound above its high one.
    if (AMax < AMin) throw EInvalidOperation("Property out of range");
    min_ = AMin;
    max_ = AMax;
    // Example: with a range of 0..10 and the position at 8, SetParams(8, 0, 5) gives p = 5, so
    // OnChange fires once, after sync has already moved the slider.
    const int p = std::clamp(APosition, min_, max_);
    const bool moved_now = p != position_;
    position_ = p;
    sync();
    if (moved_now) Changed();
}

void TTrackBar::SetFrequency(int f) {
    frequency_ = f;
    sync();
}

void TTrackBar::SetPageSize(int p) {
    page_ = p;
    sync();
}

void TTrackBar::SetTickMarks(TTickMark t) {
    ticks_ = t;
    sync();
}

void TTrackBar::Changed() {
    if (OnChange) OnChange(this);
}

void TTrackBar::TextChanged() {
    widget()->setToolTip(ShowHint() ? vcl::qt_text(Hint()) : QString());
}

void TTrackBar::sync() {
    auto* w = static_cast<QSlider*>(widget());
    updating_ = true;
    w->setRange(min_, max_);
    w->setValue(position_);
    // page_ and frequency_ keep the values given, but Qt gets at least 1: a PageSize of 0 reads
    // back as 0 while the slider steps by 1.
    w->setPageStep(std::max(1, page_));
    w->setTickInterval(std::max(1, frequency_));
    // Qt's TicksAbove also means left on a vertical slider, so tmTopLeft serves both orientations.
    w->setTickPosition(ticks_ == tmBoth      ? QSlider::TicksBothSides
                       : ticks_ == tmTopLeft ? QSlider::TicksAbove
                                             : QSlider::TicksBelow);
    updating_ = false;
}

void TTrackBar::moved(int v) {
    // Skips the echoes of sync and any value already held, so OnChange fires only for a real move.
    if (updating_ || v == position_) return;
    position_ = v;
    Changed();
}

// ---- TTabSheet

TTabSheet::TTabSheet(TComponent* AOwner) : TWinControl(AOwner) {
    vcl::ensure_windows();
    set_widget(new SheetSurface(this));
}

TTabSheet::~TTabSheet() {
    // Runs before ~TWinControl deletes the window, so the tab is removed while its widget still
    // exists and pages_ keeps no pointer to this sheet.
    if (page_control_) page_control_->remove_page(this);
}

void TTabSheet::SetPageControl(TPageControl* pc) {
    if (pc == page_control_) return;
    if (page_control_) page_control_->remove_page(this);
    // The old control drops the sheet first. SetParent then reparents its window, and insert_page
    // hands that window to the tab widget as the last tab. A null pc only detaches the sheet.
    page_control_ = pc;
    SetParent(pc);
    if (pc) pc->insert_page(this);
}

int TTabSheet::PageIndex() const {
    if (!page_control_) return -1;
    const auto& p = page_control_->pages_;
    return int(std::find(p.begin(), p.end(), this) - p.begin());
}

void TTabSheet::shown() {
    if (OnShow) OnShow(this);
}

void TTabSheet::hidden() {
    if (OnHide) OnHide(this);
}

void TTabSheet::TextChanged() {
    if (page_control_) page_control_->tabs()->setTabText(PageIndex(), vcl::qt_text(Caption()));
}

// ---- TPageControl

TPageControl::TPageControl(TComponent* AOwner) : TWinControl(AOwner) {
    vcl::ensure_windows();
    auto* w = new vcl::Hosted<QTabWidget>(this);
    w->native = true;
    // currentChanged also fires on changes the program makes; for example, the first addTab moves
    // the index from -1 to 0. updating_ filters those out.
    QObject::connect(w, &QTabWidget::currentChanged, [this](int) {
        if (updating_) return;
        vcl::guarded([this] {
            if (OnChange) OnChange(this);
        });
    });
    set_widget(w);
    SetTabStop(true);
    SetBounds(0, 0, 289, 193);
}

TPageControl::~TPageControl() {
    // Cuts the signal so that tabs removed during teardown cannot trigger OnChange. Clearing
    // page_control_ means the sheets' destructors skip remove_page on this dying control.
    widget()->disconnect();
    for (TTabSheet* p : pages_)
        p->page_control_ = nullptr;
}

QWidget* TPageControl::client_widget() const {
    return widget();
}

QTabWidget* TPageControl::tabs() const {
    return static_cast<QTabWidget*>(widget());
}

TTabSheet* TPageControl::ActivePage() const {
    const int i = tabs()->currentIndex();
    // currentIndex is -1 when there are no tabs, and the range check turns that into null.
    return i >= 0 && i < PageCount() ? pages_[std::size_t(i)] : nullptr;
}

void TPageControl::SetActivePage(TTabSheet* page) {
    auto it = std::find(pages_.begin(), pages_.end(), page);
    if (it != pages_.end()) SetActivePageIndex(int(it - pages_.begin()));
}

int TPageControl::ActivePageIndex() const {
    return tabs()->currentIndex();
}

void TPageControl::SetActivePageIndex(int index) {
    updating_ = true;
    tabs()->setCurrentIndex(index);
    updating_ = false;
}

void TPageControl::insert_page(TTabSheet* p) {
    updating_ = true;
    pages_.push_back(p);
    tabs()->addTab(p->widget(), vcl::qt_text(p->Caption()));
    updating_ = false;
}

void TPageControl::remove_page(TTabSheet* p) {
    auto it = std::find(pages_.begin(), pages_.end(), p);
    if (it == pages_.end()) return;
    updating_ = true;
    // Removes the tab by its index before the erase, while that index still matches pages_.
    tabs()->removeTab(int(it - pages_.begin()));
    pages_.erase(it);
    updating_ = false;
}
