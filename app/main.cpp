// Program start: the application object, the main window, the message loop.
#include "app/main_form.h"
#include "platform/application.h"

int main() {
  Application->Initialize();
  Application->MainFormOnTaskBar = true;
  Application->CreateForm(Form1);
  Application->Run();
  return 0;
}
