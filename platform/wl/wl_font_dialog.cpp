// The font dialog: the face typed in a field and completed from the faces
// fontconfig knows (Next Face steps through those that begin with what was
// typed), the size stepped through a list of sizes, OK and Cancel.
#include <cctype>
#include <string>
#include <vector>

#include "platform/wl/wl_dialog.h"
#include "platform/wl/wl_font.h"

namespace {

enum : int { kFaceField = 100, kSizeText = 101, kSmaller = 102, kLarger = 103, kNextFace = 104 };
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
        if (std::tolower(static_cast<unsigned char>(face[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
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

void ShowSize(WlHandle dialog, const Choice &c) {
    WlSetDlgItemText(dialog, kSizeText, ("Size: " + std::to_string(c.points)).c_str());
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
        WlSetDlgItemText(dialog, kFaceField, f.c_str());
        WlSendDlgItemMessage(dialog, kFaceField, EM_SETSEL, 0, 0xFFFFFFFF);
        return;
    }
    WlMessageBeep();
}

bool FontProc(WlHandle dialog, unsigned message, WlParam wparam, WlParam) {
    Choice &c = *choice;
    if (message == WM_INITDIALOG) {
        WlSetDlgItemText(dialog, kFaceField, c.face.c_str());
        WlSendDlgItemMessage(dialog, kFaceField, EM_SETSEL, 0, 0xFFFFFFFF);
        ShowSize(dialog, c);
        return true;
    }
    if (message != WM_COMMAND) return false;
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
    const WlDialogItem items[] = {
        {kWlDialogText, -1, "Font:", 1, 0, 34},
        {kWlDialogEdit, kFaceField, "", 1, 1, 34},
        {kWlDialogText, kSizeText, "", 1, 3, 12},
        // Return chooses the first button: OK.
        {kWlDialogButton, IDOK, "OK", 1, 8, 10},
        {kWlDialogButton, IDCANCEL, "Cancel", 12, 8, 10},
        {kWlDialogButton, kSmaller, "&Smaller", 1, 5, 10},
        {kWlDialogButton, kLarger, "&Larger", 12, 5, 10},
        {kWlDialogButton, kNextFace, "&Next Face", 23, 5, 12},
    };
    WlDialogTemplate layout{"Font", items, static_cast<int>(sizeof items / sizeof items[0]), 36, 11};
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
