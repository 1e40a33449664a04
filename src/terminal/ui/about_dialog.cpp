#include "terminal/ui/about_dialog.h"

#include "terminal/ui/messenger.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>
#include <QVersionNumber>

namespace {

const QString kSupportMail = QStringLiteral("mailto:support@example.org");
const QString kWebPage = QStringLiteral("https://example.org/trelvin");

} // namespace

QString TfrmAbout::AboutText() {
    const QVersionNumber version = QVersionNumber::fromString(QApplication::applicationVersion());
    const QString description = qApp->property("FileDescription").toString();
    const QString copyright = qApp->property("LegalCopyright").toString();
    // The version needs four parts, as the last two are shown below. With fewer, or without a
    // description, the whole text is replaced by a notice.
    if (version.segmentCount() < 4 || description.isEmpty()) {
        return QStringLiteral("Информация о приложении\n не доступна.");
    }
    return description +
           QStringLiteral("\nВерсия %1.%2a Build (%3)\n")
               .arg(version.majorVersion())
               .arg(version.segmentAt(2))
               .arg(version.segmentAt(3)) +
           copyright;
}

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("О программе"));
    auto* icon = new QLabel;
    icon->setPixmap(QApplication::windowIcon().pixmap(48, 48));
    auto* text = new QLabel(AboutText());
    auto* links = new QLabel(QStringLiteral("<a href=\"%1\">Написать в поддержку</a> &nbsp; "
                                            "<a href=\"%2\">Страница программы</a>")
                                 .arg(kSupportMail, kWebPage));
    // The label emits this signal only while it is not set to open external links itself, which is
    // the default.
    connect(links, &QLabel::linkActivated, this, &TfrmAbout::LinkActivated);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(links);
    layout->addWidget(buttons);
}

void TfrmAbout::LinkActivated(const QString& link) {
    // False means the system could not hand the link over; the scheme then decides whether the
    // message names the mail client or the browser.
    if (!QDesktopServices::openUrl(QUrl(link))) {
        Messenger().Message(this, TMessenger::Error,
                            link.startsWith(QLatin1String("mailto:"))
                                ? QStringLiteral("Не удалось запустить почтового клиента")
                                : QStringLiteral("Не удалось запустить браузер"));
    }
}
