/*
 * Declares the window that ties a serial port, a model of data rows and a set of options to the
 * widgets around them. Commands arrive through the public act...Execute methods, so outside code
 * can run them as plain calls without going through a menu. What the port reports has its own
 * private Port... handlers: data with its time, errors, signal states and warnings. The accessors
 * hand out the live parts rather than copies, so a change made through them acts on the running
 * window.
 */
#pragma once

#include "terminal/core/com_port.h"
#include "terminal/core/row_model.h"
#include "terminal/core/term_options.h"
#include "terminal/ui/error_reporter.h"

#include <QMainWindow>
#include <QUrl>
#include <array>
#include <functional>
#include <memory>

// Pointers are all this header needs, so the types stay incomplete here. Code that calls into a
// panel or dialog obtained from an accessor must include that class's own header.
class QAction;
class QActionGroup;
class QLabel;
class TEasyWritePanel;
class TExtWritePanel;
class TMLinkPanel;
class TDataListView;
class TStatusField;
class TWritePanel;
class TfrmDCB;
class TfrmSignals;
class TfrmTermSet;

// The files of the terminal: next to the program, named after it.
struct TTrelvinPaths {
    QString IniFile;
    QString ErrorFile;
    QString HelpFile;

    static TTrelvinPaths ForProgram(const QString& programPath);
};

// The terminal's main window: the rows of read and written data, the three
// write panels, the port actions and the settings.
class TfrmMain : public QMainWindow {
    Q_OBJECT

public:
    // The driver is taken by value, so the caller gives up its ownership. The default argument is
    // evaluated on each call, so a window built without a driver gets a fresh one.
    explicit TfrmMain(const TTrelvinPaths& paths,
                      std::unique_ptr<TSerialDriver> driver = CreateSystemSerialDriver(),
                      QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Port() and Rows() dereference their pointers unchecked, and neither field has an initializer
    // below. The constructor must set both before anything calls these.
    TComPort& Port() { return *FPort; }
    TRowModel& Rows() { return *FRows; }
    TTermOpt& Options() { return FOpt; }
    const TErrorReporter& Reporter() const { return FReporter; }
    TEasyWritePanel* EasyPanel() const { return FEasy; }
    TExtWritePanel* ExtPanel() const { return FExt; }
    TMLinkPanel* MLinkPanel() const { return FMLink; }
    TfrmSignals* SignalsWindow() const { return FSignals; }
    TfrmDCB* DcbWindow() const { return FDcb; }
    TfrmTermSet* TermSetDialog() const { return FTermSet; }
    TDataListView* DataList() const { return lvData; }
    QLabel* Popup() const { return FPopup; }
    QString StatusText(int panel) const;

    // Opens files and pages; replaceable so that nothing is launched in tests.
    void SetUrlOpener(std::function<bool(const QUrl&)> opener) { FUrlOpener = std::move(opener); }

    void actPortOpenExecute();
    void actPortCloseExecute();
    void actRunReadExecute();
    void actStopReadExecute();
    void actPortSetExecute();
    void actTermSetExecute();
    // Takes the values of the settings dialog over (its OK).
    void ApplyTermSet();
    void actSignExecute();
    void actExcelExecute();
    void actNotePadExecute();
    void actHelpExecute();
    void actAboutExecute();

    bool ExportToTextFile(const QString& path);
    // Writes the workbook; its path, or empty after "Excel не найден".
    QString ExportToSpreadsheet();
    void ArrangeWritePanel();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Qt calls this just for objects that had this window installed as their filter; returning
    // true stops the event from reaching the object.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The size is part of the type, so adding a panel means changing it here and in code that
    // spells it out.
    std::array<TWritePanel*, 3> Panels() const;
    void CreateActions();
    void CreateWidgets();
    // Tells the rows how many characters fill the message column.
    void UpdateFillingChars();
    void ReadSettings();
    void WriteSettings();
    void UpdatePortState();
    void SetStatus(int panel, const QString& text);

    void PortRead(bool isRead, const QByteArray& data, const QDateTime& time);
    void PortWrite(const QByteArray& data, const QDateTime& time);
    void PortError(const TErrorInfo& error);
    void PortSignal(bool cts, bool dsr, bool ring, bool rlsd);
    void PortWarning(const QString& text);

    void WriteClick(TWritePanel* panel, bool down);
    void WriteOnce(TWritePanel* panel);
    void StartRepeatedWrite(TWritePanel* panel);
    void StopRepeatedWrite();
    void ResetWriteButtons();
    void UpdateWriteButtons();
    void UpdateFormButtons();
    void UpdatePopup(const QPoint& viewportPos);
    void HidePopup();
    void Report(const std::exception& e, const QString& messageEx, const QString& id);

    // Members are built in declaration order, so the paths are ready before the reporter and the
    // options, whatever order an initializer list uses.
    TTrelvinPaths FPaths;
    TErrorReporter FReporter;
    TTermOpt FOpt;
    TComPort* FPort;
    TRowModel* FRows;
    // Calling an empty std::function throws std::bad_function_call, so SetUrlOpener needs a
    // callable target.
    std::function<bool(const QUrl&)> FUrlOpener;

    TDataListView* lvData = nullptr;
    QLabel* FPopup = nullptr;
    // Valid indexes are 0 to 3, and a plain array does not check them.
    TStatusField* FStatus[4] = {};
    QWidget* FPanelHost = nullptr;
    TEasyWritePanel* FEasy = nullptr;
    TExtWritePanel* FExt = nullptr;
    TMLinkPanel* FMLink = nullptr;
    TfrmSignals* FSignals = nullptr;
    TfrmDCB* FDcb = nullptr;
    TfrmTermSet* FTermSet = nullptr;
    bool FSignalsShownOnce = false;

    QAction* actPortOpen = nullptr;
    QAction* actPortClose = nullptr;
    QAction* actRunRead = nullptr;
    QAction* actStopRead = nullptr;
    QAction* actPortSet = nullptr;
    QAction* actTermSet = nullptr;
    QAction* actSign = nullptr;
    QAction* actExcel = nullptr;
    QAction* actNotePad = nullptr;
    QAction* actHelp = nullptr;
    QAction* actAbout = nullptr;
    QAction* actExit = nullptr;
    QAction* tbtEasyW = nullptr;
    QAction* tbtExtW = nullptr;
    QAction* tbtTMW = nullptr;
    QAction* tbtWrHex = nullptr;
    QAction* tbtWrASCII = nullptr;
    QAction* tbtWrDec = nullptr;
};
