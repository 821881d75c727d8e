#pragma once
// TCCalendarBg: the month calendar whose cells the owner draws. With OnDrawCell assigned, every cell
// is handed to it (on the calendar's Canvas) and the calendar draws none itself; without it, it looks
// and behaves as TCCalendar.

#include "platform/vcl/calendar.h"

class TCCalendarBg : public TCCalendar {
public:
    explicit TCCalendarBg(TComponent* AOwner);
    TDrawCellEvent OnDrawCell;

protected:
    void DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) override;
};

namespace Ccalendarbg {
// Registers TCCalendarBg on the palette page "Plus".
void Register();
} // namespace Ccalendarbg
