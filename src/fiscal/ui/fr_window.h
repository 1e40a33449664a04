/*
 * A top-level window over a register that it refers to but does not own, so the register must
 * outlive it. The constructor calls each page builder once; they fill the edit fields and the
 * button list that the click handlers and Button() use afterwards.
 */
#pragma once

#include <QWidget>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TFiscalRegister;

// The register's service panel "Фискальный регистратор": test receipts,
// returns, the fiscal shift and the register's state, for the administrator.
class TFormFR : public QWidget {
    Q_OBJECT

public:
    explicit TFormFR(TFiscalRegister& ARegister, QWidget* AParent = nullptr);

    // Returns nullptr when no button has this caption.
    QPushButton* Button(const QString& ACaption) const;
    QPlainTextEdit* StateMemo() const { return MemoState; }

private:
    QWidget* CreateSalePage();
    QWidget* CreateReturnPage();
    QWidget* CreateSmenaPage();
    QWidget* CreatePropertiesPage();
    QPushButton* AddButton(QWidget* APage, const QString& ACaption);
    void Done(int AResult);
    void ShowState();

    TFiscalRegister& FRegister;
    QTabWidget* Pages = nullptr;
    QLineEdit* edtPrice = nullptr;
    QLineEdit* edtName = nullptr;
    QLineEdit* edtEmail = nullptr;
    QLineEdit* edtReturnSumma = nullptr;
    QLineEdit* edtFIO = nullptr;
    QLineEdit* edtINN = nullptr;
    QLineEdit* edtDescr = nullptr;
    QPlainTextEdit* MemoState = nullptr;
    // For lookup only; the pages own the buttons.
    QList<QPushButton*> FButtons;
};
