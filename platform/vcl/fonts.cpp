/*
 * Registers font files in Qt's application font database. A mutex-guarded map keeps, for each
 * converted path, a stack of the ids that adding it returned. Each remove therefore takes back the
 * most recent add of the same path.
 */
#include "platform/vcl/fonts.h"

#include "platform/vcl/qt_app.h"
#include "platform/vcl/text_codec.h"

#include <QFontDatabase>
#include <QStringList>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex fonts_lock;
// Each added file's font ids, newest last, by the name it was added under.
std::map<std::string, std::vector<int>>& added() {
    static std::map<std::string, std::vector<int>> a;
    return a;
}

} // namespace

int AddFontResourceA(LPCSTR file_name) {
    if (!file_name) return 0;
    vcl::ensure_qt();
    const std::string path = vcl::native_path(file_name);
    const int id = QFontDatabase::addApplicationFont(QString::fromStdString(path));
    // A negative id means Qt could not load the file, and nothing is recorded.
    if (id < 0) return 0;
    std::lock_guard lock(fonts_lock);
    added()[path].push_back(id);
    // The count covers only the families of this add.
    return int(QFontDatabase::applicationFontFamilies(id).size());
}

BOOL RemoveFontResourceA(LPCSTR file_name) {
    if (!file_name) return FALSE;
    // The path is converted as in AddFontResourceA, so both calls match on the converted path. A
    // file added twice needs two removes.
    const std::string path = vcl::native_path(file_name);
    std::lock_guard lock(fonts_lock);
    auto it = added().find(path);
    if (it == added().end() || it->second.empty()) return FALSE;
    QFontDatabase::removeApplicationFont(it->second.back());
    it->second.pop_back();
    // The entry goes once its last id is removed, so a further remove returns FALSE.
    if (it->second.empty()) added().erase(it);
    return TRUE;
}
