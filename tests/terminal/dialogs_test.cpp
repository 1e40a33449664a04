/*
 * Drives the port settings, port list, error and about dialogs by setting their widgets and
 * calling their slots directly, so no dialog runs its own modal loop. Where a dialog may warn, a
 * recording messenger is created before it and the test reads the collected boxes. The port
 * settings travel from the port's parameters into the dialog by Load and back by Store, while the
 * port list is checked against pseudo-terminals, one of them held open by a port of the test.
 */
#include "terminal/core/com_port.h"
#include "terminal/pty_pair.h"
#include "terminal/terminal_test_support.h"
#include "terminal/ui/about_dialog.h"
#include "terminal/ui/error_dialog.h"
#include "terminal/ui/port_dialog.h"
#include "terminal/ui/port_list_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <gtest/gtest.h>

namespace {

TEST(PortDialogTest, TakesValuesAndRefusesWhatThePortCannotUse) {
    TRecordingMessenger messages;
    TComPort port;
    TfrmCommSettings dialog;
    port.Prm().SetName(QStringLiteral("/dev/pts/99"));
    port.Prm().SetBaudRate(31250);
    dialog.Load(port.Prm());
    // Values missing from the lists are added and selected.
    EXPECT_EQ(dialog.cmbName->currentText(), QStringLiteral("/dev/pts/99"));
    EXPECT_EQ(dialog.cmbBaudRate->currentText(), QStringLiteral("31250"));
    EXPECT_FALSE(dialog.chbRTS->isEnabled());

    dialog.cmbBaudRate->setCurrentText(QStringLiteral("115200"));
    dialog.cmbByteSize->setCurrentText(QStringLiteral("4"));
    EXPECT_FALSE(dialog.Refusal().isEmpty());
    // Accepting refused values shows one warning and leaves the result at Rejected. Store refuses
    // too and writes nothing, so the port keeps 31250 although the box already shows 115200.
    dialog.accept();
    ASSERT_EQ(messages.Boxes.size(), 1u);
    EXPECT_EQ(messages.Boxes[0].Kind, TMessenger::Warning);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.Store(port.Prm()));
    EXPECT_EQ(port.Prm().BaudRate(), 31250u);

    dialog.cmbByteSize->setCurrentText(QStringLiteral("7"));
    dialog.cmbParity->setCurrentIndex(2);
    // With seven data bits, index 1 is refused and the text names 1.5; index 2 is accepted and
    // reaches the port as StopBits 2.
    dialog.cmbStopBits->setCurrentIndex(1);
    EXPECT_TRUE(dialog.Refusal().contains(QStringLiteral("1.5")));
    dialog.cmbStopBits->setCurrentIndex(2);
    dialog.chbNoChange->setChecked(false);
    dialog.chbDTR->setChecked(true);
    ASSERT_TRUE(dialog.Store(port.Prm()));
    EXPECT_EQ(port.Prm().BaudRate(), 115200u);
    EXPECT_EQ(port.Prm().ByteSize(), 7);
    EXPECT_EQ(port.Prm().Parity(), 2);
    EXPECT_EQ(port.Prm().StopBits(), 2);
    EXPECT_FALSE(port.Prm().NoRTSDTR());
    EXPECT_TRUE(port.Prm().DTR());
}

TEST(PortListDialogTest, ShowsHeldPortsAsBusyAndWarnsOnChoosingOne) {
    TRecordingMessenger messages;
    TPtyPair held;
    TPtyPair free;
    TComPort port;
    port.Prm().SetName(held.SlavePath());
    port.Open();
    TfrmGetPorts dialog({held.SlavePath(), free.SlavePath()});
    ASSERT_GE(dialog.PortCount(), 2);
    // The two paths given to the constructor are expected as the last rows, after whatever ports
    // the machine has. With five rows, the held one is row 3 and the free one row 4.
    const int heldRow = dialog.PortCount() - 2;
    EXPECT_EQ(dialog.PortStatus(heldRow), QStringLiteral("занят"));
    EXPECT_EQ(dialog.PortStatus(heldRow + 1), QStringLiteral("доступен"));

    dialog.SelectRow(heldRow);
    // A busy port gives a warning but is not refused: it remains the selected port.
    dialog.accept();
    EXPECT_EQ(dialog.SelectedPort(), held.SlavePath());
    ASSERT_EQ(messages.Boxes.size(), 1u);
    EXPECT_EQ(messages.Boxes[0].Text,
              QStringLiteral("Выбран порт, который используется другим приложением!"));

    port.Close();
    // The row shows the released port as available after this refresh.
    dialog.btnRefreshClick();
    EXPECT_EQ(dialog.PortStatus(heldRow), QStringLiteral("доступен"));
}

TEST(ErrorDialogTest, DetailsOpenAndClose) {
    TErrorDialog dialog(
        {QString(), {QStringLiteral("EOSError"), QStringLiteral("gone"), 0}, {}, {}});
    EXPECT_FALSE(dialog.DetailsShown());
    dialog.btnDetailsClick();
    EXPECT_TRUE(dialog.DetailsShown());
    dialog.btnDetailsClick();
    EXPECT_FALSE(dialog.DetailsShown());
}

} // namespace

namespace {

TEST(AboutBoxTest, VersionLineNamesMajorReleaseAndBuild) {
    // These values belong to the application object that other tests share, so they are saved here
    // and put back at the end.
    const QString savedVersion = QApplication::applicationVersion();
    const QVariant savedDescription = qApp->property("FileDescription");
    const QVariant savedCopyright = qApp->property("LegalCopyright");
    QApplication::setApplicationVersion(QStringLiteral("2.7.5.318"));
    qApp->setProperty("FileDescription", QStringLiteral("Trelvin"));
    qApp->setProperty("LegalCopyright", QStringLiteral("(c) 2026"));
    EXPECT_EQ(TfrmAbout::AboutText(), "Trelvin\nВерсия 2.5a Build (318)\n(c) 2026");
    QApplication::setApplicationVersion(savedVersion);
    qApp->setProperty("FileDescription", savedDescription);
    qApp->setProperty("LegalCopyright", savedCopyright);
}

} // namespace
