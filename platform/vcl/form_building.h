#pragma once
// Helpers for forms that are built in code, one control per line: a control placed on its form, one
// control's own font, and an owner for a form that lives for one dialog (freed through the layer, so
// the controls it owns go with it).

#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/graphics.h"

#include <memory>

namespace vcl {

// A control owned by `owner` (it is freed with it), shown in `parent` at the given bounds.
template <class C>
C* place(TComponent* owner, TWinControl* parent, int left, int top, int width, int height) {
    auto* control = new C(owner);
    control->SetParent(parent);
    control->SetBounds(left, top, width, height);
    return control;
}

// The same under a name that tests and handlers find it by.
template <class C>
C* place_named(TComponent* owner, TWinControl* parent, const char* name, int left, int top, int width,
               int height) {
    auto* control = new C(owner);
    control->SetName(name);
    control->SetParent(parent);
    control->SetBounds(left, top, width, height);
    return control;
}

// The control's own font: its current one with another face, pixel height and weight, in the Russian
// character set, and in `color` unless that is clNone.
inline void set_font(TControl* control, const char* name, int height, bool bold, TColor color = clNone) {
    TFont font;
    font.Assign(*control->Font());
    font.SetName(name);
    font.SetHeight(-height);
    font.SetCharset(RUSSIAN_CHARSET);
    font.SetStyle(bold ? TFontStyles() << fsBold : TFontStyles());
    if (color != clNone) font.SetColor(color);
    control->SetFont(&font);
}

struct free_form {
    void operator()(TCustomForm* form) const { TObject::Free(form); }
};
// A form freed when the dialog that shows it ends.
template <class F = TForm> using owned_form = std::unique_ptr<F, free_form>;

} // namespace vcl
