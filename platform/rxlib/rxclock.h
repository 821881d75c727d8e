#pragma once
// TRxClock: a panel that shows the time of day and keeps it current by itself.
// The text is "H:MM" (hours without a leading zero), or "H:MM:SS" with ShowSeconds, centred in the
// control's font on its colour.

#include "platform/vcl/extctrls.h"
#include "platform/win32/types.h"

#include <functional>
#include <string>

class TRxClock : public TCustomControl {
public:
    explicit TRxClock(TComponent* AOwner);

    bool ShowSeconds() const { return show_seconds_; }
    void SetShowSeconds(bool v);
    // The time shown now.
    std::string TimeText() const;

    // Where the time comes from; the local time unless a test replaces it.
    std::function<void(SYSTEMTIME&)> time_source;

protected:
    void Paint() override;

private:
    void tick();
    TTimer* timer_;
    bool show_seconds_ = true;
    std::string shown_;
};
