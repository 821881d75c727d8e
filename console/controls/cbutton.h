#pragma once
// TCButton: the console's picture button, a graphic control on its parent.
//
// It shows one prepared image per look: normal, highlighted (pointer over it), pressed, pressed and
// highlighted, disabled. The images are cut from a horizontal strip of one to three glyphs (the
// Picture, or the IMGIndex bitmap of the IMGList container), optionally traced with an outline whose
// outer ring takes Highlight_Color while the pointer is over the button, and carry the caption. Every
// property that shapes the images rebuilds them (AssignImage); painting draws one image and at most
// one icon (the ICOIndex bitmap of IMGList).
//
// With AutoPopup the button is a push button; without it the first click latches it (Down stays
// true) and the next one releases it. Only the left button changes the state; OnMouseDown, OnMouseUp,
// OnClick and OnDblClick fire as for any control.
//
// The pointer is tracked (the hover look) only by a button loaded from a form stream: Loaded sets
// OnMouseEnter and OnMouseLeave to the button's own handlers, replacing what was there. A button
// made in code never shows its hover look.

#include "console/controls/bitmap_container.h"
#include "platform/vcl/picture.h"
#include "platform/vcl/stdctrls.h"

#include <memory>

enum TCB_TextHAlign { cb_htop, cb_hcenter, cb_hbottom };
enum TCB_TextWAlign { cb_wleft, cb_wcenter, cb_wright };
enum TCButtonGlyph { cb_1, cb_2, cb_3 };

class TCButton : public TCustomLabel {
public:
    explicit TCButton(TComponent* AOwner);
    ~TCButton() override;

    // Looks, in the order of the internal state value.
    enum look { normal_look = 0, pressed_look = 1, hover_look = 2, latched_look = 3 };

    bool Autosize() const { return autosize_; }
    void set_autosize(bool v);
    TCB_TextHAlign AlignHeight() const { return align_h_; }
    void set_alignh(TCB_TextHAlign a);
    TCB_TextWAlign AlignWidth() const { return align_w_; }
    void set_alignw(TCB_TextWAlign a);
    TCButtonGlyph NumGlyphs() const { return glyphs_; }
    void set_nglyph(TCButtonGlyph g);
    // The owned font, made on first use; setfont copies a font into it.
    TFont* getfont();
    void setfont(TFont* f);
    bool DrawTextOut() const { return draw_text_out_; }
    void set_drawtxtout(bool v);
    int CaptionPosX() const { return caption_x_; }
    int CaptionPosY() const { return caption_y_; }
    void set_tpx(int v);
    void set_tpy(int v);
    int HighLightZone() const { return highlight_zone_; }
    void SetHighLightZone(int v) { highlight_zone_ = v; }
    const std::string& get_caption() const { return Caption(); }
    void set_caption(const std::string& s);
    int get_left() const { return Left(); }
    int get_top() const { return Top(); }
    int get_width() const { return Width(); }
    int get_height() const { return Height(); }
    void set_left(int v);
    void set_top(int v);
    void set_width(int v);
    void set_height(int v);
    // The picture, made empty on first use.
    TPicture* GetPicture();
    // Copies the picture in (null: none); a picture without pixels is dropped.
    void SetPicture(TPicture* p);
    int Grouped() const { return grouped_; }
    void SetGrouped(int v) { grouped_ = v; }
    bool AutoPopup() const { return auto_popup_; }
    void SetAutoPopup(bool v) { auto_popup_ = v; }
    bool Down() const { return down_; }
    void set_down(bool v);
    TColor Highlight_Color() const { return highlight_color_; }
    void set_clhilight(TColor c);
    TColor Mask_Color() const { return mask_color_; }
    void set_clmask(TColor c);
    TColor OutLine_Color() const { return outline_color_; }
    void set_cloutline(TColor c);
    TColor OutLineText() const { return outline_text_; }
    void set_textoutline(TColor c);
    bool OutLine_Enable() const { return outline_; }
    void set_isoutline(bool v);
    bool Transparent() const { return transparent_; }
    void set_transparent(bool v);
    int ICOIndex() const { return ico_index_; }
    void set_icoindex(int v);
    bool ICOTransparent() const { return ico_transparent_; }
    void set_icotransp(bool v);
    int ICOshiftX() const { return ico_x_; }
    int ICOshiftY() const { return ico_y_; }
    void set_icoshiftX(int v);
    void set_icoshiftY(int v);
    int IMGIndex() const { return img_index_; }
    void set_imageindex(int v);
    TBitmapContainer* IMGList() const { return img_list_; }
    // The container is not owned; when it is destroyed the button drops it and rebuilds.
    void set_imagelist(TBitmapContainer* c);

    // Rebuilds the five images from the source bitmap.
    void AssignImage();
    // Invalidates the parent, so the background under the button is repainted.
    void UpdateBGND();

    // The state value (look) and whether the pointer is outside, for the layer's tests.
    int state() const { return state_; }
    bool pointer_outside() const { return outside_; }

    // The prepared images; null when absent. Each carries its own transparency.
    TBitmap* normal_image() const { return normal_.get(); }
    TBitmap* highlighted_image() const { return highlighted_.get(); }
    TBitmap* pressed_image() const { return pressed_.get(); }
    TBitmap* pressed_highlighted_image() const { return pressed_highlighted_.get(); }
    TBitmap* disabled_image() const { return disabled_.get(); }

protected:
    void Loaded() override;
    void Paint() override;
    void Click() override;
    void DblClick() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void EnabledChanged() override { Repaint(); }
    void TextChanged() override {}
    void FontChanged() override {}
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    void EnterZone();
    void LeaveZone();
    TBitmap* source();
    void draw_caption(int wi, int hi);
    void draw(TBitmap* b, int x = 0, int y = 0);
    void repaint_if_container();

    bool autosize_ = false;
    TCB_TextHAlign align_h_ = cb_hcenter;
    TCB_TextWAlign align_w_ = cb_wcenter;
    TCButtonGlyph glyphs_ = cb_1;
    std::unique_ptr<TFont> font_;
    bool draw_text_out_ = false;
    int caption_x_ = 0, caption_y_ = 0;
    int highlight_zone_ = 2;
    std::unique_ptr<TPicture> picture_;
    int grouped_ = 0;
    bool auto_popup_ = false;
    bool down_ = false;
    TColor highlight_color_ = 0x00FFFF;
    TColor mask_color_ = clBlack;
    TColor outline_color_ = 0xC0C0C0;
    TColor outline_text_ = 0x808080;
    bool outline_ = false;
    bool transparent_ = true;
    int ico_index_ = -1;
    bool ico_transparent_ = false;
    int ico_x_ = 0, ico_y_ = 0;
    int img_index_ = -1;
    TBitmapContainer* img_list_ = nullptr;

    int state_ = normal_look;
    bool outside_ = true;
    std::unique_ptr<TBitmap> normal_, highlighted_, pressed_, pressed_highlighted_, disabled_;
};

// Registers TCButton on the palette page "Plus".
void Register();
