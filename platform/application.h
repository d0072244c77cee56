// The application object: starts the windowing system, creates forms from their
// descriptions, runs the message loop, and shows exceptions that leave a handler.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "base/qvtypes.h"

class TForm;

class TApplication : public TObject {
 public:
  TApplication();
  ~TApplication() override;
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Starts the windowing system once (later calls do nothing). Without a display the
  // program ends here with one line on standard error and exit code 1.
  void Initialize();
  bool Initialized() const;

  // The main form's own window owns the taskbar button (no hidden application window).
  bool MainFormOnTaskBar = false;

  // Builds a form from its description (its constructor), stores it in `reference`, then
  // runs its OnCreate. The first form created becomes the main form. The application owns it.
  template <class T>
  void CreateForm(T*& reference) {
    T* form = new T();
    reference = form;
    AddForm(form);
  }
  TForm* MainForm() const { return mainForm_; }
  const std::vector<TForm*>& Forms() const { return forms_; }

  // Shows the main form and runs the message loop until it closes; the forms are freed
  // when it returns.
  void Run();
  // Handles pending events and returns.
  void ProcessMessages();
  // The same, leaving the user's keys and clicks for later: windows get shown and painted
  // while a long operation keeps the user waiting.
  void ProcessMessagesWithoutInput();
  // Handles pending events; when there are none, waits for the next one first.
  void HandleMessage();
  // Runs `call` on the window's thread at its next turn of the message loop (ending a
  // HandleMessage that waits). Callable from any thread; an exception leaving the call goes
  // to the default handler.
  void PostCall(std::function<void()> call);
  // Runs `call` on a later turn of the message loop, at the earliest after `delayMs`
  // milliseconds; an exception leaving it goes to the default handler.
  void QueueCall(std::function<void()> call, int32_t delayMs = 0);
  void Terminate();
  bool Terminated() const { return terminated_; }

  // Caption of message boxes: the program file's name without extension unless set.
  std::string Title() const;
  void SetTitle(const std::string& title) { title_ = title; }

  // Default exception handling: cancels mouse capture, then passes the exception to
  // OnException when assigned, else shows it with ShowException. The loop goes on.
  void HandleException(std::exception_ptr error);
  std::function<void(TObject* sender, const std::string& message)> OnException;
  // Error box with the message (a full stop appended when its last character sorts
  // after "."), the title as caption, an error icon and an OK button.
  void ShowException(const std::string& message);

  // Called by forms as they come and go.
  void RemoveForm(TForm* form);

 private:
  void AddForm(TForm* form);

  std::vector<TForm*> forms_;
  TForm* mainForm_ = nullptr;
  bool terminated_ = false;
  std::string title_;
};

extern TApplication* const Application;

// Runs a handler; an exception leaving it goes to the application's default handler.
template <class F>
void CallGuarded(F&& handler) {
  try {
    handler();
  } catch (...) {
    Application->HandleException(std::current_exception());
  }
}

// The text of an exception as the error box shows it (before the full stop).
std::string ExceptionMessage(std::exception_ptr error);
