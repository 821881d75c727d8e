#pragma once
// Message boxes over the windows, and the save dialog.

#include "platform/vcl/component.h"
#include "platform/win32/messagebox.h"

#include <functional>
#include <string>

class TCustomForm;

enum TOpenOption : unsigned {
    ofReadOnly = 1u << 0,
    ofOverwritePrompt = 1u << 1,
    ofHideReadOnly = 1u << 2,
    ofNoChangeDir = 1u << 3,
    ofEnableSizing = 1u << 4,
};
using TOpenOptions = unsigned;

// Asks for a file name to save to. Filter is "description|pattern|description|pattern..."; FilterIndex
// is 1-based and, after Execute, the user's choice. The current directory never changes.
class TSaveDialog : public TComponent {
public:
    explicit TSaveDialog(TComponent* AOwner) : TComponent(AOwner) {}

    const std::string& Filter() const { return filter_; }
    void SetFilter(const std::string& f) { filter_ = f; }
    int FilterIndex() const { return filter_index_; }
    void SetFilterIndex(int i) { filter_index_ = i; }
    const std::string& FileName() const { return file_name_; }
    void SetFileName(const std::string& f) { file_name_ = f; }
    const std::string& DefaultExt() const { return default_ext_; }
    void SetDefaultExt(const std::string& e) { default_ext_ = e; }
    const std::string& InitialDir() const { return initial_dir_; }
    void SetInitialDir(const std::string& d) { initial_dir_ = d; }
    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& t) { title_ = t; }
    TOpenOptions Options() const { return options_; }
    void SetOptions(TOpenOptions o) { options_ = o; }

    // True when the user chose a file (FileName, FilterIndex set), false when cancelled.
    virtual bool Execute();

private:
    std::string filter_;
    int filter_index_ = 1;
    std::string file_name_;
    std::string default_ext_;
    std::string initial_dir_;
    std::string title_;
    TOpenOptions options_ = ofHideReadOnly | ofEnableSizing;
};

namespace vcl {

// A message box with UTF-8 texts, through MessageBoxA.
int message_box(TCustomForm* owner, const std::string& text, const std::string& caption, unsigned type);

// Makes MessageBoxA show real boxes over the windows (from any thread).
void install_window_message_boxes();

// Replaces the save dialog's window, for tests: the handler fills the dialog and answers. An empty
// handler restores the window; the previous handler is returned.
using save_dialog_handler = std::function<bool(TSaveDialog&)>;
save_dialog_handler set_save_dialog_handler(save_dialog_handler h);

} // namespace vcl
