#include "app/program.h"

#include <cstdio>

#include "app/main_form.h"
#include "app/program_arguments.h"
#include "dialog/open_dialog.h"
#include "platform/application.h"

namespace {

// The fit depends on the view's final size, which the window manager settles when it puts
// the window on screen: the file opens then (or after about two seconds at the latest).
void OpenWhenOnScreen(TForm1* form, const std::string& fileName, int32_t checksLeft) {
  if (Form1 != form) return;
  if (form->Exposed() || checksLeft <= 0) {
    form->OpenFile(fileName);
    return;
  }
  Application->QueueCall(
      [form, fileName, checksLeft] { OpenWhenOnScreen(form, fileName, checksLeft - 1); }, 20);
}

}  // namespace

void StartProgram(const std::string& fileName) {
  Application->MainFormOnTaskBar = true;
  Application->CreateForm(Form1);
  if (!fileName.empty()) {
    TForm1* form = Form1;
    Application->QueueCall([form, fileName] { OpenWhenOnScreen(form, fileName, 100); });
  }
}

int QuorvexMain(const std::vector<std::string>& arguments) {
  const TProgramArguments parsed = ParseProgramArguments(arguments);
  // Help and usage errors need no display.
  if (parsed.showHelp) {
    std::fputs(ProgramUsage().c_str(), stdout);
    return 0;
  }
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "quorvex: %s\n%s", parsed.error.c_str(), ProgramUsage().c_str());
    return 2;
  }
  Application->Initialize();
  // "Open Image" shows the open dialog with its preview.
  QVInstallOpenQuorvexDialog();
  StartProgram(parsed.fileName);
  Application->Run();
  return 0;
}
