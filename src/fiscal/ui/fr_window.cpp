/*
 * Builds a four-page window whose buttons pass orders to the register, and shows the outcome in
 * one of two ways. Orders such as a sale, a return or a shift opening hand their int result to
 * Done, which opens a message box; state queries end in ShowState, which rewrites the memo under
 * the pages from the register's shared state. What goes through Link() is only queued for the link
 * thread, so its answer reaches that state later.
 */
#include "fiscal/ui/fr_window.h"

#include "data/clock.h"
#include "data/money.h"
#include "fiscal/fiscal_register.h"
#include "fiscal/link_fr_thread.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Compared with TypeFR() to decide which service buttons are shown, so it must equal the value
// reported for the serial register.
constexpr int kTypeSerial = 1;

} // namespace

TFormFR::TFormFR(TFiscalRegister& ARegister, QWidget* AParent)
    : QWidget(AParent, Qt::Window), FRegister(ARegister) {
    setWindowTitle(QStringLiteral("Фискальный регистратор"));
    auto* layout = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    Pages->addTab(CreateSalePage(), QStringLiteral("Продажа"));
    Pages->addTab(CreateReturnPage(), QStringLiteral("Возврат"));
    Pages->addTab(CreateSmenaPage(), QStringLiteral("Смены"));
    Pages->addTab(CreatePropertiesPage(), QStringLiteral("Свойства"));
    layout->addWidget(Pages);
    // Created after the pages although their handlers write to it: they run only on a click, when
    // the constructor has finished.
    MemoState = new QPlainTextEdit(this);
    MemoState->setReadOnly(true);
    MemoState->setMinimumHeight(140);
    layout->addWidget(MemoState);
    resize(520, 420);
}

QPushButton* TFormFR::AddButton(QWidget* APage, const QString& ACaption) {
    auto* button = new QPushButton(ACaption, APage);
    FButtons.append(button);
    return button;
}

// The caption is the key: the first button added with this text wins, so each new button needs a
// caption of its own. An unknown caption gives nullptr.
QPushButton* TFormFR::Button(const QString& ACaption) const {
    for (QPushButton* button : FButtons) {
        if (button->text() == ACaption) {
            return button;
        }
    }
    return nullptr;
}

// Only exactly 1 counts as success. The box is modal, so the click handler does not go on until it
// is closed.
void TFormFR::Done(int AResult) {
    if (AResult == 1) {
        QMessageBox::information(this, QStringLiteral("Информация"),
                                 QStringLiteral("Операция выполнена"));
    } else {
        QMessageBox::warning(this, QStringLiteral("Ошибка!"),
                             QStringLiteral("Операция не выполнена"));
    }
}

QWidget* TFormFR::CreateSalePage() {
    auto* page = new QWidget(this);
    auto* form = new QFormLayout(page);
    edtPrice = new QLineEdit(QStringLiteral("1"), page);
    edtName = new QLineEdit(QStringLiteral("Мойка автомобиля"), page);
    edtEmail = new QLineEdit(page);
    form->addRow(QStringLiteral("Цена:"), edtPrice);
    form->addRow(QStringLiteral("Наименование:"), edtName);
    form->addRow(QStringLiteral("E-mail:"), edtEmail);
    auto* sale = AddButton(page, QStringLiteral("Продажа"));
    auto* cancel = AddButton(page, QStringLiteral("Аннулировать"));
    auto* test = AddButton(page, QStringLiteral("Тест"));
    form->addRow(sale);
    form->addRow(cancel);
    form->addRow(test);
    connect(sale, &QPushButton::clicked, this, [this] {
        // The 1 is the cash payment type. No card is passed, so the contact for the electronic
        // receipt comes from the e-mail field.
        Done(FRegister.DoCheck(ReadAmountText(edtPrice->text(), TAmountField::AmountEntry), 1,
                               nullptr, edtName->text(), edtEmail->text().trimmed()));
    });
    connect(cancel, &QPushButton::clicked, this, [this] { Done(FRegister.DoCancelReceipt()); });
    connect(test, &QPushButton::clicked, this, [this] {
        // The same order as a sale, with the price from the same field and paid in cash; only the
        // item text is fixed and the contact left empty.
        Done(FRegister.DoCheck(ReadAmountText(edtPrice->text(), TAmountField::AmountEntry), 1,
                               nullptr, QStringLiteral("Проверка печати"), {}));
    });
    return page;
}

QWidget* TFormFR::CreateReturnPage() {
    auto* page = new QWidget(this);
    auto* form = new QFormLayout(page);
    edtReturnSumma = new QLineEdit(page);
    edtFIO = new QLineEdit(page);
    edtINN = new QLineEdit(page);
    edtDescr = new QLineEdit(page);
    form->addRow(QStringLiteral("Сумма:"), edtReturnSumma);
    form->addRow(QStringLiteral("ФИО:"), edtFIO);
    form->addRow(QStringLiteral("ИНН:"), edtINN);
    form->addRow(QStringLiteral("Описание:"), edtDescr);
    auto* button = AddButton(page, QStringLiteral("Возврат"));
    form->addRow(button);
    connect(button, &QPushButton::clicked, this, [this] {
        Done(FRegister.DoReturn(ReadAmountText(edtReturnSumma->text(), TAmountField::AmountEntry),
                                1, edtFIO->text(), edtINN->text(), edtDescr->text()));
    });
    return page;
}

QWidget* TFormFR::CreateSmenaPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* state = AddButton(page, QStringLiteral("Состояние смены"));
    auto* open = AddButton(page, QStringLiteral("Открыть смену"));
    auto* close = AddButton(page, QStringLiteral("Снять отчёт с гашением"));
    auto* report = AddButton(page, QStringLiteral("Снять отчёт без гашения"));
    auto* counters = AddButton(page, QStringLiteral("Запрос счетчиков"));
    for (QPushButton* button : {state, open, close, report, counters}) {
        layout->addWidget(button);
    }
    layout->addStretch();
    // The type is read once, while the page is built, so a window already open keeps its set of
    // buttons. Exactly one of the two is shown: counters for the serial register, the report
    // without closing for any other type. The hidden one can still be found through Button().
    const bool serial = FRegister.TypeFR() == kTypeSerial;
    counters->setVisible(serial);
    report->setVisible(!serial);
    connect(state, &QPushButton::clicked, this, [this] {
        // With a link the request is only queued, so ShowState below prints what is known at this
        // moment; the reply can be seen at a later press.
        if (FRegister.Link()) {
            FRegister.Link()->RunGetSmenState();
        } else {
            FRegister.DoGetState();
        }
        ShowState();
    });
    connect(open, &QPushButton::clicked, this, [this] { Done(FRegister.DoSmenaOpen()); });
    connect(close, &QPushButton::clicked, this, [this] { Done(FRegister.DoSmenaClose()); });
    connect(report, &QPushButton::clicked, this, [this] { Done(FRegister.DoSmenaReport()); });
    connect(counters, &QPushButton::clicked, this, [this] {
        if (FRegister.Link()) {
            FRegister.Link()->RunGetMoney();
        }
        ShowState();
    });
    return page;
}

QWidget* TFormFR::CreatePropertiesPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* state = AddButton(page, QStringLiteral("Запрос состояния"));
    auto* sync = AddButton(page, QStringLiteral("Синхронизировать время"));
    layout->addWidget(state);
    layout->addWidget(sync);
    layout->addStretch();
    sync->setVisible(FRegister.TypeFR() == kTypeSerial);
    connect(state, &QPushButton::clicked, this, [this] {
        FRegister.DoGetState();
        ShowState();
    });
    connect(sync, &QPushButton::clicked, this, [this] {
        if (FRegister.Link()) {
            // A 1 here means that the request was queued, not yet that the register's clock was
            // set.
            Done(FRegister.Link()->RunSetTime(CurrentClock().Now()));
        }
    });
    return page;
}

void TFormFR::ShowState() {
    // All lines are built from one copy, so they describe the same moment even if the link thread
    // updates the state meanwhile.
    const TFRSmenaState state = FRegister.State().Snapshot();
    QStringList lines;
    lines << QStringLiteral("Состояние: ") + ((state.StateFR & TFRState::kOnline) != 0
                                                  ? QStringLiteral("на связи")
                                                  : QStringLiteral("нет связи"));
    lines << QStringLiteral("Смена: ") +
                 (state.IsSmenaOpen
                      ? QStringLiteral("открыта №") + QString::number(state.SmenaNumber)
                      : QStringLiteral("закрыта, последняя №") +
                            QString::number(state.LastSmenaNumber));
    if (state.IsSmenaExpired) {
        lines << QStringLiteral("Смена длится более 24 часов");
    }
    lines << QStringLiteral("Чеков в смене: ") + QString::number(state.LastCheckNumber);
    // Sums are kept in hundredths: 12345 is shown as 123.45.
    lines << QStringLiteral("Наличные: ") +
                 QString::number(static_cast<double>(state.MoneySumma) / 100.0, 'f', 2);
    lines << QStringLiteral("Безналичные: ") +
                 QString::number(static_cast<double>(state.BeznalSumma) / 100.0, 'f', 2);
    if (state.LastErrorCode != 0) {
        // Upper case is applied to the digits alone, before they are joined to the prefix: code 26
        // reads 0x1A. There is no padding, so 10 reads 0xA.
        lines << QStringLiteral("Последняя ошибка: 0x") +
                     QString::number(state.LastErrorCode, 16).toUpper();
    }
    MemoState->setPlainText(lines.join(QLatin1Char('\n')));
}
