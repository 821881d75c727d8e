/*
 * Keeps the pointer's display count and blanks or restores the application's override cursor as
 * the count crosses below zero or back.
 */
#include "platform/vcl/cursor.h"

#include "platform/vcl/widget_bridge.h"

#include <QCursor>
#include <QGuiApplication>

namespace {

int display_count = 0;

} // namespace

int ShowCursor(BOOL show) {
    vcl::ensure_windows();
    const int before = display_count;
    display_count += show ? 1 : -1;
    // Only crossings act, so each override set is matched by one restore.
    if (before >= 0 && display_count < 0)
        QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
    else if (before < 0 && display_count >= 0)
        QGuiApplication::restoreOverrideCursor();
    return display_count;
}
