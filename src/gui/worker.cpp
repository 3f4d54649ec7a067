/*
 * Lets a computation run on its own thread while the window keeps serving events, and routes its
 * console lines and message boxes back to the window's thread. RunOffWindowThread spins a local
 * event loop on the caller's thread until the worker posts its quit. Console lines are posted
 * without waiting. Message boxes and the end of the program block until the window's thread has
 * run them.
 */
#include "gui/worker.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <cstdlib>
#include <exception>
#include <thread>

namespace geo {

void OnWindowThread(QObject* window, const std::function<void()>& f) {
  // Called from the window's thread, a blocking queued call would wait on the very loop it
  // occupies, so f runs directly.
  if (QThread::currentThread() == window->thread()) {
    f();
    return;
  }
  QMetaObject::invokeMethod(window, f, Qt::BlockingQueuedConnection);
}

void RunOffWindowThread(const std::function<void()>& work) {
  QEventLoop loop;
  std::exception_ptr thrown;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      thrown = std::current_exception();
    }
    // Queued behind what the work handed over, so that all of it is served
    // before the wait ends.
    QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  // Serves the window's events, and the lines the work posts, until the worker's queued quit
  // arrives.
  loop.exec();
  worker.join();
  // Rethrown only after join, since the worker holds loop and thrown by reference until it ends.
  if (thrown) std::rethrow_exception(thrown);
}

void WindowConsole::WriteLine(const std::string& line) {
  if (QThread::currentThread() == window_->thread()) {
    console_.WriteLine(line);
    return;
  }
  Console* console = &console_;
  // line is copied into the queued call because the caller's string may be gone when the window's
  // thread runs it. Posts from one thread to the window arrive in the order they were sent.
  QMetaObject::invokeMethod(window_, [console, line] { console->WriteLine(line); }, Qt::QueuedConnection);
}

void WindowConsole::EndProgram(int exitCode) {
  // An empty blocking call is queued behind every line this thread posted, so when it returns they
  // have all been written.
  OnWindowThread(window_, [] {});
  console_.EndProgram(exitCode);
  std::abort();  // not reached: the console's EndProgram does not return
}

void WindowMessages::ShowMessage(const std::string& text) {
  OnWindowThread(window_, [&] { boxes_.ShowMessage(text); });
}

void WindowMessages::ShowWarning(const std::string& text) {
  OnWindowThread(window_, [&] { boxes_.ShowWarning(text); });
}

bool WindowMessages::ShowError(const std::string& text) {
  bool goOn = true;
  OnWindowThread(window_, [&] { goOn = boxes_.ShowError(text); });
  return goOn;
}

}  // namespace geo
