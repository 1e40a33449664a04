#pragma once

#include "bus/frame_directory.h"
#include "data/access_control.h"
#include "data/card_admin_records.h"
#include "data/card_movement.h"
#include "data/database/data_block_messages.h"
#include "data/database/data_block_settings.h"
#include "data/database/data_queue.h"
#include "data/database/db_connection.h"
#include "data/date_time.h"
#include "data/incassa_booking.h"
#include "data/money_in_flight.h"
#include "data/money_paid.h"
#include "data/report_records.h"
#include "data/rfid_card.h"
#include "data/robot_task.h"
#include "data/smena.h"
#include "data/smena_line.h"
#include "data/user.h"

#include <QString>
#include <atomic>
#include <functional>
#include <optional>
#include <utility>

// Steps of the opening sequence carried out by other parts of the station.
// Each is optional; an empty one is skipped.
struct TDataBlockHooks {
    // Clears the main window's session state (its administrator mode); the
    // data module clears its own (main mode, service mode, last timed check).
    std::function<void()> ResetSessionState;
    // Hands the number of the open shift to the main window.
    std::function<void(int)> SetCurrentSmena;
    // Resumes the link threads, which were created suspended.
    std::function<void()> ResumeLinkThreads;
    // Clears the remembered plate texts of the video client's cameras.
    std::function<void()> ClearVideoPlates;
    // The main window's shift mode: 0 stops both shift timers, 1 starts the
    // opening timer, 2 the closing timer (each also asks the posts for their
    // sums).
    std::function<void(int)> SetMainMode;
};

// The data module: owns the connection to the station database, opens it
// at start-up after the daily backup, brings its schema to the current
// version and purges old data; it books money, shifts, device sums, robot
// orders, cards and operator accounts, and runs the access checks. Every
// operation is serialised and reports failure by its result; none throws.
class TDataBlock : public TUserDirectory {
public:
    // Schema version the program works with.
    static constexpr int kDBVersion = 14;
    // Connection attempts at start-up and the wait before each of them.
    static constexpr int kConnectAttempts = 5;
    static constexpr int kConnectWaitMs = 5000;

    using TWaitFunction = std::function<void(int ms)>;

    TDataBlock(TDataBlockSettings settings, TDataBlockMessages& messages,
               TDataBlockHooks hooks = {});
    // Runs DataModuleDestroy unless it ran already.
    ~TDataBlock() override;
    TDataBlock(const TDataBlock&) = delete;
    TDataBlock& operator=(const TDataBlock&) = delete;

    // Why a data module cannot be created with these settings: the data
    // folder cannot be created or written, or the database engine cannot
    // be loaded. Empty when it can.
    static QString CreationProblem(const TDataBlockSettings& ASettings);

    // The wait between connection attempts (a plain sleep by default).
    void SetWaitFunction(TWaitFunction wait);

    // The opening sequence, once at start-up on the main thread.
    void DataModuleCreate();
    // Writes the stop event to the operation log and "STOP" to the link log.
    void DataModuleDestroy();

    // Value of the option row `AName`; empty when there is none or the read
    // fails.
    QString GetOption(const QString& AName);
    // Stores the option (updates an existing row, else inserts one).
    bool SetOption(const QString& AName, const QString& AValue);
    // Schema version from the option "DB_VERSION"; 0 when unknown.
    int GetDBVersion();
    // Runs the upgrade steps from `ADBVer` on; 1 when at least one step
    // succeeded, else 0.
    int UpdateDBStructure(int ADBVer);
    // Daily ZIP copy of the database file; false when none could be made.
    bool BackupDatabase();
    // Deletes rows older than the retention period; false when it failed.
    bool DeleteOldData();
    // Adds a row to the operation log; false when it could not be written.
    bool AddLogDB(int AEventType, const QString& AMemo, int AParam1 = 0, int AParam2 = 0);

    // ---- Money ledger (PAYMENTS) ----

    // ---- Money commands in flight (MONEY_IN_FLIGHT) ----

    // Records the device's money command as in flight (replacing its last).
    bool PutMoneyInFlightDB(const TMoneyInFlight& AMoney);
    // The device's command is settled: carried out and booked, or dropped.
    // Joins a surrounding transaction (a booking).
    bool SettleMoneyInFlightDB(int ADevId);
    // Books the device's command in flight as recorded (the ledger row) and
    // settles it, in one transaction: 1 booked, -1 none in flight, 0 failed.
    // `ASumma` (from 0) books the amount the device reported instead.
    int BookMoneyInFlightDB(int ADevId, int ASumma = -1);
    // Passes money from one device's command in flight to another's, in one
    // transaction: settles `AFromDevId`'s record (it must be in flight) and
    // records `ATo`. False when nothing changed.
    bool PassMoneyInFlightDB(int AFromDevId, const TMoneyInFlight& ATo);
    // Books a receipt a wash post reported (its ledger row and operation-log
    // entry) and stores the receipt's number as the post's last booked one, in
    // one transaction: a receipt the post repeats after a restart is then
    // recognised and not booked twice. True when everything was stored.
    bool BookPostReceiptDB(int ASumma, int APayType, int ADevId, int ANetAddr, const QString& AMemo,
                           const QString& ALogText, int AReceiptNumber);
    // The number of the receipt booked last for the post; -1 when none is known.
    int GetLastPostReceiptDB(int ADevId);
    // Every device's last money command; nothing when the read failed.
    std::optional<TMoneyInFlightList> GetMoneyInFlightDB();

    // Books one money movement; 1 on success, 0 on failure.
    int AddMoneyDB(int ASumma, int AOper, int APayType, int ADevId, int ANetAddr,
                   const QString& AMemo, const QString& ACardNumber = {}, int ACardID = 0);
    // Records a device's counter reset at a cash collection (operation 5,
    // NET_ADDR = the shift); 1 on success, 0 on failure.
    int ResetSummaDB(int ADevId, int ASmenaId, int ASumma);
    // The money of one device since its last counter reset: credited by the
    // operator, paid by card, returned in cash, refunded to cards. Returns
    // credited + paid by card, or -1 when the device was never reset (or the
    // ledger could not be read), all outputs 0 then.
    int IncassaMoneyDB(int ADevId, int& ASummaCompMoney, int& ASummaDevMoney, int& ASummaCard,
                       int& AReturnMoney, int& AReturnCard, TDateTime& ATimeLastReset);
    // Total of the card top-ups (operation 6) since `ALastResetTime`.
    int GetMoneyAddRFIDDB(TDateTime ALastResetTime);
    // Caption of a payment type; empty for unknown codes.
    static QString GetPaymentTypeCaption(int APaymentType);
    // Ledger rows created at or after `AStartTime`, oldest first.
    TArrMoneyPaid GetMoneyDataForServer(TDateTime AStartTime);

    // ---- Shifts (SMENS) ----

    // Opens a shift; its number, or 0.
    int BeginSmenaDB(const QString& AMemo);
    // Number of the open shift; opens one ("Авто создание смены") when none
    // is open. 0 on error.
    int GetCurrentSmena();
    // Records the station sum at opening (`AType` 0) or closing (else, with
    // the shift record as JSON text).
    bool UpdateSmenaSummaDB(int ASmenaId, int AType, int ASumma, int ADevCount,
                            const QString& ADataJson);
    // Closes a shift with takings `ASumma`, or with its closing minus opening
    // sum when `ASumma` is 0; 1 on success, 0 on failure.
    int EndSmenaDB(int ASmenaId, int ASumma);
    // One shift, `Summa` being its closing minus opening sum.
    bool GetSmenaData(int ASmenaId, TSmena& AData);
    // The device's opening sum in that shift; 0 when none.
    int GetSmenaBegniDeviceSumma(int ASmenaId, int ADevId);
    // Closed shifts ended at or after `AStartTime`, newest first.
    TArrSmen GetSmensHistory(TDateTime AStartTime);
    // The newest closed shift, or nothing.
    TArrSmen GetLastIncassa();
    // Closed shifts ended at or after `AStartTime`, oldest first, each with
    // the card top-ups of its cash collection in `SummaRFID`.
    TArrSmen GetSmensDataForServer(TDateTime AStartTime);

    // The shift timers of the main window. Opening, 10 s after main mode 1:
    // the fresh sums of the wash posts (index = position) become the shift's
    // opening sums. Nothing is recorded without an open shift.
    void RecordSmenaBeginSums(int ASmenaId, const QList<TPostSummaReading>& APosts);
    // Closing, 10 s after main mode 2: the fresh sums become the closing
    // sums and the shift is closed. Returns the main window's new `SmenaId`:
    // 0 once closed, `ASmenaId` unchanged when closing failed or there was
    // no shift.
    int RecordSmenaEndSums(int ASmenaId, const QList<TPostSummaReading>& APosts);
    // A post's sum counts as fresh for this long.
    static constexpr qint64 kPostSummaFreshMs = 60000;

    // The shifts of the shift windows, newest start first: all of them (at
    // most `AMaxCount` when > 0), or with `AUseDates` those started on the
    // days from `ADateFrom` to `ADateTo`. `AWithDevices` adds each shift's
    // device rows. Empty on error.
    TArrSmenaLine GetSmenaLinesDB(bool AUseDates, TDateTime ADateFrom, TDateTime ADateTo,
                                  int AMaxCount, bool AWithDevices);

    // ---- Cash collection ----

    // Books a cash collection in one transaction: the log entries, the
    // closing of the open shift (its device sums, totals, record, the card
    // top-ups and its takings) and the opening of a new shift with its
    // opening sums. All of it lands or none of it does. A shift that is no
    // longer open (already closed) is not closed again.
    TIncassaBookingResult BookIncassaDB(const TIncassaBooking& ABooking);
    // After the counter reset of a collection: records the reset of every
    // device in `AResetDevIds` (operation 5, shift 0, sum 0) and takes the
    // collected sums of the devices that did not reset, `AUncollected`
    // (device number and sum, each with its log text), back out of the closed
    // shift's takings, in one transaction.
    struct TUncollectedDevice {
        int DevId = 0;
        int Summa = 0;
        QString LogText;
    };
    bool BookIncassaResetsDB(int AClosedSmenaId, const QList<int>& AResetDevIds,
                             const QList<TUncollectedDevice>& AUncollected);

    // Remembers the shift mode and hands 0, 1 and 2 on to the main window.
    int SetMainMode(int ANewMode);
    int MainMode() const { return FMainMode.load(); }

    // ---- Device sums and counters (SMENA_DEVICE) ----
    // Device numbers: see shift_device_id.h. All return false on failure.

    bool AddDeviceSumma(int ASmenaId, int ADevId, int ASumma);
    // Sets the device's closing sum, or adds its row when it has none.
    bool UpdateDeviceSumma(int ASmenaId, int ADevId, int ASumma);
    // Sets the device's opening sum, adding its row when it has none.
    bool UpdateDeviceSummaBegin(int ASmenaId, int ADevId, int ASumma);
    // Sets the device's closing sum, adding its row (opening 0) when none.
    bool UpdateDeviceSummaEnd(int ASmenaId, int ADevId, int ASumma);
    // Accumulates a 16-bit device counter under counter id `ACounterId`
    // (<= 0): SUMMA_BEGIN holds the last raw reading, SUMMA_END the total.
    bool UpdateDeviceCounter(int ACounterId, int ADevId, int ACounter);

    // ---- Report values ----

    bool RegisterReportValues(const QString& AsData);
    QString GetLastRegisterReport();
    // Time of the last mailed report in the operation log; 0 when none.
    TDateTime GetTimeLastReportEmailSend();

    // ---- Cashback selections ----

    // Per active client card, what it paid at posts in [start, stop), added
    // to the card's `ActionSumma` in the list (or appended). Returns the
    // number of cards in the list, or -1 when the ledger could not be read
    // (the list is then left as it was).
    int GetRFIDForCashbackPeriod(TDateTime AStartTime, TDateTime AStopTime,
                                 TArrRFIDCard& AArrRfidCards);
    // Active client cards whose cashback spending reached `AMinSumma`,
    // appended; returns how many were appended, or -1 when the cards could
    // not be read.
    int GetRFIDForCashbackSumma(int AMinSumma, TArrRFIDCard& AArrRfidCards);

    // ---- Robot orders (ROBOT_TASKS) ----

    bool AddRobotTaskDB(int ASrc, const QString& ACarNumber, int AFunctionID, int APrice,
                        int ASumma, int APayType);
    // The oldest new task for the plate; `Id` 0 when none.
    TRobotTask GetNewRobotTaskByAutoNumber(const QString& ACarNumber);
    // All new tasks, oldest first.
    TArrRobotTasks GetNewRobotTasks();
    bool SetStatusRobotTask(int ATaskId, int ANewStatus);
    // Changes the state of a task only while it is still new, in one
    // statement: true when this call changed it. Of two starts of one task,
    // or a start and a cancel, exactly one succeeds however they race.
    bool SetStatusRobotTaskIfNew(int ATaskId, int ANewStatus);
    // Cancels a task that is still new and, when it was paid, records that
    // its money goes back to the customer: a ledger row (operation 4, the
    // task's payment type, on the device `ADevIdOfSource` names for the
    // task's source) and an operation log entry, in one transaction with the
    // state change.
    TRobotTaskCancel CancelRobotTaskDB(int ATaskId,
                                       const std::function<int(int ASrc)>& ADevIdOfSource);
    // Tasks created in [AFrom, ATo], newest first, at most `ALimit`, whose
    // state is one of `AStates` (every state when empty).
    TArrRobotTasks GetRobotTasks(TDateTime AFrom, TDateTime ATo, const QList<int>& AStates,
                                 int ALimit);

    // ---- Device lookup ----

    // The registry the main window fills with its frames.
    void SetFrameRegistry(TFrameDirectory* ARegistry);
    // The wash post, else the exchange terminal, else the vacuum post with
    // bus address `AAddr`; none for addresses outside 1..255 or no match.
    TFrameTemplate* GetFrameByNetAddr(int AAddr) const;

    // ---- RFID cards (RFID_CARDS) ----

    // Adds a card with number `ACardNumberSTR`; its key, or 0 on failure.
    // `UseType` -1 stores kind 0.
    int AddRFIDCardDB(const TRFIDCard& ACardData, const QString& ACardNumberSTR);
    // Writes the card's holder data, balance, bonus and flags (kind only when
    // `UseType` >= 0); 1 / 0.
    int UpdateRFIDCardDB(const TRFIDCard& ACardData, bool ANeedTimeUpdate);
    int UpdateRFIDCardNumberDB(int ACardId, const QString& ACardNumber);
    // Marks the card deleted; its number becomes free for a new card.
    int DeleteRFIDCardDB(int ACardId, const QString& ACardNum);
    // Sets the balance to `ASumma` (an absolute value: an administrator's
    // setting, the daily company balance). Adds `ASummaClear` > 0 to the
    // cashback spending; `ANeedResetCashback` clears it. 1 / 0.
    int UpdateRFIDCardMoneyDB(int ACardId, int ASumma, int ASummaClear, bool ANeedResetCashback);
    // Changes the balance by `ADelta` in one statement (payments, refunds,
    // top-ups, cashback), so that concurrent changes all land; the cashback
    // spending as UpdateRFIDCardMoneyDB. The new balance goes to
    // `ANewSumma`. 1 / 0 (also for a card that does not exist).
    int ChangeRFIDCardMoneyDB(int ACardId, int ADelta, int ASummaClear, bool ANeedResetCashback,
                              int& ANewSumma);
    // Books a card movement in one transaction: the relative balance change,
    // the ledger row, the log entry and `ATogether` (a further step of the
    // data module, e.g. storing the robot order the card pays) all land or
    // none does. `ANewSumma` gets the new balance (with `ChangeBalance` off
    // it is left as given). Returns a TRFIDCardMovementResult.
    int BookRFIDCardMovementDB(const TRFIDCardMovement& AMove, int& ANewSumma,
                               const std::function<bool()>& ATogether = {});
    // A card payment or refund at a device: changes the card's balance by
    // `ADelta` and books `ASumma` with operation `AOper` (payment type 2) in
    // one transaction, both or neither. The new balance goes to `ANewSumma`.
    // 0 on success, 1 when the card could not be changed, 2 when the ledger
    // row could not be written.
    int MoveRFIDCardMoneyDB(int ACardId, int ADelta, int ASumma, int AOper, int ADevId,
                            int ANetAddr, const QString& ACardNumber, int& ANewSumma);
    // A card top-up from an exchange terminal: the balance changes by
    // `ADelta` (cashback spending as ChangeRFIDCardMoneyDB) and the top-up
    // of `APaySumma` is booked (operation 6, card payment) in one
    // transaction, both or neither. 1 with the new balance, else 0.
    int CreditRFIDCardDB(int ACardId, int ADelta, int ASummaClear, int APaySumma, int ADevId,
                         int ANetAddr, const QString& ACardNumber, int& ANewSumma);
    // The operation log entry of a cashback credit for the card's new
    // balance: its text and first parameter.
    using TCashbackLogEntry = std::function<std::pair<QString, int>(int ANewSumma)>;
    // Credits cashback to a live card: its balance grows by `ACredit`,
    // `ASpendingCounted` > 0 is taken off its cashback spending (not below
    // 0), and the log entry (event 17) is written, all in one transaction.
    // 1 with the new balance, else 0 and nothing changed.
    int CreditCashbackDB(int ACardId, int ACredit, int ASpendingCounted,
                         const TCashbackLogEntry& ALogEntry, int& ANewSumma);
    // One card's share of a cashback by period.
    struct TCashbackCredit {
        int CardId = 0;
        int Credit = 0;
        TCashbackLogEntry LogEntry;
    };
    // Pays the cashback of one period: every card of `ACredits` gets its
    // credit and its log entry (a card deleted meanwhile is passed over), and
    // the option `AMarkName` goes from `AMarkSeen` (the text the period was
    // found due by; empty: no such option) to `AMarkValue`, all in one
    // transaction. A crash or a failed statement leaves none of it stored,
    // so the period is paid again whole, and never twice; a mark that is no
    // longer `AMarkSeen` (the period was paid meanwhile, or the mark was
    // misread) stores nothing either. The number of cards credited, or -1
    // when nothing was stored.
    int PayCashbackPeriodDB(const QList<TCashbackCredit>& ACredits, const QString& AMarkName,
                            const QString& AMarkSeen, const QString& AMarkValue);
    // The daily balance of the company cards: every live card holds at least
    // `ADailyValue` afterwards (a lower balance is raised to it, a higher one
    // is kept) and its cashback spending is cleared; with the option
    // `AMarkName` := `AMarkValue` in the same transaction. `ADailyValue` 0
    // writes the option only. False when nothing was stored.
    bool SetCompanyCardsDailyDB(int ADailyValue, const QString& AMarkName,
                                const QString& AMarkValue);
    // Sets the bonus of every client and bonus card (deleted ones too).
    int SetBonusRFIDCardsAllDB(int ABonus);
    // The live card with that number; its key, or 0 (the record cleared).
    int FindRFIDCardByNumber(const QString& ACardNum, TRFIDCard& ACardData);
    // The live card with that key; its key, or 0.
    int FindRFIDCardByID(int ACardId, TRFIDCard& ACardData);
    // All live cards, appended; their count.
    int GetAllRFIDCards(TArrRFIDCard& ACards);
    // Every card row changed at or after `AStartTime`, deleted ones included.
    TArrRFIDCard GetRFIDDataForServer(TDateTime AStartTime);
    // All live cards for upload, `Bonus` carrying CARD_OPTIONS.
    TArrRFIDCard GetRFIDForServer();
    // Writes what the remote service holds for a card (holder data, balance,
    // bonus, flags, kind when >= 0, and its `UpdateTime` as the change time),
    // but only while the stored balance and change time are still those of
    // `ASeen`, read before: a card that changed at the station meanwhile is
    // left alone. 1 written, 0 changed meanwhile or failed.
    int UpdateRFIDCardIfUnchangedDB(const TRFIDCard& ACardData, const TRFIDCard& ASeen);

    // ---- Card management by the operator (data_block_card_admin.cpp) ----

    // Live cards whose number text or holder name contains `AText` (all
    // when it is empty) and, with `AUseType` >= 0, of that kind, ordered by
    // the number text. Nothing when the read failed.
    std::optional<TArrRFIDCard> SearchRFIDCardsDB(const QString& AText, int AUseType);
    // Adds a card with its starting balance `ACardData.Summa` and books that
    // balance (ledger operation 6 in cash, log event 9, both with `AMemo`)
    // in one transaction: all of it or nothing. Its key, or 0.
    int AddRFIDCardBookedDB(const TRFIDCard& ACardData, const QString& ACardNumberSTR,
                            const QString& AMemo);
    // An operator's change of a live card, in one transaction.
    TRFIDCardEditResult EditRFIDCardDB(const TRFIDCardEdit& AEdit);
    // Adds the cards of an import in one transaction: cards whose number is
    // already live are counted as known and left alone; every added card with
    // a balance gets the log entry `ALogText` gives (event 9, when not
    // empty). Nothing is added when any step fails.
    TRFIDCardImportResult
    ImportRFIDCardsDB(const QList<TRFIDCardImportItem>& AItems,
                      const std::function<QString(const TRFIDCardImportItem&)>& ALogText);
    // Operation log entries whose text names the card ("№" + number + " "),
    // newest first. Nothing when the read failed.
    std::optional<TLogEntries> GetRFIDCardLogDB(const QString& ACardNumber);

    // ---- Money reports (data_block_reports.cpp) ----

    // Ledger totals of [AFrom, ATo] for the operations listed, per device,
    // operation, payment type and, with `AByMonth`, month.
    std::optional<TLedgerSums> GetLedgerSumsDB(TDateTime AFrom, TDateTime ATo,
                                               const QList<int>& AOperations, bool AByMonth);
    // Ledger rows of [AFrom, ATo], oldest first, of the devices listed (all
    // when empty) and the operations listed (all when empty).
    std::optional<TLedgerRows> GetLedgerRowsDB(TDateTime AFrom, TDateTime ATo,
                                               const QList<int>& ADeviceIds,
                                               const QList<int>& AOperations);
    // Log entries of [AFrom, ATo], oldest first, of the event types listed
    // whose text holds the phrase given with the type (the check ignores
    // case: callers compare exactly), of the devices listed (all when empty).
    std::optional<TLogEntries> GetReportLogEntriesDB(TDateTime AFrom, TDateTime ATo,
                                                     const QList<QPair<int, QString>>& AKinds,
                                                     const QList<int>& AUserIds);
    // Log entries of [AFrom, ATo], oldest first: those of device `AUserId`,
    // and the program starts and stops (booked for the station, 0).
    std::optional<TLogEntries> GetDeviceLogEntriesDB(TDateTime AFrom, TDateTime ATo, int AUserId);

    // ---- Operator accounts (USERS) ----

    // The first account with the role; `Password` holds the stored hash.
    TUser GetUserDataByRole(int ARole) override;
    // The account with that login whose password matches (a stored clear
    // password is accepted and replaced by its hash); `Id` 0 otherwise.
    TUser GetUserDataByLogin(const QString& ALogin, const QString& APassword) override;
    // Stores the account with its password hashed; 1 / 0.
    int InsertUser(const TUser& ANewUser);
    // Writes the account; the password only when one is given, the role only
    // when > 0. 1 / 0.
    int UpdateUser(const TUser& ANewUser);
    int DeleteUser(int AUserId);
    // Every account without password material, appended; their count.
    int GetAllUsers(QList<TUser>& AUsers);

    // ---- Access checks ----

    void SetLoginPrompt(TLoginPrompt* APrompt);
    bool IsActionAccessAllow(int AAccessNeed);
    bool IsActionAdminAllow();
    bool IsActionAdminTimeAllow();
    // Set by a check passed with the second service code.
    bool IsServiceMode() const { return FAccess.IsServiceMode(); }

    // ---- Advertising link ("data.txt" in the configuration folder) ----

    QString GetAdLinkDecripted();
    // 0 when `AStr` is empty (nothing written), 1 when stored, -1 when the
    // file could not be written.
    int SetAdLinkEncripted(const QString& AStr);

    // Work that must not wait for the database where it arises (reply
    // handling): it runs on the data module's own thread, in order. Stopped,
    // after running what it holds, before the stop event is written.
    TDataQueue& Queue() { return FQueue; }
    // Grows with every change of a card balance, so a shown balance can tell
    // whether it may be stale.
    quint64 CardBalanceGeneration() const { return FCardBalanceGeneration.load(); }

    QString FullDBFileName() const { return FFullDBFileName; }
    bool IsConnected() const { return FConnection.IsOpen(); }
    TDateTime ProgramStartTime() const { return FProgramStartTime; }
    // Retention in days as in force (a value below 30 is raised by the
    // first purge).
    int PeriodDataStore() const { return FPeriodDataStore.load(); }
    // Time of the last retention purge; 0 before the first one.
    TDateTime LastDeleteOldDataTime() const { return FLastDeleteOldDataTime.load(); }

private:
    // Tests reach the connection through it (to hold the database lock).
    friend struct TDataBlockProbe;

    bool ConnectWithRetries();
    enum class TCashbackCreditResult { Credited, CardGone, Failed };
    // One cashback credit inside the caller's transaction.
    TCashbackCreditResult CreditCashbackIn(TDbTransaction& ATransaction, int ACardId, int ACredit,
                                           int ASpendingCounted, const TCashbackLogEntry& ALogEntry,
                                           int& ANewSumma);
    bool RunUpgradeStep(int from);
    void UseConfiguredServiceCodes();

    TDataBlockSettings FSettings;
    TDataBlockMessages& FMessages;
    TDataBlockHooks FHooks;
    TWaitFunction FWait;
    TDbConnection FConnection;
    QString FFullDBFileName;
    TDateTime FProgramStartTime = 0;
    std::atomic<int> FPeriodDataStore;
    std::atomic<TDateTime> FLastDeleteOldDataTime{0};
    bool FLogsOpened = false;
    bool FDestroyed = false;
    std::atomic<int> FMainMode{0};
    std::atomic<TFrameDirectory*> FFrameRegistry{nullptr};
    TAccessControl FAccess;
    std::atomic<quint64> FCardBalanceGeneration{0};
    // Last member: stopped first, while everything its jobs use still exists.
    TDataQueue FQueue;
};
