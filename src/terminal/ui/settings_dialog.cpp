/*
 * Builds a four-tab settings dialog and moves values between its widgets and a TTermOpt. Load
 * copies the options into the widgets, the user edits them, and TakeOptions reads the widgets
 * back; the options stay untouched in between, so a caller needs both calls around showing the
 * dialog. Most choices travel as radio group indexes, which makes the order of the captions part
 * of the meaning of the values. UpdateEnabled greys out the inputs that depend on a check box or
 * on the export choice.
 */
#include "terminal/ui/settings_dialog.h"

#include "terminal/ui/messenger.h"
#include "terminal/ui/radio_group.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Load casts a data form to its position in this list and TakeOptions passes the position to
// DataFormFromByte, so reordering the captions would change which form a choice selects.
const QStringList kForms = {QStringLiteral("HEX"), QStringLiteral("ASCII"),
                            QStringLiteral("DECIMAL")};

QLineEdit* NumberEdit() {
    auto* edit = new QLineEdit;
    edit->setMaximumWidth(90);
    return edit;
}

// A whole number in 0..32767, or the fallback with its two-line message.
qint64 CheckedNumber(const QLineEdit* edit, qint64 fallback, const QString& message) {
    // Empty text or letters leave ok false, while 40000 parses but fails the range check; both end
    // in the message and the fallback.
    bool ok = false;
    const int value = edit->text().trimmed().toInt(&ok);
    if (ok && value >= 0 && value <= 32767) {
        return value;
    }
    Messenger().Message(edit->window(), TMessenger::Error, message);
    return fallback;
}

} // namespace

TfrmTermSet::TfrmTermSet(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Настройки Trelvin"));
    auto* tabs = new QTabWidget;

    auto* general = new QWidget;
    auto* generalLayout = new QVBoxLayout(general);
    chbScroll = new QCheckBox(QStringLiteral("Прокручивать окно данных автоматически"));
    chbShowWrite =
        new QCheckBox(QStringLiteral("Выводить записанные в порт символы в окно данных"));
    chbShowHint =
        new QCheckBox(QStringLiteral("Показывать всплывающую подсказку над окном данных"));
    rgrWrTp = new TRadioGroup(QStringLiteral(" Вид элементов управления записью "),
                              {QStringLiteral("Простой"), QStringLiteral("Подробный"),
                               QStringLiteral("Протокол M-LINK 5 (Trace Mode)")});
    edtDelim = new QLineEdit;
    edtDelim->setMaximumWidth(60);
    // This button and the next become children of the same page, so Qt makes them exclusive as a
    // pair. The buttons inside the TRadioGroup boxes have other parents and do not take part.
    rbtEAsIs =
        new QRadioButton(QStringLiteral("Экспортировать обработанные данные (как в окне данных)"));
    rbtEPrc = new QRadioButton(QStringLiteral(
        "Экспортировать не обработанные данные (в том виде, в котором данные считаны с порта)"));
    rgrExprt = new TRadioGroup(QStringLiteral(" Тип экспортируемых данных "), kForms);
    generalLayout->addWidget(chbScroll);
    generalLayout->addWidget(chbShowWrite);
    generalLayout->addWidget(chbShowHint);
    generalLayout->addWidget(rgrWrTp);
    generalLayout->addWidget(
        new QLabel(QStringLiteral("При экспорте в текстовый файл использовать разделитель:")));
    generalLayout->addWidget(edtDelim);
    generalLayout->addWidget(rbtEAsIs);
    generalLayout->addWidget(rbtEPrc);
    generalLayout->addWidget(rgrExprt);
    generalLayout->addStretch();
    tabs->addTab(general, QStringLiteral("Общие"));

    auto* types = new QWidget;
    auto* typesLayout = new QVBoxLayout(types);
    rgrHexAscii = new TRadioGroup(QStringLiteral(" Окно данных "), kForms);
    rgrWriteTp = new TRadioGroup(QStringLiteral("Ввод данных "), kForms);
    rgrHint = new TRadioGroup(QStringLiteral(" Всплывающая подсказка "), kForms);
    auto* memo = new QPlainTextEdit(QStringLiteral(
        "HEX: каждый байт - две шестнадцатеричные цифры, байты разделяются одним пробелом "
        "(например: 40 01 2A).\n"
        "DEC: каждый байт - три десятичные цифры (000..255), байты разделяются точкой "
        "(например: 064.001.042)."));
    memo->setReadOnly(true);
    typesLayout->addWidget(rgrHexAscii);
    typesLayout->addWidget(rgrWriteTp);
    typesLayout->addWidget(rgrHint);
    typesLayout->addWidget(memo);
    tabs->addTab(types, QStringLiteral("Типы данных"));

    auto* processing = new QWidget;
    auto* processingLayout = new QFormLayout(processing);
    processingLayout->addRow(new QLabel(QStringLiteral("Начинать новую строку если:")));
    chbPause = new QCheckBox(QStringLiteral("пауза между двумя операциями чтения более (мсек):"));
    edtPause = NumberEdit();
    chbByte = new QCheckBox(QStringLiteral("первый байт считанной строки равен (HEX):"));
    edtByte = NumberEdit();
    edtLen = NumberEdit();
    processingLayout->addRow(chbPause, edtPause);
    processingLayout->addRow(chbByte, edtByte);
    processingLayout->addRow(QStringLiteral("длинна строки превысила (байт):"), edtLen);
    processingLayout->addRow(
        new QLabel(QStringLiteral("ПРИМЕЧАНИЕ: Записываемые данные не обрабатываются")));
    processingLayout->addRow(new QLabel(QStringLiteral(
        "ПРИМЕЧАНИЕ: Данные полученные за одну операцию чтения не разбиваются на строки")));
    tabs->addTab(processing, QStringLiteral("Обработка данных"));

    auto* writing = new QWidget;
    auto* writingLayout = new QFormLayout(writing);
    rgrCycle = new TRadioGroup(QStringLiteral(" Метод записи: "),
                               {QStringLiteral("Однократно"), QStringLiteral("Циклически")});
    edtWrPaus = NumberEdit();
    writingLayout->addRow(rgrCycle);
    writingLayout->addRow(QStringLiteral("Пауза между операциями записи (милисек):"), edtWrPaus);
    tabs->addTab(writing, QStringLiteral("Запись"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("ОК"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    // OK and Cancel only close the dialog with a result; the values leave it through TakeOptions.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);

    connect(chbPause, &QCheckBox::toggled, this, &TfrmTermSet::UpdateEnabled);
    connect(chbByte, &QCheckBox::toggled, this, &TfrmTermSet::UpdateEnabled);
    // Picking the other export button unchecks this one, so its toggled signal covers changes in
    // both directions.
    connect(rbtEPrc, &QRadioButton::toggled, this, &TfrmTermSet::UpdateEnabled);
}

// Disabling a field only blocks input. Its text stays, and TakeOptions reads and checks it whether
// or not its box is ticked.
void TfrmTermSet::UpdateEnabled() {
    edtPause->setEnabled(chbPause->isChecked());
    edtByte->setEnabled(chbByte->isChecked());
    rgrExprt->setEnabled(rbtEPrc->isChecked());
}

// Fills in every widget, so one dialog object can be loaded again with other options.
void TfrmTermSet::Load(const TTermOpt& opt, bool writing) {
    chbScroll->setChecked(opt.auto_scr);
    chbShowWrite->setChecked(opt.showWrite);
    chbShowHint->setChecked(opt.showhint);
    rgrWrTp->SetItemIndex(opt.wr_tp);
    edtDelim->setText(opt.delim);
    (opt.exptp == 0 ? rbtEAsIs : rbtEPrc)->setChecked(true);
    // An index that matches no button would leave the earlier choice standing, as SetItemIndex
    // ignores it.
    rgrExprt->SetItemIndex(static_cast<int>(opt.typeofexp));
    rgrHexAscii->SetItemIndex(static_cast<int>(opt.HEXASCII));
    rgrWriteTp->SetItemIndex(static_cast<int>(opt.writeData));
    rgrHint->SetItemIndex(static_cast<int>(opt.hint_data));
    chbPause->setChecked(opt.prcP);
    edtPause->setText(QString::number(opt.pause_m));
    chbByte->setChecked(opt.prcB);
    // Two upper-case hex digits with a leading zero: 64 is shown as 40 and 10 as 0A. TakeOptions
    // parses the text with the same base.
    edtByte->setText(QStringLiteral("%1").arg(opt.kr_bt, 2, 16, QLatin1Char('0')).toUpper());
    edtLen->setText(QString::number(opt.len_str));
    rgrCycle->SetItemIndex(opt.wr_cycle ? 1 : 0);
    edtWrPaus->setText(QString::number(opt.wr_pause));
    // Set in both directions, so loading again after the write has ended unlocks the three
    // controls. A locked radio group still reports its index, which lets TakeOptions return the
    // loaded choice.
    rgrCycle->setEnabled(!writing);
    edtWrPaus->setEnabled(!writing);
    rgrWrTp->setEnabled(!writing);
    // The toggled signals fire only when a state changes. In a new dialog, loading an unticked
    // option changes nothing, and without this call its field would stay enabled.
    UpdateEnabled();
}

// The simple choices are copied first, then the four typed numbers are checked one after another.
// Each refused number brings up its own message, so one call can show up to four.
void TfrmTermSet::TakeOptions(TTermOpt& opt) const {
    opt.auto_scr = chbScroll->isChecked();
    opt.showWrite = chbShowWrite->isChecked();
    opt.showhint = chbShowHint->isChecked();
    // The index is 0 to 2 here, never -1: the group starts with its first item chosen, and
    // SetItemIndex cannot clear the choice. The cast to a byte therefore keeps the value.
    opt.wr_tp = static_cast<quint8>(rgrWrTp->ItemIndex());
    opt.delim = edtDelim->text();
    // Load treats any value other than 0 as the second button, so such a value comes back from
    // here as 1.
    opt.exptp = rbtEPrc->isChecked() ? 1 : 0;
    opt.typeofexp = DataFormFromByte(rgrExprt->ItemIndex());
    opt.HEXASCII = DataFormFromByte(rgrHexAscii->ItemIndex());
    opt.writeData = DataFormFromByte(rgrWriteTp->ItemIndex());
    opt.hint_data = DataFormFromByte(rgrHint->ItemIndex());
    opt.prcP = chbPause->isChecked();
    opt.prcB = chbByte->isChecked();
    opt.wr_cycle = rgrCycle->ItemIndex() == 1;

    opt.len_str = CheckedNumber(edtLen, 5,
                                QStringLiteral("Максимальная длинна строки задана не корректно.\n"
                                               "Длина установлена равной 5"));
    opt.pause_m = CheckedNumber(edtPause, 50,
                                QStringLiteral("Пауза между байтами задана не корректно.\n"
                                               "Пауза установлена равной 50 мс"));
    opt.wr_pause =
        CheckedNumber(edtWrPaus, 1000,
                      QStringLiteral("Пауза между операциями записи задана не корректно.\n"
                                     "Пауза установлена равной 1000 мс"));
    bool ok = false;
    // Read as hexadecimal: 40 gives 64, and 1FF gives 511, which is above 255 and is refused. The
    // fallback of 64 will therefore appear as 40 the next time the dialog is loaded.
    const int byte = edtByte->text().trimmed().toInt(&ok, 16);
    if (ok && byte >= 0 && byte <= 255) {
        opt.kr_bt = static_cast<quint8>(byte);
    } else {
        Messenger().Message(window(), TMessenger::Error,
                            QStringLiteral("Критический байт задан не верно.\n"
                                           "Значение байта установлено равным 64"));
        opt.kr_bt = 64;
    }
}
