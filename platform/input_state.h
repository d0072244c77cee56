// Key and button state as of the input event being handled, recorded by the widgets as
// they receive events. Private to platform/.
#pragma once

#include <Qt>

#include "platform/controls.h"

void RecordInputState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);
TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);
// Our virtual-key code of a toolkit key (0 when there is none), and back.
uint16_t VirtualKeyOf(int qtKey);
int QtKeyOf(uint16_t virtualKey);
