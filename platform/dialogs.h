// Message boxes. The box shown can be replaced by a function of one's own, so tests see
// what would be shown without a modal window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Buttons and icon, or-ed together. MB_SAVEDONTSAVECANCEL shows "Save" (answering IDYES),
// "Don't Save" (IDNO) and "Cancel" (IDCANCEL, also the answer of Escape).
enum : uint32_t {
  MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4,
  MB_SAVEDONTSAVECANCEL = 0x7,
  MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, MB_ICONWARNING = 0x30, MB_ICONINFORMATION = 0x40
};
// The button that closed the box.
enum : int32_t { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// Shows a modal box and returns the button pressed.
int32_t MessageBox(const std::string& text, const std::string& caption, uint32_t flags);

using TMessageBoxFunction =
    std::function<int32_t(const std::string& text, const std::string& caption, uint32_t flags)>;
// Replaces the box shown by MessageBox; an empty function restores the real one. Returns
// the function that was in place.
TMessageBoxFunction SetMessageBoxFunction(TMessageBoxFunction function);
