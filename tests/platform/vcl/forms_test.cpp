// The application object and forms: main form, message loop, modal loop, close and destroy order.

#include "window_fixture.h"

#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/fonts.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"
#include "tests/platform/vcl/window_testing.h"
#include "tests/temp_folder.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QTreeView>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <unistd.h>

using namespace vcl_test;

namespace {

// This is shared because the forms' own handlers write to it. Each test clears it before use.
std::vector<std::string> g_log;

class LoggedForm : public TForm {
public:
    // OnDestroy reads `member`, so its log entry proves the form's fields are still alive when
    // OnDestroy runs.
    explicit LoggedForm(TComponent* owner) : TForm(owner), member("member") {
        OnShow = [](TObject*) { g_log.push_back("show"); };
        OnClose = [](TObject*, TCloseAction&) { g_log.push_back("close"); };
        OnDestroy = [this](TObject*) { g_log.push_back("destroy, " + member + " still here"); };
    }
    ~LoggedForm() override { g_log.push_back("destructor"); }
    std::string member;
};

// These are the reference variables CreateForm fills with the new forms.
LoggedForm* g_main = nullptr;
LoggedForm* g_second = nullptr;

TEST(Application, FirstFormIsMainAndClosingItEndsRun) {
    g_log.clear();
    TApplication app;
    app.CreateForm(g_main);
    app.CreateForm(g_second);
    EXPECT_EQ(app.MainForm(), g_main);
    // The main form is not visible until Run shows it.
    EXPECT_FALSE(g_main->Visible());
    auto* t = new TTimer(g_main);
    t->SetInterval(20);
    t->OnTimer = [&](TObject*) {
        // The timer is disabled before Close, so a later tick cannot call Close again while Run
        // unwinds.
        t->SetEnabled(false);
        g_main->Close();
    };
    app.Run();
    EXPECT_TRUE(app.Terminated());
    // Only the main form is shown by Run, so the log holds a single "show". The forms are
    // destroyed only when `app` leaves scope, after this check.
    EXPECT_EQ(g_log, (std::vector<std::string>{"show", "close"}));
}

TEST(Application, OwnerDestroysFormsNewestFirstWithOnDestroyBeforeTheDestructor) {
    g_log.clear();
    {
        TApplication app;
        app.CreateForm(g_main);
        app.CreateForm(g_second);
        g_second->member = "second";
    }
    // The owner destroys the newest form first. Each form's OnDestroy, which still sees its
    // member, runs before its destructor.
    EXPECT_EQ(g_log, (std::vector<std::string>{"destroy, second still here", "destructor",
                                               "destroy, member still here", "destructor"}));
}

TEST(Application, DestroyComponentsEndsTheFormsWhileTheApplicationStays) {
    g_log.clear();
    TApplication app;
    app.CreateForm(g_main);
    app.DestroyComponents();
    EXPECT_EQ(g_log, (std::vector<std::string>{"destroy, member still here", "destructor"}));
    // The forms are gone and MainForm is cleared, but the application object itself is still
    // usable.
    EXPECT_EQ(app.ComponentCount(), 0);
    EXPECT_EQ(app.MainForm(), nullptr);
}

class Throwing : public TForm {
public:
    explicit Throwing(TComponent* owner) : TForm(owner) { throw "no camera"; }
};

TEST(Application, CreateFormThatThrowsLeavesTheReferenceNull) {
    TApplication app;
    // The reference starts as a non-null value, so the check below can see CreateForm reset it to
    // null when the constructor throws.
    Throwing* f = reinterpret_cast<Throwing*>(1);
    EXPECT_THROW(app.CreateForm(f), const char*);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(app.MainForm(), nullptr);
}

TEST_F(WindowTest, ShowModalRunsTimersAndReturnsTheButtonsResult) {
    auto* ok = new TButton(form);
    ok->SetParent(form);
    ok->SetModalResult(mrOk);
    int ticks = 0;
    auto* t = new TTimer(form);
    t->SetInterval(10);
    t->OnTimer = [&](TObject*) {
        // The third tick clicks OK; its mrOk ends the modal loop and becomes ShowModal's result.
        if (++ticks == 3) ok->Click();
    };
    int closes = 0;
    form->OnClose = [&](TObject*, TCloseAction&) { ++closes; };
    EXPECT_EQ(form->ShowModal(), mrOk);
    EXPECT_GE(ticks, 3);
    // Ending through the button still goes through OnClose exactly once, and the form is hidden
    // again afterwards.
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(form->Visible());
}

TEST_F(WindowTest, ClosingAModalFormGivesCancelAndCaNoneKeepsItOpen) {
    int attempts = 0;
    // The window's own close comes only once the first close was refused: two requests seen in one
    // pass of the event loop would be taken as one.
    form->OnClose = [&](TObject*, TCloseAction& a) {
        if (++attempts != 1) return;
        a = caNone;
        QTimer::singleShot(10, [f = form] { f->widget()->close(); });
    };
    // The previous hook is kept and restored after ShowModal, so later tests are unaffected.
    auto saved = Application->OnModalBegin;
    // Ten milliseconds into the modal loop the form is asked to close. The first OnClose refuses
    // with caNone and schedules a window close, which the second OnClose accepts, so ShowModal
    // returns mrCancel.
    Application->OnModalBegin = [](TCustomForm* f) { QTimer::singleShot(10, [f] { f->Close(); }); };
    const TModalResult r = form->ShowModal();
    Application->OnModalBegin = saved;
    EXPECT_EQ(r, mrCancel);
    EXPECT_EQ(attempts, 2);
}

// Escape is the Cancel button's key wherever the focus is, as Return is the Default button's; on a form
// without a Cancel button it does nothing.
TEST_F(WindowTest, EscapeClicksTheCancelButton) {
    auto* edit = new TEdit(form);
    edit->SetParent(form);
    auto* cancel = new TButton(form);
    cancel->SetParent(form);
    cancel->SetTop(40);
    cancel->SetModalResult(mrCancel);
    int clicks = 0;
    cancel->OnClick = [&](TObject*) { ++clicks; };
    auto saved = Application->OnModalBegin;
    // Ten milliseconds into the modal loop, Escape is pressed in the edit. The form is still modal
    // because no button has the Cancel role yet.
    Application->OnModalBegin = [&](TCustomForm*) {
        QTimer::singleShot(10, [&] {
            edit->SetFocus();
            vcl::testing::key(edit, VK_ESCAPE);
            if (form->Modal()) {
                // Not closed by Escape: a Cancel role was never given.
                cancel->SetCancel(true);
                vcl::testing::key(edit, VK_ESCAPE);
            }
        });
    };
    const TModalResult r = form->ShowModal();
    Application->OnModalBegin = saved;
    EXPECT_EQ(r, mrCancel);
    EXPECT_EQ(clicks, 1) << "the first Escape, without a Cancel button, did nothing";
}

TEST_F(WindowTest, CloseHidesAFormThatIsNotMain) {
    show();
    form->Close();
    EXPECT_FALSE(form->Visible());
    EXPECT_FALSE(form->widget()->isVisible());
}

TEST_F(WindowTest, ClientSizeAndScreenCentring) {
    form->SetBorderStyle(bsNone);
    form->SetClientWidth(779);
    form->SetClientHeight(567);
    form->SetPosition(poScreenCenter);
    show();
    EXPECT_EQ(client()->width(), 779);
    EXPECT_EQ(client()->height(), 567);
    // With no border and poScreenCenter, the form's position is the free space halved. For
    // example, a screen 1920 wide gives (1920 - 779) / 2 = 570.
    EXPECT_EQ(form->Left(), (Screen->Width() - 779) / 2);
    EXPECT_EQ(form->Top(), (Screen->Height() - 567) / 2);
}

// A form keeps its place while it fits on the screen's work area; otherwise it is moved just far
// enough to lie on it, and one larger than the work area keeps its top-left corner on it.
TEST_F(WindowTest, AFormThatWouldReachOffTheScreenIsMovedOntoIt) {
    // Every expectation is relative to the work area's top-left corner. For example, "one pixel
    // past the right edge" has left w - 299 and width 300, which would end at w + 1, so the form
    // moves to w - 300.
    const TRect area = Screen->WorkAreaRect();
    const int w = area.Width(), h = area.Height();
    struct {
        const char* what;
        int left, top, width, height;
        int want_left, want_top;
    } rows[] = {
        {"fits", 100, 100, 300, 200, 100, 100},
        {"touches the right and bottom edges", w - 300, h - 200, 300, 200, w - 300, h - 200},
        {"one pixel past the right edge", w - 299, 20, 300, 200, w - 300, 20},
        {"one pixel past the bottom edge", 20, h - 199, 300, 200, 20, h - 200},
        {"the device settings dialog's place", 495, 257, 345, 313, std::min(495, w - 345), 257},
        {"past the left and top edges", -40, -10, 300, 200, 0, 0},
        {"larger than the screen", 100, 50, w + 20, h + 10, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row's form has no owner and is freed at the end of the row.
        TForm* f = new TForm(nullptr);
        f->SetBorderStyle(bsNone);
        f->SetBounds(area.Left + row.left, area.Top + row.top, row.width, row.height);
        f->Show();
        EXPECT_EQ(f->Left(), area.Left + row.want_left);
        EXPECT_EQ(f->Top(), area.Top + row.want_top);
        EXPECT_EQ(f->Width(), row.width) << "moved, never resized";
        EXPECT_EQ(f->widget()->geometry().topLeft(), QPoint(f->Left(), f->Top()));
        f->Hide();
        // Placed off the screen while hidden, it comes back onto it at the next showing.
        f->SetLeft(area.Right);
        f->Show();
        EXPECT_EQ(f->Left() + std::min(row.width, w), area.Right);
        TObject::Free(f);
    }
}

TEST_F(WindowTest, MainMenuSitsAboveTheClientArea) {
    auto* menu = new TMainMenu(form);
    auto* file = new TMenuItem(form);
    file->SetCaption("Файл");
    menu->Items()->Add(file);
    form->SetMenu(menu);
    form->SetClientHeight(200);
    show();
    // The menu bar takes its own height above the client area, so the client keeps its 200 pixels
    // and starts below the top.
    EXPECT_EQ(client()->height(), 200);
    EXPECT_GT(client()->y(), 0);
}

TEST(SaveDialog, HandlerAnswersInPlaceOfTheWindow) {
    TSaveDialog dlg(nullptr);
    dlg.SetFilter("Bitmap (*.bmp)|*.bmp|JPEG (*.jpg)|*.jpg");
    dlg.SetFilterIndex(2);
    // The handler replaces the window and sees the dialog's settings. Its file name, filter index
    // and true become what Execute reports. The previous handler is returned here and restored at
    // the end.
    auto old = vcl::set_save_dialog_handler([](TSaveDialog& d) {
        EXPECT_EQ(d.FilterIndex(), 2);
        d.SetFileName("frame");
        d.SetFilterIndex(1);
        return true;
    });
    EXPECT_TRUE(dlg.Execute());
    EXPECT_EQ(dlg.FileName(), "frame");
    EXPECT_EQ(dlg.FilterIndex(), 1);
    vcl::set_save_dialog_handler(old);
}

// The filters as the file dialog lists them: each description once, with its patterns once.
TEST(SaveDialog, ListsEachFilterWithItsPatternsOnce) {
    // No handler is set here, so a real file dialog opens modally. `answer` polls every 20 ms
    // until it appears, records the filters and rejects it, so Execute returns false.
    vcl::ensure_windows();
    TSaveDialog dlg(nullptr);
    dlg.SetFilter("Bitmap (*.bmp)|*.bmp|JPEG (*.jpg)|*.jpg|Все (*.*)|*.*|Кадры|*.bmp;*.jpg");
    dlg.SetFilterIndex(2);
    QStringList shown;
    QString selected;
    std::function<void()> answer = [&] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!d) return void(QTimer::singleShot(20, answer));
        shown = d->nameFilters();
        selected = d->selectedNameFilter();
        d->reject();
    };
    QTimer::singleShot(20, answer);
    EXPECT_FALSE(dlg.Execute());
    // Descriptions that already show their patterns are listed unchanged. "Кадры" gets its
    // patterns appended, with ';' turned into spaces.
    EXPECT_EQ(shown, (QStringList{"Bitmap (*.bmp)", "JPEG (*.jpg)", "Все (*.*)", "Кадры (*.bmp *.jpg)"}));
    // FilterIndex counts from 1, so index 2 selects the second filter.
    EXPECT_EQ(selected, "JPEG (*.jpg)");
}

// The file dialog's list reads as Russian: sizes in units of 1024 with Russian names and a decimal
// comma, dates day first, folders called folders.
TEST(SaveDialog, TheListShowsSizesDatesAndFoldersInRussian) {
    vcl::ensure_windows();
    tvx::test::temp_folder folder;
    std::filesystem::create_directory(folder.path() / "clips");
    const std::filesystem::path file = folder.path() / "frame.jpg";
    // The file's 2048 bytes are 2048 / 1024 = 2 units, which the list must show as "2,00 кБ".
    std::ofstream(file, std::ios::binary) << std::string(2048, 'x');
    const QDateTime modified(QDate(2026, 12, 16), QTime(8, 5));
    {
        QFile f(QString::fromStdString(file.string()));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    TSaveDialog dlg(nullptr);
    dlg.SetFilter("Все (*.*)|*.*");
    dlg.SetInitialDir(folder.path().string());
    std::map<std::string, std::vector<std::string>> rows; // name: size, type, date
    QElapsedTimer waited;
    waited.start();
    // `read` polls until the view's root lists exactly the file and the folder, then keeps columns
    // 1 to 3 under each name and saves a picture of the dialog. It rejects the dialog once rows
    // are read, and it closes whatever modal window is open after ten seconds.
    std::function<void()> read = [&] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* view = d ? d->findChild<QTreeView*>() : nullptr;
        QAbstractItemModel* model = view ? view->model() : nullptr;
        if (model && view->rootIndex().isValid() && model->rowCount(view->rootIndex()) == 2) {
            for (int r = 0; r < 2; ++r) {
                std::vector<std::string> cells;
                for (int c = 1; c < 4; ++c)
                    cells.push_back(model->index(r, c, view->rootIndex()).data().toString().toStdString());
                rows[model->index(r, 0, view->rootIndex()).data().toString().toStdString()] = cells;
            }
            const char* artifacts = std::getenv("TARVEX_TEST_ARTIFACTS");
            d->grab().save(QString::fromUtf8(artifacts ? artifacts : ".") + "/save_dialog.png");
        }
        if (waited.elapsed() > 10000) { // never a hang: whatever window is open goes
            if (QWidget* open = QApplication::activeModalWidget()) open->close();
            return;
        }
        if (d && !rows.empty()) return d->reject();
        QTimer::singleShot(20, read);
    };
    QTimer::singleShot(20, read);
    EXPECT_FALSE(dlg.Execute());
    ASSERT_EQ(rows.size(), 2u) << "the dialog listed the folder within 10 s";
    EXPECT_EQ(rows["frame.jpg"][0], "2,00 кБ");
    EXPECT_EQ(rows["frame.jpg"][2], "16.12.2026 08:05");
    EXPECT_EQ(rows["clips"][1], "Папка");
    EXPECT_TRUE(QString::fromStdString(rows["frame.jpg"][1]).contains(QRegularExpression("^[А-Я]")))
        << rows["frame.jpg"][1] << ": the file's type in Russian";
}

// Qt's own buttons and standard dialogs speak the console's Russian.
TEST(QtTexts, StandardButtonsAndDialogsAreRussian) {
    // The translated texts are checked on a non-native dialog, whose labels come from Qt's own
    // widgets.
    vcl::ensure_windows();
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove('&'), "Да");
    EXPECT_EQ(box.button(QMessageBox::No)->text().remove('&'), "Нет");
    QFileDialog files;
    files.setOption(QFileDialog::DontUseNativeDialog, true);
    files.setAcceptMode(QFileDialog::AcceptSave);
    for (auto label : {QFileDialog::LookIn, QFileDialog::FileName, QFileDialog::FileType, QFileDialog::Accept,
                       QFileDialog::Reject}) {
        const QString text = files.labelText(label).remove('&');
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(text.isEmpty());
        EXPECT_TRUE(text.contains(QRegularExpression("[а-яА-Я]"))) << "not Russian";
    }
}

TEST(MessageBoxes, ShowExceptionUsesTheTitleAndAStopIcon) {
    box_recorder boxes;
    Application->SetTitle("Тарвекс");
    // An empty message gets no period added, so the box text stays empty, while the caption still
    // comes from the title.
    Exception e("");
    Application->ShowException(&e);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "");
    EXPECT_EQ(boxes.boxes[0].caption, "Тарвекс");
    EXPECT_EQ(boxes.boxes[0].type, MB_OK | MB_ICONSTOP);
}

} // namespace

namespace {

// Answers the next message box that opens by pressing its button with the given role.
void answer_next_box(QMessageBox::StandardButton button, std::string* text) {
    // If no message box is the active modal widget yet, this reschedules itself 20 ms later. It
    // keeps trying until a box opens, then records its text and presses the button with the given
    // role.
    QTimer::singleShot(20, [button, text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return answer_next_box(button, text);
        *text = box->text().toStdString();
        box->button(button)->click();
    });
}

TEST(MessageBoxes, WindowSinkShowsABoxAndReturnsTheChosenButton) {
    vcl::install_window_message_boxes();
    std::string shown;
    answer_next_box(QMessageBox::No, &shown);
    // MessageBoxA takes cp1251 text; the box must show it converted back to UTF-8, and the No
    // press comes back as IDNO.
    const std::string text = tvx::win32::utf8_to_cp1251("Удалить клип?");
    EXPECT_EQ(MessageBoxA(nullptr, text.c_str(), "", MB_ICONWARNING | MB_YESNO), IDNO);
    EXPECT_EQ(shown, "Удалить клип?");

    // From another thread the box still opens on the window thread.
    answer_next_box(QMessageBox::Ok, &shown);
    std::atomic<int> answer{0};
    std::thread worker([&] { answer = MessageBoxA(nullptr, "worker", "", MB_OK); });
    // wait_for pumps the window thread's events, so the worker's box can open there and be
    // answered. If the answer never comes, the fallback below clicks the first button of any open
    // box so the worker can return.
    const bool answered = wait_for([&] { return answer != 0; }, 30000);
    if (!answered)
        wait_for([&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                if (!box->buttons().isEmpty()) box->buttons().front()->click();
            return answer != 0;
        });
    // Joined before any check can end the test, so a time-out fails it instead of aborting the binary.
    worker.join();
    ASSERT_TRUE(answered);
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(shown, "worker");
    // The sink is cleared so later tests' message boxes do not open windows.
    tvx::win32::set_message_box_sink(nullptr);
}

TEST(Fonts, FontFilesAddAndRemoveForThisProcess) {
    const tvx::test::temp_folder folder;
    const std::filesystem::path& dir = folder.path();
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", dir / "niamey.ttf");
    // The path is joined with a backslash, as a Windows caller would pass it, and must still find
    // the copied font.
    const std::string path = dir.string() + "\\niamey.ttf";
    EXPECT_GE(AddFontResourceA(path.c_str()), 1);
    // The font file is removed once, so a second removal of the same path fails. A file that does
    // not exist adds no fonts.
    EXPECT_TRUE(RemoveFontResourceA(path.c_str()));
    EXPECT_FALSE(RemoveFontResourceA(path.c_str()));
    EXPECT_EQ(AddFontResourceA((dir.string() + "/missing.ttf").c_str()), 0);
}

} // namespace
