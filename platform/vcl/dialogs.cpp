/*
 * Shows the win32 layer's message boxes as Qt message boxes and runs the save dialog as Qt's own
 * (non-native) file dialog, unless a test handler answers instead. Texts cross between UTF-8 and
 * cp1251 at each boundary. Message boxes go through a sink that install_window_message_boxes sets,
 * which moves each box onto the application's thread. The save dialog turns Filter into Qt name
 * filters and lists files through a proxy model that rewrites sizes, types and dates.
 */
#include "platform/vcl/dialogs.h"

#include "platform/vcl/display_loss.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/widget_bridge.h"
#include "platform/win32/codepage.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMessageBox>
#include <QThread>

namespace vcl {

namespace {

// A function-local static; while the handler is empty, Execute opens the Qt dialog.
save_dialog_handler& dialog_handler() {
    static save_dialog_handler h;
    return h;
}

// The file dialog's list as a Russian user reads it. Qt's file model writes sizes and dates in the
// process's system locale (the C locale here: "KiB", "16 Dec") and calls a folder "Folder", a text
// the Qt translations lack; sizes are shown as Windows shows them, in units of 1024 ("2,00 кБ").
class russian_file_list final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Only display text from a QFileSystemModel source is rewritten; other roles and columns, and
    // directory sizes, come from the source model.
    QVariant data(const QModelIndex& index, int role) const override {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files) return QIdentityProxyModel::data(index, role);
        const QFileInfo info = files->fileInfo(mapToSource(index));
        switch (index.column()) {
        case size_column:
            if (info.isDir()) break;
            return QLocale().formattedDataSize(info.size(), 2, QLocale::DataSizeTraditionalFormat);
        case type_column:
            if (info.isDir()) return QStringLiteral("Папка");
            break;
        case date_column:
            return QLocale().toString(info.lastModified(), QLocale::ShortFormat);
        default:
            break;
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    // The size, type and date-modified columns of QFileSystemModel, which puts the name in column
    // 0.
    static constexpr int size_column = 1, type_column = 2, date_column = 3;
};

// Only the icon bits are compared, so button and default-button bits in type do not change the
// icon.
QMessageBox::Icon icon_of(UINT type) {
    switch (type & MB_ICONMASK) {
    case MB_ICONSTOP:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// Each button group becomes Qt standard buttons kept in the Windows order, so the default-button
// bits index into that order and the pressed button maps back to its ID value.
int show_box(const tvx::win32::message_box_request& r) {
    QMessageBox box(icon_of(r.type), QString::fromStdString(tvx::win32::cp1251_to_utf8(r.caption)),
                    QString::fromStdString(tvx::win32::cp1251_to_utf8(r.text)));
    struct choice {
        QMessageBox::StandardButton button;
        int id;
    };
    std::vector<choice> choices;
    switch (r.type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        choices = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_ABORTRETRYIGNORE:
        choices = {
            {QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
        break;
    case MB_YESNOCANCEL:
        choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_YESNO:
        choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
        break;
    case MB_RETRYCANCEL:
        choices = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    default:
        choices = {{QMessageBox::Ok, IDOK}};
        break;
    }
    QMessageBox::StandardButtons buttons;
    for (const choice& c : choices)
        buttons |= c.button;
    box.setStandardButtons(buttons);
    // For example, MB_YESNOCANCEL with MB_DEFBUTTON2 gives index 1, so No is the default; an index
    // past the group, such as MB_DEFBUTTON3 with MB_OKCANCEL, leaves Qt's own default.
    const std::size_t def = (r.type & MB_DEFBUTTON3) ? 2 : (r.type & MB_DEFBUTTON2) ? 1 : 0;
    if (def < choices.size()) box.setDefaultButton(choices[def].button);
    const int pressed = box.exec();
    for (const choice& c : choices)
        if (c.button == pressed) return c.id;
    // Closed without a button: the choice Escape stands for.
    return tvx::win32::cautious_answer(r.type);
}

} // namespace

// The owner is not used; the texts go to cp1251 because MessageBoxA takes them so, and show_box
// converts them back.
int message_box(TCustomForm*, const std::string& text, const std::string& caption, unsigned type) {
    return MessageBoxA(nullptr, tvx::win32::utf8_to_cp1251(text).c_str(),
                       tvx::win32::utf8_to_cp1251(caption).c_str(), type);
}

void install_window_message_boxes() {
    ensure_windows();
    // With no application or a lost display no box is made and the cautious answer returns. The
    // thread test comes first because a blocking queued call made from the application's own
    // thread would wait on itself; from other threads the caller waits, so the answer it captures
    // by reference outlives the call.
    tvx::win32::set_message_box_sink([](const tvx::win32::message_box_request& r) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || display_lost()) return tvx::win32::cautious_answer(r.type);
        if (QThread::currentThread() == app->thread()) return show_box(r);
        int answer = 0;
        QMetaObject::invokeMethod(
            app, [&] { answer = show_box(r); }, Qt::BlockingQueuedConnection);
        return answer;
    });
}

save_dialog_handler set_save_dialog_handler(save_dialog_handler h) {
    save_dialog_handler old = std::move(dialog_handler());
    dialog_handler() = std::move(h);
    return old;
}

} // namespace vcl

bool TSaveDialog::Execute() {
    // A test handler replaces the whole dialog: no Qt window is made and FileName and FilterIndex
    // are what the handler sets.
    if (vcl::dialog_handler()) return vcl::dialog_handler()(*this);
    vcl::ensure_windows();
    QStringList filters;
    std::vector<std::string> parts;
    std::string part;
    // The appended bar pushes the last part too: "Bitmap (*.bmp)|*.bmp" gives the parts "Bitmap
    // (*.bmp)" and "*.bmp".
    for (char ch : filter_ + "|") {
        if (ch == '|') {
            parts.push_back(part);
            part.clear();
        } else {
            part += ch;
        }
    }
    // Parts pair up as description and patterns; an unpaired last description is dropped.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string patterns = parts[i + 1];
        // Qt separates patterns by spaces: "*.bmp;*.dib" becomes "(*.bmp *.dib)".
        for (char& ch : patterns)
            if (ch == ';') ch = ' ';
        // "Bitmap (*.bmp)" names its patterns already; Qt reads them from the parentheses.
        const std::string named = "(" + patterns + ")";
        const std::string& description = parts[i];
        // A description ending in its own patterns is kept; "Text" with "*.txt" becomes "Text
        // (*.txt)".
        const bool names_patterns =
            description.size() >= named.size() &&
            description.compare(description.size() - named.size(), named.size(), named) == 0;
        filters << vcl::qt_text(names_patterns ? description : description + " " + named);
    }
    QFileDialog dlg(nullptr, vcl::qt_text(title_), vcl::qt_text(initial_dir_), filters.join(";;"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setOption(QFileDialog::DontConfirmOverwrite, !(options_ & ofOverwritePrompt));
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setProxyModel(new vcl::russian_file_list(&dlg));
    // FilterIndex is 1-based; out of range, the dialog keeps its first filter.
    if (filter_index_ >= 1 && filter_index_ <= filters.size())
        dlg.selectNameFilter(filters[filter_index_ - 1]);
    if (!file_name_.empty()) dlg.selectFile(vcl::qt_text(file_name_));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
    file_name_ = vcl::from_qt(dlg.selectedFiles().front());
    // A filter not in the list gives indexOf -1, so FilterIndex becomes 0.
    filter_index_ = int(filters.indexOf(dlg.selectedNameFilter())) + 1;
    return true;
}
