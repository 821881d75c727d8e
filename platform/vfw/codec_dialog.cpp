/*
 * Keeps one process-wide quality dialog behind a mutex: installing replaces it, and readers get
 * their own copy, so they call it without holding the lock.
 */
#include "platform/vfw/codec_dialog.h"

#include <mutex>

namespace tvx::vfw {
namespace {
std::mutex dialog_lock;
quality_dialog& installed() {
    static quality_dialog d;
    return d;
}
} // namespace

void set_quality_dialog(quality_dialog dialog) {
    std::lock_guard guard(dialog_lock);
    installed() = std::move(dialog);
}

quality_dialog current_quality_dialog() {
    std::lock_guard guard(dialog_lock);
    return installed();
}

} // namespace tvx::vfw
