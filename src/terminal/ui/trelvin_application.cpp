/*
 * Passes events on to Qt and turns a std::exception from a handler into a report, giving false as
 * the event's result; with no reporter set, the exception ends here unreported.
 */
#include "terminal/ui/trelvin_application.h"

#include "terminal/ui/error_reporter.h"

TTrelvinApplication::TTrelvinApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TTrelvinApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        if (FReporter != nullptr) {
            FReporter->Report(ErrorInfoOf(e), {}, {},
                              TErrorReporter::WriteFile | TErrorReporter::ShowDialog, {});
        }
    }
    return false;
}
