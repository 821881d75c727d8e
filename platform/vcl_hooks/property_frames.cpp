/*
 * Answers property-frame requests with a modal form of tabs built for the request's first object.
 * For each requested page class it recognises, it queries that object for the matching interface.
 * Each tab's controls write straight to that interface as they change, so there is no apply step.
 * The interfaces live in shared_ptrs local to show_property_frame, while the controls' handlers
 * hold raw pointers to them. A page class listed twice gets one tab, and a request where no tab
 * could be built returns S_OK without showing anything.
 */
#include "platform/vcl_hooks/property_frames.h"

#include "platform/com/property_frame.h"
#include "platform/dshow/deinterlace.h"
#include "platform/dshow/device_interfaces.h"
#include "platform/dshow/guids.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/form_building.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/widget_bridge.h"

#include <QString>
#include <memory>
#include <string>

namespace vcl {
namespace {

constexpr int frame_width = 360;
constexpr int page_height = 330;
constexpr int row_height = 32;

// Returns an interface holding one reference that the caller must release, or null for a null
// object or one without the interface. The HRESULT is not checked, so success means result is no
// longer null.
template <class I> I* query(IUnknown* object) {
    I* result = nullptr;
    if (object) object->QueryInterface(I::iid, reinterpret_cast<void**>(&result));
    return result;
}

// Deleter for the owning pointers below: it gives back the reference that query took.
struct release_interface {
    void operator()(IUnknown* i) const { i->Release(); }
};
template <class I> using held = std::unique_ptr<I, release_interface>;

// The form owns the sheet, so the sheet is destroyed with the form. SetPageControl makes it a tab
// of pages.
TTabSheet* add_sheet(TForm* form, TPageControl* pages, const char* name, const char* caption) {
    auto* sheet = new TTabSheet(form);
    sheet->SetName(name);
    sheet->SetCaption(caption);
    sheet->SetPageControl(pages);
    return sheet;
}

// Captions indexed by the property number that the loop below passes to GetRange and Set.
const char* const picture_names[9] = {"Brightness",   "Contrast",      "Hue",
                                      "Saturation",   "Sharpness",     "Gamma",
                                      "Color enable", "White balance", "Backlight compensation"};

// A row per property the device reports; each bar sets its property as it moves.
bool add_picture_page(TForm* form, TPageControl* pages, IUnknown* object,
                      std::shared_ptr<IAMVideoProcAmp>& keep) {
    // keep takes over the reference so it lives until show_property_frame returns. The bar
    // handlers capture the raw amp pointer and rely on that.
    IAMVideoProcAmp* amp = query<IAMVideoProcAmp>(object);
    if (!amp) return false;
    keep = std::shared_ptr<IAMVideoProcAmp>(amp, release_interface{});
    TTabSheet* sheet = add_sheet(form, pages, "PicturePage", "Video Proc Amp");
    // row counts only the properties that are shown, so a skipped one leaves no gap. If only
    // properties 0 and 2 are supported, property 2 lands in row 1, with its label at top 10 + 32 =
    // 42.
    int row = 0;
    for (LONG property = 0; property < 9; ++property) {
        LONG min = 0, max = 0, step = 0, def = 0, caps = 0, value = 0, flags = 0;
        // A failed range query, or a range with max below min, leaves the property out. Get's
        // result is ignored.
        if (FAILED(amp->GetRange(property, &min, &max, &step, &def, &caps)) || max < min) continue;
        amp->Get(property, &value, &flags);
        // Control names carry the property number, such as "Picture3Bar", so the names stay
        // distinct across rows on one form.
        const std::string base = std::string("Picture") + std::to_string(property);
        auto* label = vcl::place_named<TLabel>(form, sheet, (base + "Label").c_str(), 8,
                                               10 + row * row_height, 124, 16);
        label->SetCaption(picture_names[property]);
        auto* number = vcl::place_named<TLabel>(form, sheet, (base + "Value").c_str(), 296,
                                                10 + row * row_height, 44, 16);
        number->SetAutoSize(false);
        number->SetAlignment(taRightJustify);
        number->SetCaption(std::to_string(value));
        auto* bar = vcl::place_named<TTrackBar>(form, sheet, (base + "Bar").c_str(), 134,
                                                4 + row * row_height, 160, 28);
        // The parameters are set before OnChange is attached, so filling the bar does not write
        // the current value back to the device.
        bar->SetParams(value, min, max);
        // A step of 0 or less still gives a page size of 1. Ticks fall a tenth of the range apart:
        // 0..255 gives 25, and any range under 10 gives 1.
        bar->SetPageSize(std::max<LONG>(1, step));
        bar->SetFrequency(std::max<LONG>(1, (max - min) / 10));
        // Each move sets the device's value at once, marked manual, and then shows the bar's
        // position.
        bar->OnChange = [amp, property, bar, number](TObject*) {
            amp->Set(property, bar->Position(), VideoProcAmp_Flags_Manual);
            number->SetCaption(std::to_string(bar->Position()));
        };
        ++row;
    }
    return true;
}

bool add_deinterlace_page(TForm* form, TPageControl* pages, IUnknown* object,
                          std::shared_ptr<IDeinterlaceControl>& keep) {
    // Same ownership as the picture page: keep holds the reference that the combo box handlers use
    // through raw pointers.
    IDeinterlaceControl* control = query<IDeinterlaceControl>(object);
    if (!control) return false;
    keep = std::shared_ptr<IDeinterlaceControl>(control, release_interface{});
    TTabSheet* sheet = add_sheet(form, pages, "DeinterlacePage", "Deinterlace");
    vcl::place_named<TLabel>(form, sheet, "MethodLabel", 8, 14, 100, 16)->SetCaption("Method");
    auto* method = vcl::place_named<TComboBox>(form, sheet, "Method", 110, 10, 220, 21);
    method->SetStyle(csDropDownList);
    // An item's index is the method value: the current method selects an item by number, and the
    // selected index goes to put_Method. The list must therefore stay in the order of those
    // values.
    for (const char* m :
         {"Weave (fields as they come)", "Bob (one field, lines doubled)", "Blend (lines averaged)"})
        method->Items()->Add(m);
    LONG current = Deinterlace_Weave;
    // current starts at Deinterlace_Weave, and get_Method's result is not checked.
    control->get_Method(&current);
    method->SetItemIndex(int(current));
    method->OnChange = [control, method](TObject*) {
        // ItemIndex is -1 when nothing is selected, and that value is never written to the filter.
        if (method->ItemIndex() >= 0) control->put_Method(LONG(method->ItemIndex()));
    };
    vcl::place_named<TLabel>(form, sheet, "FieldLabel", 8, 46, 100, 16)->SetCaption("Field kept");
    auto* field = vcl::place_named<TComboBox>(form, sheet, "FieldOrder", 110, 42, 220, 21);
    field->SetStyle(csDropDownList);
    field->Items()->Add("Top field (even lines)");
    field->Items()->Add("Bottom field (odd lines)");
    // Index 0 is the top field and 1 the bottom, used as the field order value both when it is
    // read and when it is written.
    LONG order = 0;
    control->get_FieldOrder(&order);
    field->SetItemIndex(int(order));
    field->OnChange = [control, field](TObject*) {
        if (field->ItemIndex() >= 0) control->put_FieldOrder(LONG(field->ItemIndex()));
    };
    return true;
}

// Returns S_OK in every case: shown, nothing it can show, or no objects.
HRESULT show_property_frame(const tvx::com::PropertyFrameRequest& request) {
    if (request.objects.empty()) return S_OK;
    IUnknown* object = request.objects.front();
    // Owned here and destroyed on return, after ShowModal, together with every tab and control.
    const vcl::owned_form<> owned(new TForm(nullptr));
    TForm* form = owned.get();
    form->SetName("PropertyFrame");
    form->SetBorderStyle(bsDialog);
    form->SetPosition(poScreenCenter);
    form->SetCaption(from_qt(QString::fromStdU16String(request.caption)));
    form->SetClientWidth(frame_width);
    // The 50 extra pixels below the pages hold the Close button, at page_height + 14.
    form->SetClientHeight(page_height + 50);
    auto* pages = vcl::place_named<TPageControl>(form, form, "Pages", 6, 6, frame_width - 12, page_height);
    // These are declared after owned, so they are released before the form is destroyed, once the
    // modal loop has ended.
    std::shared_ptr<IAMVideoProcAmp> amp;
    std::shared_ptr<IDeinterlaceControl> deinterlace;
    int shown = 0;
    for (const CLSID& page : request.pages) {
        // The !amp and !deinterlace tests drop a repeated page class, and an unknown class falls
        // through both tests.
        if (page == CLSID_VideoProcAmpPropertyPage && !amp)
            shown += add_picture_page(form, pages, object, amp) ? 1 : 0;
        else if (page == CLSID_DeinterlacePropertyPage && !deinterlace)
            shown += add_deinterlace_page(form, pages, object, deinterlace) ? 1 : 0;
    }
    // No recognised page could be built, so the empty form is destroyed without being shown.
    if (shown == 0) return S_OK;
    // Opens on the first tab that was added, in request order.
    pages->SetActivePageIndex(0);
    auto* close =
        vcl::place_named<TButton>(form, form, "CloseButton", frame_width - 87, page_height + 14, 75, 25);
    close->SetCaption("Close");
    close->SetDefault(true);
    // Close is both the default and the cancel button, so Enter goes through it.
    close->SetCancel(true);
    close->SetModalResult(mrOk);
    // Key preview lets Escape end the frame even when a track bar or combo box has focus. The
    // modal result is unused, because edits are already applied.
    form->SetKeyPreview(true);
    form->OnKeyDown = [form](TObject*, WORD& key, TShiftState) {
        if (key != VK_ESCAPE) return;
        key = 0;
        form->SetModalResult(mrCancel);
    };
    form->ShowModal();
    return S_OK;
}

} // namespace

void install_property_frames() {
    ensure_windows();
    tvx::com::set_property_frame_handler(show_property_frame);
}

} // namespace vcl
