#pragma once
// Track bars and page controls.

#include "platform/vcl/controls.h"

#include <vector>

class QTabWidget;

enum TTrackBarOrientation { trHorizontal, trVertical };
enum TTickMark { tmBottomRight, tmTopLeft, tmBoth };

// A slider. A vertical bar has Min at the top. Position stays within Min .. Max; setting it (or a
// range that moves it) fires OnChange when it moves, as a user's drag does. SetMin above Max and
// SetMax below Min are ignored.
class TTrackBar : public TWinControl {
public:
    explicit TTrackBar(TComponent* AOwner);
    TTrackBarOrientation Orientation() const { return orientation_; }
    void SetOrientation(TTrackBarOrientation o);
    int Min() const { return min_; }
    int Max() const { return max_; }
    int Position() const { return position_; }
    void SetMin(int v);
    void SetMax(int v);
    void SetPosition(int v) { SetParams(v, min_, max_); }
    // Raises EInvalidOperation when AMax is below AMin.
    void SetParams(int APosition, int AMin, int AMax);
    int Frequency() const { return frequency_; }
    void SetFrequency(int f);
    int PageSize() const { return page_; }
    void SetPageSize(int p);
    TTickMark TickMarks() const { return ticks_; }
    void SetTickMarks(TTickMark t);
    int ThumbLength() const { return thumb_; }
    void SetThumbLength(int t) { thumb_ = t; }
    TNotifyEvent OnChange;

protected:
    virtual void Changed();
    bool OwnerPainted() const override { return false; }
    void TextChanged() override;

private:
    void sync();
    void moved(int v);
    TTrackBarOrientation orientation_ = trHorizontal;
    int min_ = 0, max_ = 10, position_ = 0, frequency_ = 1, page_ = 2, thumb_ = 20;
    TTickMark ticks_ = tmBottomRight;
    bool updating_ = false;
};

class TPageControl;

// One page of a page control; its caption is the tab's text. OnShow fires each time the page
// becomes visible (its tab chosen, or its window shown with the page active).
class TTabSheet : public TWinControl {
public:
    explicit TTabSheet(TComponent* AOwner);
    ~TTabSheet() override;
    TPageControl* PageControl() const { return page_control_; }
    void SetPageControl(TPageControl* pc);
    int PageIndex() const;
    bool TabVisible() const { return true; }
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;

    void shown();
    void hidden();

protected:
    void TextChanged() override;
    void place_widget() override {}

private:
    friend class TPageControl;
    TPageControl* page_control_ = nullptr;
};

class TPageControl : public TWinControl {
public:
    explicit TPageControl(TComponent* AOwner);
    ~TPageControl() override;
    int PageCount() const { return static_cast<int>(pages_.size()); }
    TTabSheet* Pages(int index) const { return pages_.at(static_cast<std::size_t>(index)); }
    TTabSheet* ActivePage() const;
    void SetActivePage(TTabSheet* page);
    int ActivePageIndex() const;
    void SetActivePageIndex(int index);
    // Fires when the user picks another tab.
    TNotifyEvent OnChange;

    QWidget* client_widget() const override;

protected:
    bool OwnerPainted() const override { return false; }

private:
    friend class TTabSheet;
    void insert_page(TTabSheet* p);
    void remove_page(TTabSheet* p);
    QTabWidget* tabs() const;
    std::vector<TTabSheet*> pages_;
    bool updating_ = false;
};

namespace ComCtrls {
using ::TPageControl;
using ::TTabSheet;
using ::TTrackBar;
} // namespace ComCtrls
