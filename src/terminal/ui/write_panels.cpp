/*
 * Offers three panels for preparing data to write to the port: a plain line, a line assembled from
 * parts, and a frame made of separate byte fields. Each has a write button and a SendText method
 * that gives the panel's current text. The plain panel returns what is typed, while the other two
 * return the current entry of a list filled by their build buttons, so a build must succeed before
 * they have any text. ComposeExtLine and BuildMLinkFrame do the building and return either a
 * result or an error.
 */
#include "terminal/ui/write_panels.h"

#include "terminal/core/composers.h"
#include "terminal/ui/messenger.h"
#include "terminal/ui/radio_group.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TWritePanel::TWritePanel(TFormSource form, QWidget* parent)
    : QWidget(parent), FForm(std::move(form)) {}

// The button starts disabled and gets no click connection here. The caller must put it into a
// layout, and a second call on the same panel would replace the pointer kept in FWriteButton.
QPushButton* TWritePanel::MakeWriteButton(const QString& objectName) {
    FWriteButton = new QPushButton(QStringLiteral("Запись"));
    FWriteButton->setObjectName(objectName);
    FWriteButton->setEnabled(false);
    return FWriteButton;
}

TEasyWritePanel::TEasyWritePanel(TFormSource form, QWidget* parent)
    : TWritePanel(std::move(form), parent) {
    edtWrite = new QLineEdit;
    edtWrite->setObjectName(QStringLiteral("edtWrite"));
    edtWrite->setToolTip(QStringLiteral("Ввод данных для записи в порт"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(edtWrite, 1);
    layout->addWidget(MakeWriteButton(QStringLiteral("btnWriteEx")));
}

QString TEasyWritePanel::SendText() const {
    return edtWrite->text();
}

TExtWritePanel::TExtWritePanel(TFormSource form, QWidget* parent)
    : TWritePanel(std::move(form), parent) {
    edtMainStr = new QLineEdit;
    chbKS = new QCheckBox(QStringLiteral("Добавлять"));
    // The chosen index is later cast to TChecksumMethod, so the captions must come in the order of
    // that enum.
    rgrKStype = new TRadioGroup(QStringLiteral("Метод"), ChecksumCaptions());
    rbtAllChars = new QRadioButton(QStringLiteral("Использовать все символы"));
    rbtRange = new QRadioButton(QStringLiteral("Использовать символы с"));
    rbtAllChars->setChecked(true);
    edtStartB = new QLineEdit(QStringLiteral("1"));
    edtStopB = new QLineEdit(QStringLiteral("1"));
    edtStartB->setMaximumWidth(50);
    edtStopB->setMaximumWidth(50);
    chbAddStr = new QCheckBox(QStringLiteral("Дополнительная строка"));
    edtAddStr = new QLineEdit;
    chbCRLF = new QCheckBox(QStringLiteral("Конец строки"));
    rgrCRLF = new TRadioGroup(QString(), {QStringLiteral("Возврат каретки + Перевод строки"),
                                          QStringLiteral("Возврат каретки"),
                                          QStringLiteral("Перевод строки")});
    // Preselects the carriage return alone. The index is passed on as EolKind: 0 for both
    // characters, 1 for carriage return, 2 for line feed.
    rgrCRLF->SetItemIndex(1);
    lbRes = new QLabel;
    auto* make = new QPushButton(QStringLiteral("Собрать и добавить в список"));
    make->setObjectName(QStringLiteral("btnExtMake"));
    cmbWrExt = new QComboBox;
    cmbWrExt->setObjectName(QStringLiteral("cmbWrExt"));

    auto* checksum = new QGroupBox(QStringLiteral("Контрольная сумма"));
    auto* checksumLayout = new QGridLayout(checksum);
    checksumLayout->addWidget(chbKS, 0, 0);
    checksumLayout->addWidget(rgrKStype, 1, 0, 4, 1);
    checksumLayout->addWidget(rbtAllChars, 1, 1, 1, 3);
    checksumLayout->addWidget(rbtRange, 2, 1);
    checksumLayout->addWidget(edtStartB, 2, 2);
    checksumLayout->addWidget(new QLabel(QStringLiteral("по")), 2, 3);
    checksumLayout->addWidget(edtStopB, 2, 4);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(new QLabel(QStringLiteral("Основная строка:")));
    layout->addWidget(edtMainStr);
    layout->addWidget(checksum);
    layout->addWidget(chbAddStr);
    layout->addWidget(edtAddStr);
    layout->addWidget(chbCRLF);
    layout->addWidget(rgrCRLF);
    layout->addWidget(lbRes);
    layout->addWidget(make);
    auto* sendRow = new QHBoxLayout;
    sendRow->addWidget(cmbWrExt, 1);
    sendRow->addWidget(MakeWriteButton(QStringLiteral("btnExtWrite2")));
    layout->addLayout(sendRow);

    connect(make, &QPushButton::clicked, this, &TExtWritePanel::btnExtMakeClick);
    for (QCheckBox* box : {chbKS, chbAddStr, chbCRLF}) {
        connect(box, &QCheckBox::toggled, this, &TExtWritePanel::UpdateControls);
    }
    // One connection is enough for the pair: choosing all characters unchecks this button, which
    // also emits toggled.
    connect(rbtRange, &QRadioButton::toggled, this, &TExtWritePanel::UpdateControls);
    connect(rgrKStype, &TRadioGroup::Changed, this, &TExtWritePanel::UpdateControls);
    connect(rgrCRLF, &TRadioGroup::Changed, this, &TExtWritePanel::UpdateControls);
    // The controls were set up before the connections were made, so the enabled states and the
    // result label need this first call.
    UpdateControls();
}

// Empty until the first line has been built, since the list starts without entries.
QString TExtWritePanel::SendText() const {
    return cmbWrExt->currentText();
}

// Recomputes everything from the current controls, so it can be called after any change and in any
// order.
void TExtWritePanel::UpdateControls() {
    rgrKStype->setEnabled(chbKS->isChecked());
    rbtAllChars->setEnabled(chbKS->isChecked());
    rbtRange->setEnabled(chbKS->isChecked());
    // The range limits need both the checksum box and the range button. Unticking the checksum
    // disables them but leaves the range choice in place for when it is ticked again.
    edtStartB->setEnabled(chbKS->isChecked() && rbtRange->isChecked());
    edtStopB->setEnabled(chbKS->isChecked() && rbtRange->isChecked());
    edtAddStr->setEnabled(chbAddStr->isChecked());
    rgrCRLF->setEnabled(chbCRLF->isChecked());
    // The label names the chosen parts, not their contents. With only the end of line ticked and
    // its default choice, it reads "Результат: Основная строка + Возврат каретки".
    QString text = QStringLiteral("Результат: Основная строка");
    if (chbKS->isChecked()) {
        text += QStringLiteral(" + ") + rgrKStype->ItemCaption(rgrKStype->ItemIndex());
    }
    if (chbAddStr->isChecked()) {
        text += QStringLiteral(" + Дополнительная строка");
    }
    if (chbCRLF->isChecked()) {
        text += QStringLiteral(" + ") + rgrCRLF->ItemCaption(rgrCRLF->ItemIndex());
    }
    lbRes->setText(text);
}

// Hands over the contents of all fields, even disabled ones; the Use flags and WholeString tell
// the composer which of them were chosen.
void TExtWritePanel::btnExtMakeClick() {
    TExtLineRequest request;
    request.MainText = edtMainStr->text();
    request.UseChecksum = chbKS->isChecked();
    request.WholeString = rbtAllChars->isChecked();
    request.StartText = edtStartB->text();
    request.StopText = edtStopB->text();
    request.Method = static_cast<TChecksumMethod>(rgrKStype->ItemIndex());
    request.UseExtra = chbAddStr->isChecked();
    request.ExtraText = edtAddStr->text();
    request.UseEol = chbCRLF->isChecked();
    request.EolKind = rgrCRLF->ItemIndex();
    request.Form = Form();
    const auto result = ComposeExtLine(request);
    // The error has to be ruled out first, because std::get for the byte array throws if the
    // variant holds an error.
    if (const auto* error = std::get_if<TComposeError>(&result)) {
        Messenger().Message(window(), error->IsWarning ? TMessenger::Warning : TMessenger::Error,
                            error->Message);
        // The order is a contract with the composer, whose Field number indexes this array: 0 is
        // the main string, 1 and 2 the range limits, 3 the extra string. A Field of 2 puts the
        // focus in edtStopB.
        QLineEdit* const fields[] = {edtMainStr, edtStartB, edtStopB, edtAddStr};
        fields[error->Field]->setFocus();
        return;
    }
    // The entry is stored as text in the form current at this moment. Building the same line twice
    // adds it twice.
    cmbWrExt->insertItem(0, FormatData(std::get<QByteArray>(result), Form()));
    // Inserting above an existing selection keeps the older entry current, so the new line has to
    // be selected for SendText to return it.
    cmbWrExt->setCurrentIndex(0);
}

namespace {

struct TFieldText {
    const char* Caption;
    const char* Hint;
};

// The position in this table is the number of the byte field. Values wider than a byte take
// several entries, as with the channel number: low byte at 4, high byte at 5. The checksum must
// stay at 12, the index that the constructor and btnMakeClick use for it.
const TFieldText kMLinkFields[kMLinkFieldCount] = {
    {"@", "Стартовый символ"},
    {"F", "Код операции"},
    {"A", "Адрес узла"},
    {"a", "Атрибут канала"},
    {"n", "Номер канала (младший байт)"},
    {"n", "Номер канала (старший байт)"},
    {"q", "Число запрашиваемых каналов (младший байт)"},
    {"q", "Число запрашиваемых каналов (старший  байт)"},
    {"t", "Значение или время (зависит от кода операции)"},
    {"t", "Значение или время (зависит от кода операции)"},
    {"t", "Значение или время (зависит от кода операции)"},
    {"t", "Значение или время (зависит от кода операции)"},
    {"S", "Контрольная сумма"},
    {"*", "Стоповый символ"},
};

} // namespace

TMLinkPanel::TMLinkPanel(TFormSource form, QWidget* parent) : TWritePanel(std::move(form), parent) {
    auto* grid = new QGridLayout;
    const TMLinkFields initial = MLinkInitialFields();
    for (int i = 0; i < kMLinkFieldCount; ++i) {
        auto* caption = new QLabel(QString::fromUtf8(kMLinkFields[i].Caption));
        caption->setAlignment(Qt::AlignCenter);
        auto* edit = new QLineEdit(initial[static_cast<size_t>(i)]);
        // Field finds the edits by this name, so the two patterns must stay the same.
        edit->setObjectName(QStringLiteral("byte%1").arg(i));
        edit->setToolTip(QString::fromUtf8(kMLinkFields[i].Hint));
        edit->setMaximumWidth(34);
        // The checksum is not typed in; btnMakeClick writes it here after a successful build.
        edit->setReadOnly(i == 12);
        grid->addWidget(caption, 0, i);
        grid->addWidget(edit, 1, i);
    }
    auto* make = new QPushButton(QStringLiteral("Собрать"));
    make->setObjectName(QStringLiteral("btnMake"));
    cmbWrMl = new QComboBox;
    cmbWrMl->setObjectName(QStringLiteral("cmbWrMl"));
    auto* sendRow = new QHBoxLayout;
    sendRow->addWidget(make);
    sendRow->addWidget(cmbWrMl, 1);
    sendRow->addWidget(MakeWriteButton(QStringLiteral("btnWrMl2")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    // The edits have no parent until their grid joins the panel's layout. Only from here on are
    // they children of the panel, where Field can find them.
    layout->addLayout(grid);
    layout->addLayout(sendRow);
    connect(make, &QPushButton::clicked, this, &TMLinkPanel::btnMakeClick);
}

QString TMLinkPanel::SendText() const {
    return cmbWrMl->currentText();
}

// Searches the panel's children on each call and gives nullptr if no edit has that name.
QLineEdit* TMLinkPanel::Field(int index) const {
    return findChild<QLineEdit*>(QStringLiteral("byte%1").arg(index));
}

// Reads all fields, including the checksum text left by the last build, before building. Any
// failure returns early, leaving the list and the checksum field as they were.
void TMLinkPanel::btnMakeClick() {
    TMLinkFields fields;
    for (int i = 0; i < kMLinkFieldCount; ++i) {
        const QLineEdit* edit = Field(i);
        if (edit == nullptr) {
            Messenger().Message(window(), TMessenger::Error,
                                QStringLiteral("Компонент byte%1 не найден").arg(i));
            return;
        }
        fields[static_cast<size_t>(i)] = edit->text();
    }
    const auto result = BuildMLinkFrame(fields, Form());
    if (const auto* error = std::get_if<QString>(&result)) {
        Messenger().Message(window(), TMessenger::Error, *error);
        return;
    }
    const auto& frame = std::get<TMLinkFrame>(result);
    // Cannot be null here, as the loop above has already found every field.
    Field(12)->setText(frame.ChecksumText);
    cmbWrMl->insertItem(0, frame.LineText);
    // Makes the newest frame the one SendText returns.
    cmbWrMl->setCurrentIndex(0);
}
