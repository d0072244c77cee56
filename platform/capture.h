// Mouse capture across all controls. Private to platform/.
#pragma once

// Ends every control's mouse capture, telling each control that held it.
void CancelMouseCapture();
