#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariant>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QThread;

// Values bound to the "?" placeholders of one statement, in order. A null
// QVariant binds SQL NULL.
using TSqlParams = QVariantList;
// One result row: the values in the order of the select list.
using TSqlRow = QVariantList;
using TSqlRows = QList<TSqlRow>;

struct TDbConnectionParams {
    // A file path (embedded engine) or "host:/path" (Firebird server).
    QString DatabaseName;
    QString UserName;
    QString Password;
};

// Statements of one transaction on the calling thread's connection. Every
// outside value goes in as a bound parameter. Handed to the body of
// TDbConnection::Run; valid only inside it.
class TDbTransaction {
public:
    explicit TDbTransaction(QSqlDatabase database);

    // Executes one statement; false when it failed.
    bool Exec(const QString& sql, const TSqlParams& params = {});
    // All rows of a query; nothing when it failed.
    std::optional<TSqlRows> Select(const QString& sql, const TSqlParams& params = {});
    // First column of the first row; nothing when the query failed or found
    // no row.
    std::optional<QVariant> SelectValue(const QString& sql, const TSqlParams& params = {});

    // Values of the RETURNING clause of an INSERT or UPDATE that changes one
    // row; nothing when the statement failed. (Such a statement yields one
    // row, which the driver would hand out again and again on reading on.)
    std::optional<TSqlRow> ExecReturning(const QString& sql, const TSqlParams& params = {});

    // Error of the last failed statement.
    QString LastError() const { return FLastError.text(); }
    // True when a statement met a row changed by a concurrent transaction.
    bool MetUpdateConflict() const { return FMetConflict; }

private:
    bool Fail(const QSqlError& error);

    QSqlDatabase FDatabase;
    QSqlError FLastError;
    bool FMetConflict = false;
};

// The station's connection to its database. Every operation is serialised
// by one lock; each thread works on its own Qt connection (a Qt connection
// belongs to the thread that opened it), opened on that thread's first use
// and closed when the thread finishes. Failures come back as results.
class TDbConnection {
public:
    // Attempts of a transaction that meets an update conflict.
    static constexpr int kConflictAttempts = 4;

    TDbConnection();
    ~TDbConnection();
    TDbConnection(const TDbConnection&) = delete;
    TDbConnection& operator=(const TDbConnection&) = delete;

    // Opens the calling thread's connection; later threads connect with the
    // same parameters.
    bool Open(const TDbConnectionParams& params, QString* error);
    bool IsOpen() const;
    void Close();

    // Runs `body` in one transaction: commits when it returns true, rolls
    // back otherwise. When a statement met an update conflict the whole body
    // runs again in a fresh transaction, so it must not change anything but
    // the database. A Run inside a body joins the outer transaction.
    bool Run(const std::function<bool(TDbTransaction&)>& body, QString* error = nullptr);

    // One statement in its own transaction.
    bool Exec(const QString& sql, const TSqlParams& params = {}, QString* error = nullptr);
    std::optional<TSqlRows> Select(const QString& sql, const TSqlParams& params = {});

private:
    bool RunOnce(const std::function<bool(TDbTransaction&)>& body, QSqlDatabase& database,
                 bool* conflict, QString* error);
    // The calling thread's connection, opened on first use; invalid when
    // the connection is closed or cannot be opened. Called under the lock.
    QSqlDatabase ThreadDatabase(QString* error);
    void ForgetThread(QThread* thread);
    void RemoveAll();

    const QString FNamePrefix;
    mutable std::recursive_mutex FMutex;
    // Read without the lock: asking whether the database is open never
    // waits for a running operation.
    std::atomic<bool> FOpen{false};
    TDbConnectionParams FParams;
    QThread* FOwnerThread = nullptr;
    QHash<QThread*, QString> FThreadConnections;
    TDbTransaction* FActive = nullptr;
    // Owner of the thread-finished hooks; deleting it cuts them.
    std::unique_ptr<QObject> FHookContext;
};

// True when the database engine's driver can be loaded.
bool IsDatabaseDriverAvailable();

// True when the error says that another transaction changed the same row.
bool IsUpdateConflict(const QSqlError& error);
