// The font dialog: the faces fontconfig knows in a list to scroll and
// click, and a field to type one in, completed from them (Next Face steps
// through those that begin with what was typed, and the list follows the
// typing); the sizes in a list of their own and stepped by Smaller and
// Larger; OK and Cancel.
#include <iterator>
#include <string>
#include <vector>

#include "dig/ascii_case.h"
#include "platform/wl/wl_dialog.h"
#include "platform/wl/wl_font.h"

namespace {

enum : int { kFaceField = 100, kSizeText = 101, kSmaller = 102, kLarger = 103, kNextFace = 104, kFaceList = 105,
             kSizeList = 106 };
constexpr int kListRows = 8;
constexpr int kSizes[] = {6, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 28, 36, 48, 72};
constexpr size_t kFaceMax = 256;

struct Choice {
    std::vector<std::string> faces;
    std::string face;
    int points = 0;
    bool sizeChanged = false;
    std::string prefix;     // what Next Face completes
    std::string completed;  // the face it put in the field last
};

Choice *choice = nullptr;  // the dialog is modal: one at a time

bool StartsWith(const std::string &face, const std::string &prefix) {
    if (prefix.size() > face.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (text::AsciiLower(face[i]) != text::AsciiLower(prefix[i]))
            return false;
    return true;
}

// The face a typed text names: the face of that name in any case, else
// the first that begins with it; "" for none.
std::string Resolve(const Choice &c, const std::string &typed) {
    if (typed.empty()) return "";
    for (const std::string &f : c.faces)
        if (f.size() == typed.size() && StartsWith(f, typed)) return f;
    for (const std::string &f : c.faces)
        if (StartsWith(f, typed)) return f;
    return "";
}

std::string FieldText(WlHandle dialog) {
    char buffer[kFaceMax];
    WlGetDlgItemText(dialog, kFaceField, buffer, sizeof buffer);
    return buffer;
}

int IndexOf(const std::vector<std::string> &faces, const std::string &face) {
    for (size_t i = 0; i < faces.size(); ++i)
        if (faces[i] == face) return static_cast<int>(i);
    return -1;
}

void ShowSize(WlHandle dialog, const Choice &c) {
    WlSetDlgItemText(dialog, kSizeText, ("Size: " + std::to_string(c.points)).c_str());
    int line = -1;
    for (size_t i = 0; i < std::size(kSizes); ++i)
        if (kSizes[i] == c.points) line = static_cast<int>(i);
    WlSendDlgItemMessage(dialog, kSizeList, LB_SETCURSEL, static_cast<WlParam>(line), 0);
}

// The face shown in the field, selected whole so that typing replaces it.
void ShowFace(WlHandle dialog, const std::string &face) {
    WlSetDlgItemText(dialog, kFaceField, face.c_str());
    WlSendDlgItemMessage(dialog, kFaceField, EM_SETSEL, 0, 0xFFFFFFFF);
}

void StepSize(WlHandle dialog, Choice &c, bool larger) {
    int next = c.points;
    if (larger) {
        for (int s : kSizes)
            if (s > c.points) {
                next = s;
                break;
            }
    } else {
        for (int s : kSizes)
            if (s < c.points) next = s;
    }
    if (next == c.points) return WlMessageBeep();
    c.points = next;
    c.sizeChanged = true;
    ShowSize(dialog, c);
}

// The next face after the one shown that begins with what was typed.
void NextFace(WlHandle dialog, Choice &c) {
    std::string typed = FieldText(dialog);
    if (typed != c.completed) c.prefix = typed;
    size_t start = 0;
    for (size_t i = 0; i < c.faces.size(); ++i)
        if (c.faces[i] == typed) start = i + 1;
    for (size_t k = 0; k < c.faces.size(); ++k) {
        const std::string &f = c.faces[(start + k) % c.faces.size()];
        if (!StartsWith(f, c.prefix)) continue;
        c.completed = f;
        ShowFace(dialog, f);
        WlSendDlgItemMessage(dialog, kFaceList, LB_SETCURSEL, static_cast<WlParam>(IndexOf(c.faces, f)), 0);
        return;
    }
    WlMessageBeep();
}

// A line chosen in a list, or the field typed into.
void Notice(WlHandle dialog, Choice &c, int id, unsigned code) {
    if (id == kFaceList && code == LBN_SELCHANGE) {
        int line = static_cast<int>(WlSendDlgItemMessage(dialog, kFaceList, LB_GETCURSEL, 0, 0));
        if (line >= 0) ShowFace(dialog, c.faces[static_cast<size_t>(line)]);
    } else if (id == kSizeList && code == LBN_SELCHANGE) {
        int line = static_cast<int>(WlSendDlgItemMessage(dialog, kSizeList, LB_GETCURSEL, 0, 0));
        if (line < 0) return;
        c.points = kSizes[line];
        c.sizeChanged = true;
        ShowSize(dialog, c);
    } else if (id == kFaceField && code == EN_CHANGE) {
        // The list shows the face the typing names, the field keeps the typing.
        int line = IndexOf(c.faces, Resolve(c, FieldText(dialog)));
        if (line >= 0) WlSendDlgItemMessage(dialog, kFaceList, LB_SETCURSEL, static_cast<WlParam>(line), 0);
    }
}

bool FontProc(WlHandle dialog, unsigned message, WlParam wparam, WlParam) {
    Choice &c = *choice;
    if (message == WM_INITDIALOG) {
        for (const std::string &f : c.faces)
            WlSendDlgItemMessage(dialog, kFaceList, LB_ADDSTRING, 0, reinterpret_cast<WlParam>(f.c_str()));
        for (int points : kSizes)
            WlSendDlgItemMessage(dialog, kSizeList, LB_ADDSTRING, 0, reinterpret_cast<WlParam>(std::to_string(points).c_str()));
        ShowFace(dialog, c.face);
        WlSendDlgItemMessage(dialog, kFaceList, LB_SETCURSEL, static_cast<WlParam>(IndexOf(c.faces, Resolve(c, c.face))), 0);
        ShowSize(dialog, c);
        return true;
    }
    if (message != WM_COMMAND) return false;
    if (unsigned code = static_cast<unsigned>(WlHighWord(wparam)); code != 0) {
        Notice(dialog, c, WlLowWord(wparam), code);
        return true;
    }
    switch (static_cast<int>(wparam)) {
    case kSmaller: StepSize(dialog, c, false); return true;
    case kLarger: StepSize(dialog, c, true); return true;
    case kNextFace: NextFace(dialog, c); return true;
    case IDCANCEL: WlEndDialog(dialog, IDCANCEL); return true;
    case IDOK: {
        // A face no font has keeps the dialog open.
        std::string face = Resolve(c, FieldText(dialog));
        if (face.empty()) {
            WlMessageBeep();
            return true;
        }
        c.face = face;
        WlEndDialog(dialog, IDOK);
        return true;
    }
    default: return true;
    }
}

}  // namespace

bool WlChooseFont(WlHandle owner, WlLogFont *description) {
    if (description == nullptr || choice != nullptr) return false;
    Choice c;
    c.faces = WlFontFaces();
    WlLogFont start = *description;
    if (start.face.empty() || start.height == 0) {
        WlLogFont own;
        if (WlGetFontInfo(0, &own)) {
            if (start.face.empty()) start.face = own.face;
            if (start.height == 0) start.height = own.height;
        }
    }
    c.face = start.face;
    c.points = WlFontPointsOfHeight(start.height);
    WlDialogItem face_list{kWlDialogList, kFaceList, "", 1, 3, 30};
    face_list.rows = kListRows;
    WlDialogItem size_list{kWlDialogList, kSizeList, "", 32, 3, 6};
    size_list.rows = kListRows;
    const WlDialogItem items[] = {
        {kWlDialogText, -1, "Font:", 1, 0, 30},
        {kWlDialogEdit, kFaceField, "", 1, 1, 30},
        {kWlDialogText, kSizeText, "", 32, 1, 10},
        face_list,
        size_list,
        // Return chooses the first button: OK.
        {kWlDialogButton, IDOK, "OK", 40, 1, 12},
        {kWlDialogButton, IDCANCEL, "Cancel", 40, 3, 12},
        {kWlDialogButton, kSmaller, "&Smaller", 40, 5, 12},
        {kWlDialogButton, kLarger, "&Larger", 40, 7, 12},
        {kWlDialogButton, kNextFace, "&Next Face", 40, 9, 12},
    };
    WlDialogTemplate layout{"Font", items, static_cast<int>(sizeof items / sizeof items[0]), 53, 12};
    choice = &c;
    int answer = WlDialogBox(owner, layout, FontProc);
    choice = nullptr;
    if (answer != IDOK) return false;
    *description = start;
    description->face = c.face;
    // An unchanged size keeps the height as it was given.
    if (c.sizeChanged) description->height = WlFontHeightOfPoints(c.points);
    return true;
}
