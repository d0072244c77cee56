/*
 * Keeps the modifier keys and mouse buttons of the input event being handled, and answers
 * key-state queries from them. GetAsyncKeyState instead asks the toolkit for the state at the
 * moment of the call. The file also maps between toolkit key codes and virtual-key codes in both
 * directions. It answers system metrics either as fixed sizes or from the primary screen.
 */
#include "platform/input_state.h"

#include <QGuiApplication>
#include <QScreen>

namespace {
// Written only by RecordInputState; until the first call both are empty, so GetKeyState reports
// every key as up.
Qt::KeyboardModifiers gModifiers;
Qt::MouseButtons gButtons;

// Only Shift, Control, Alt and the three mouse buttons are known; any other key reads as up. A
// pressed key returns only the high bit of the 16-bit result set, a released one returns 0, and no
// other bit is ever set.
int16_t StateOf(int32_t virtualKey, Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  bool down = false;
  switch (virtualKey) {
    case VK_SHIFT: down = modifiers & Qt::ShiftModifier; break;
    case VK_CONTROL: down = modifiers & Qt::ControlModifier; break;
    case VK_MENU: down = modifiers & Qt::AltModifier; break;
    case VK_LBUTTON: down = buttons & Qt::LeftButton; break;
    case VK_RBUTTON: down = buttons & Qt::RightButton; break;
    case VK_MBUTTON: down = buttons & Qt::MiddleButton; break;
    default: break;
  }
  return down ? static_cast<int16_t>(0x8000) : 0;
}

}  // namespace

void RecordInputState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  gModifiers = modifiers;
  gButtons = buttons;
}

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  TShiftState s;
  if (modifiers & Qt::ShiftModifier) s += ssShift;
  if (modifiers & Qt::AltModifier) s += ssAlt;
  if (modifiers & Qt::ControlModifier) s += ssCtrl;
  if (buttons & Qt::LeftButton) s += ssLeft;
  if (buttons & Qt::RightButton) s += ssRight;
  if (buttons & Qt::MiddleButton) s += ssMiddle;
  return s;
}

namespace {

// Keys other than letters, digits and function keys; where two toolkit keys give one code,
// the first is the one the code stands for.
constexpr struct {
  int qt;
  uint16_t vk;
} kKeyTable[] = {
    {Qt::Key_Backspace, VK_BACK},   {Qt::Key_Tab, VK_TAB},          {Qt::Key_Return, VK_RETURN},
    {Qt::Key_Enter, VK_RETURN},     {Qt::Key_Shift, VK_SHIFT},      {Qt::Key_Control, VK_CONTROL},
    {Qt::Key_Alt, VK_MENU},         {Qt::Key_Escape, VK_ESCAPE},    {Qt::Key_Space, VK_SPACE},
    {Qt::Key_PageUp, VK_PRIOR},     {Qt::Key_PageDown, VK_NEXT},    {Qt::Key_End, VK_END},
    {Qt::Key_Home, VK_HOME},        {Qt::Key_Left, VK_LEFT},        {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},      {Qt::Key_Down, VK_DOWN},        {Qt::Key_Insert, VK_INSERT},
    {Qt::Key_Delete, VK_DELETE},    {Qt::Key_Asterisk, VK_MULTIPLY}, {Qt::Key_Plus, VK_OEM_PLUS},
    {Qt::Key_Minus, VK_OEM_MINUS},  {Qt::Key_Slash, VK_DIVIDE},     {Qt::Key_Equal, VK_OEM_PLUS},
};

bool IsLetterOrDigit(int key) {
  return (key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9);
}

}  // namespace

uint16_t VirtualKeyOf(int key) {
  // Letters and digits have the same codes on both sides.
  if (IsLetterOrDigit(key)) return static_cast<uint16_t>(key);
  // F1 to F12 are consecutive on both sides, so the offset carries over: F5 gives VK_F1 plus four.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return static_cast<uint16_t>(VK_F1 + (key - Qt::Key_F1));
  // Linear search of the table; Key_Return and Key_Enter both come out as VK_RETURN.
  for (const auto& entry : kKeyTable)
    if (entry.qt == key) return entry.vk;
  return 0;
}

// Reverse of VirtualKeyOf. Where two toolkit keys share a code, the table's first entry wins, so
// VK_RETURN gives Key_Return and VK_OEM_PLUS gives Key_Plus. Letters and digits pass through
// unchanged, and 0 comes back for codes with no key.
int QtKeyOf(uint16_t virtualKey) {
  if (IsLetterOrDigit(virtualKey)) return virtualKey;
  if (virtualKey >= VK_F1 && virtualKey <= VK_F12) return Qt::Key_F1 + (virtualKey - VK_F1);
  for (const auto& entry : kKeyTable)
    if (entry.vk == virtualKey) return entry.qt;
  return 0;
}

// Reads the state stored by the last RecordInputState call, that is, as of the event being
// handled, not the live keyboard.
int16_t GetKeyState(int32_t virtualKey) { return StateOf(virtualKey, gModifiers, gButtons); }

int16_t GetAsyncKeyState(int32_t virtualKey) {
  // Without an application object there is nothing to ask, so every key reads as up.
  if (!qGuiApp) return 0;
  return StateOf(virtualKey, QGuiApplication::queryKeyboardModifiers(), QGuiApplication::mouseButtons());
}

// The toolkit hands us logical buttons, a left-handed mapping already applied, so the
// left button is always the primary one here.
bool MouseButtonsSwapped() { return false; }

int32_t ScreenColorDepth() {
  // Falls back to 24 bits when there is no application or no primary screen.
  const QScreen* screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
  return screen ? screen->depth() : 24;
}

int32_t GetSystemMetrics(TSystemMetric metric) {
  switch (metric) {
    // Frame and scroll bar sizes are fixed pixel counts. The screen size comes from the primary
    // screen's geometry, or 1024 by 768 when there is none. Metrics not listed give 0.
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 17;
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
      const QScreen* screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
      if (!screen) return metric == SM_CXSCREEN ? 1024 : 768;
      const QRect g = screen->geometry();
      return metric == SM_CXSCREEN ? g.width() : g.height();
    }
  }
  return 0;
}
