/*
 * Turns exceptions from event handlers into an error box, so that the message loop can go on. Both
 * TApplication::notify and Guarded end in HandleException, which takes the text from the
 * exception, completes its full stop and hands it with the title to the installed runner, or to
 * the real box when there is none.
 */
#include "Application.h"

#include "Error.h"
#include "FileIO.h"
#include "ShownName.h"

#include <QMessageBox>
#include <new>
#include <stdexcept>

namespace {

// A local static is built on first use, so the title is usable whatever the order of static
// initialisation.
QString& TitleStore() {
    static QString title;
    return title;
}

TErrorBoxRunner& BoxRunner() {
    static TErrorBoxRunner runner;
    return runner;
}

void ShowRealErrorBox(const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
    box.exec();
}

// Rethrowing is how the stored exception gets its type back; error must not be null.
QString MessageOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return ErrorText(e);
    } catch (...) {
        return QStringLiteral("Unknown exception");
    }
}

} // namespace

QString ErrorText(const std::exception& error) {
    const auto* e = dynamic_cast<const TError*>(&error);
    if (!e) return QString::fromUtf8(error.what());
    // A write that failed midway names its file and the system's reason, as the converter does;
    // a name with a control character is quoted as the converter quotes it.
    if (e->Kind() == ErrorKind::Write && e->SystemError() != 0 && !e->Path().empty())
        return QString::fromStdString("Cannot write file " + QuotedName(AbsolutePath(e->Path())) + ". " +
                                      SystemErrorText(e->SystemError()));
    return QString::fromStdString(ShownErrorText(*e));
}

QString ApplicationTitle() {
    return TitleStore();
}

void SetApplicationTitle(const QString& title) {
    TitleStore() = title;
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleException(std::current_exception());
        // The failed event is reported as not handled.
        return false;
    }
}

QString WithFullStop(const QString& message) {
    // The empty test must come first, as back() needs a character. "Disk full" ends in code 108,
    // above the 46 of ".", and gets a stop; ")" is 41 and does not.
    if (!message.isEmpty() && message.back().unicode() > u'.') return message + u'.';
    return message;
}

void HandleException(std::exception_ptr error) {
    try {
        QString text = WithFullStop(MessageOf(error));
        if (BoxRunner())
            BoxRunner()(ApplicationTitle(), text);
        else
            ShowRealErrorBox(ApplicationTitle(), text);
    } catch (...) {
        // Reporting must not fail in turn: an error inside the box itself is dropped.
    }
}

TErrorBoxRunner SetErrorBoxRunner(TErrorBoxRunner runner) {
    // The moved-from runner is replaced at once; an empty previous one, handed back later, selects
    // the real box again.
    TErrorBoxRunner previous = std::move(BoxRunner());
    BoxRunner() = std::move(runner);
    return previous;
}
