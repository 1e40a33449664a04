/*
 * Keeps one process-wide pointer to the messenger in use, starting at a built-in one that shows
 * modal Qt boxes. Messenger() reads the pointer at each call, so a replacement takes effect from
 * the next message on.
 */
#include "terminal/ui/messenger.h"

#include "terminal/ui/error_dialog.h"

#include <QMessageBox>

namespace {

class TBoxMessenger final : public TMessenger {
public:
    void Message(QWidget* parent, TKind kind, const QString& text) override {
        const QString title = QStringLiteral("Trelvin");
        switch (kind) {
        case Information:
            QMessageBox::information(parent, title, text);
            break;
        case Warning:
            QMessageBox::warning(parent, title, text);
            break;
        case Error:
            QMessageBox::critical(parent, title, text);
            break;
        }
    }

    void ErrorDialog(QWidget* parent, const TErrorDialogData& data) override {
        TErrorDialog dialog(data, parent);
        dialog.exec();
    }
};

TBoxMessenger gBoxMessenger;
TMessenger* gMessenger = &gBoxMessenger;

} // namespace

TMessenger& Messenger() {
    return *gMessenger;
}

// Ownership does not move: a replacement must outlive its use, and passing the returned pointer
// back restores the former messenger.
TMessenger* SetMessenger(TMessenger* messenger) {
    TMessenger* previous = gMessenger;
    gMessenger = messenger != nullptr ? messenger : &gBoxMessenger;
    return previous;
}
