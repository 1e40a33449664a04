#pragma once

#include <QApplication>

class TErrorReporter;

// The application object: exceptions that reach the event loop are reported
// with the error report file and the error dialog instead of ending the program.
class TTrelvinApplication : public QApplication {
public:
    TTrelvinApplication(int& argc, char** argv);

    void SetReporter(const TErrorReporter* reporter) { FReporter = reporter; }
    bool notify(QObject* receiver, QEvent* event) override;

private:
    const TErrorReporter* FReporter = nullptr;
};
