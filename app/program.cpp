#include "app/program.h"

#include <cstdio>

#include "app/main_form.h"
#include "app/program_arguments.h"
#include "dialog/open_dialog.h"
#include "platform/application.h"

void StartProgram(const std::string& fileName) {
  Application->MainFormOnTaskBar = true;
  Application->CreateForm(Form1);
  if (!fileName.empty()) {
    // The reads start at once; the file is put in place once the window is on screen, whose
    // final size the fit depends on.
    TForm1* form = Form1;
    Application->QueueCall([form, fileName] {
      if (Form1 == form) form->OpenFile(fileName, true);
    });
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
