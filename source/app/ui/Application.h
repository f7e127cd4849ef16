#pragma once

#include <QApplication>
#include <QString>
#include <exception>
#include <functional>

// The title that start-up gives the application; the main window takes it as its caption and
// the error box of the message loop as its caption.
inline constexpr const char* ProgramTitle = "tarnwick v1.0";

QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

// The application object. An exception that escapes an event handler is caught here, shown in the
// error box, and the program goes on with the next event.
class TApplication : public QApplication {
  public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The text of the error box: the message with "." appended when the code of its last character is
// greater than that of ".", so that a message ending in ".", ")", "!" or a space gets nothing.
QString WithFullStop(const QString& message);

// The text the error box shows for an error, before WithFullStop: a file it names with a control
// character is quoted as GNU tools quote such names.
QString ErrorText(const std::exception& error);

// Shows the error box for the exception being handled (caption: the application title, error
// icon, one OK) and returns; never throws.
void HandleException(std::exception_ptr error);

// Runs a handler and shows any exception escaping it in the error box, so that no exception
// unwinds through the toolkit's own frames.
template <class THandler> void Guarded(THandler&& handler) noexcept {
    try {
        handler();
    } catch (...) {
        HandleException(std::current_exception());
    }
}

// The modal part of the error box, given its caption and text. Tests install their own and get the
// previous one back; an empty function restores the real box.
using TErrorBoxRunner = std::function<void(const QString& caption, const QString& text)>;
TErrorBoxRunner SetErrorBoxRunner(TErrorBoxRunner runner);
