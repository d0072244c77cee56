// The whole program: the command line, the application object, the main window and the
// message loop.
#pragma once

#include <string>
#include <vector>

// Creates the main window and, when `fileName` is not empty, queues its opening for the
// first turn of the message loop, once the window is on screen. The application must be
// initialised.
void StartProgram(const std::string& fileName);

// main(): the exit code.
int QuorvexMain(const std::vector<std::string>& arguments);
