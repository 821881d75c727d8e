#pragma once
// The shell's CD burning object: CoCreateInstance(CLSID_CDBurn, ..., IID_ICDBurn). It burns the
// staging folder (SHGetSpecialFolderPathA with CSIDL_CDBURN_AREA) to a blank disc in the first
// optical drive that can write, or, when the machine has none, into a disc image file that the
// operator chooses (see burn_interaction.h for the windows). The object lives in the tvx_shell
// library, which registers the class when it is loaded.

#include "platform/com/unknown.h"
#include "platform/win32/types.h"

inline constexpr CLSID CLSID_CDBurn = {
    0xfbeb8a05, 0xbeee, 0x4442, {0x80, 0x4e, 0x40, 0x9d, 0x6c, 0x45, 0x15, 0xe9}};
inline constexpr IID IID_ICDBurn = {
    0x3d73a659, 0xe5d0, 0x4d42, {0xaf, 0xc0, 0x51, 0x21, 0xba, 0x42, 0x5c, 0x8d}};

struct ICDBurn : IUnknown {
    static constexpr const IID& iid = IID_ICDBurn;
    using base_interface = IUnknown;

    // TRUE when a disc can be burned: the burning libraries work, and a disc goes to an optical
    // drive or else to an image file. Cheap: it scans no drive.
    virtual HRESULT HasRecordableDrive(BOOL* has_drive) = 0;

    // Burns the staging folder's files and folders with a modal progress window over owner, then
    // reads the disc back. S_OK only when the disc (or image) is complete and every file on it is
    // the same as in the folder; E_ABORT when the operator chose no image file or cancelled; E_FAIL
    // otherwise, after an error box owned by owner that says why. The folder is never changed.
    virtual HRESULT Burn(HWND owner) = 0;

protected:
    ~ICDBurn() = default;
};
