/*
 * Turns the command-line arguments into one file name, a help request or an error, and supplies
 * the usage text. Arguments are read left to right, and the first error ends the scan.
 */
#include "app/program_arguments.h"

TProgramArguments ParseProgramArguments(const std::vector<std::string>& arguments) {
  TProgramArguments parsed;
  bool optionsEnded = false;
  for (const std::string& argument : arguments) {
    // Help does not end the scan, so a later bad argument still sets the error; the caller checks
    // showHelp first.
    if (!optionsEnded && (argument == "--help" || argument == "-h")) {
      parsed.showHelp = true;
    } else if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
      parsed.error = "unknown option \"" + argument + "\"";
    } else if (parsed.fileName.empty() && !argument.empty()) {
      parsed.fileName = argument;
    } else {
      parsed.error = "only one file can be opened at a time";
    }
    // Returning at once keeps the first error: for "a b -x" the second file is reported, not the
    // unknown option.
    if (!parsed.error.empty()) return parsed;
  }
  return parsed;
}

std::string ProgramUsage() {
  return "usage: quorvex [FILE]\n"
         "\n"
         "Opens FILE (an image, or a layers file *.lyr) in the viewer, with the layers file saved\n"
         "beside an image (FILE.lyr), fitted to the window. Without FILE the window opens empty;\n"
         "use \"Open Image\" or drop a file on the window.\n"
         "\n"
         "  -h, --help   show this text and exit\n"
         "  --           the next argument is the file, even if it begins with '-'\n";
}
