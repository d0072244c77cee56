#include "platform/input_state.h"

#include <QGuiApplication>
#include <QScreen>

namespace {
Qt::KeyboardModifiers gModifiers;
Qt::MouseButtons gButtons;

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

uint16_t VirtualKeyOf(int key) {
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
    return static_cast<uint16_t>(key);
  }
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return static_cast<uint16_t>(VK_F1 + (key - Qt::Key_F1));
  switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Asterisk: return VK_MULTIPLY;
    case Qt::Key_Plus: return VK_OEM_PLUS;
    case Qt::Key_Minus: return VK_OEM_MINUS;
    case Qt::Key_Slash: return VK_DIVIDE;
    case Qt::Key_Equal: return VK_OEM_PLUS;
    default: return 0;
  }
}

int16_t GetKeyState(int32_t virtualKey) { return StateOf(virtualKey, gModifiers, gButtons); }

int16_t GetAsyncKeyState(int32_t virtualKey) {
  if (!qGuiApp) return 0;
  return StateOf(virtualKey, QGuiApplication::queryKeyboardModifiers(), QGuiApplication::mouseButtons());
}

// The toolkit hands us logical buttons, a left-handed mapping already applied, so the
// left button is always the primary one here.
bool MouseButtonsSwapped() { return false; }

int32_t ScreenColorDepth() {
  const QScreen* screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
  return screen ? screen->depth() : 24;
}

int32_t GetSystemMetrics(TSystemMetric metric) {
  switch (metric) {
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
