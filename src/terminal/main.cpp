/*
 * Starts the program: sets the application's details that the about box shows, opens the main
 * window and runs the event loop until it ends.
 */
#include "terminal/ui/main_window.h"
#include "terminal/ui/termination_signals.h"
#include "terminal/ui/trelvin_application.h"

int main(int argc, char* argv[]) {
    TTrelvinApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Trelvin"));
    QApplication::setApplicationVersion(QStringLiteral(TRELVIN_VERSION));
    app.setProperty("FileDescription",
                    QStringLiteral("Trelvin - терминал последовательного порта"));
    app.setProperty("LegalCopyright", QStringLiteral("Copyright (C) Trelvin"));

    TfrmMain window(TTrelvinPaths::ForProgram(QApplication::applicationFilePath()));
    app.SetReporter(&window.Reporter());
    InstallTerminationHandler(&window, [&window] { window.close(); });
    window.show();
    const int result = QApplication::exec();
    // The window is destroyed before app, so the pointer to its reporter is withdrawn first.
    app.SetReporter(nullptr);
    return result;
}
