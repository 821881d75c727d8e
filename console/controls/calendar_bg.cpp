/*
 * Checks OnDrawCell for every cell, so assigning or clearing the handler takes effect at the next
 * repaint.
 */
#include "console/controls/calendar_bg.h"

TCCalendarBg::TCCalendarBg(TComponent* AOwner) : TCCalendar(AOwner) {}

void TCCalendarBg::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) {
    if (OnDrawCell)
        OnDrawCell(this, ACol, ARow, ARect, AState);
    else
        TCCalendar::DrawCell(ACol, ARow, ARect, AState);
}

namespace Ccalendarbg {

void Register() {
    RegisterComponents("Plus", {"TCCalendarBg"});
}

} // namespace Ccalendarbg
