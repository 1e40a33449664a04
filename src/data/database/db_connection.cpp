/*
 * Runs SQL in transactions and repeats them when another transaction changed the same row. Exec
 * and Select wrap a single statement in Run, which takes the lock, gets the calling thread's
 * connection from ThreadDatabase and lets RunOnce hand a TDbTransaction to the body. Statement
 * errors collect in that object, and RunOnce reads them afterwards to tell Run whether another
 * attempt makes sense. Open has to succeed before statements can run.
 */
#include "data/database/db_connection.h"

#include "data/database/firebird_environment.h"

#include <QAtomicInteger>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

namespace {

const QString kDriver = QStringLiteral("QIBASE");
// Texts arrive and leave as UTF-8; Firebird converts to and from the
// character set of each column (WIN1251 and UTF8 columns alike).
const QString kConnectOptions = QStringLiteral("ISC_DPB_LC_CTYPE=UTF8");

// Qt keeps connection names in one list for the whole process. A number per TDbConnection keeps
// two objects used on the same thread from replacing each other's connection. The counter returns
// its old value, so the first prefix is "vireska_db_1_".
QString NextNamePrefix() {
    static QAtomicInteger<int> counter{0};
    return QStringLiteral("vireska_db_%1_").arg(counter.fetchAndAddRelaxed(1) + 1);
}

QString ThreadKey(QThread* thread) {
    return QString::number(reinterpret_cast<quintptr>(thread), 16);
}

void SetError(QString* error, const QString& text) {
    if (error) {
        *error = text;
    }
}

} // namespace

bool IsUpdateConflict(const QSqlError& error) {
    // SQLCODE -913 is the deadlock family, which is what Firebird reports
    // for "update conflicts with concurrent update" too.
    return error.nativeErrorCode() == QStringLiteral("-913") ||
           error.text().contains(QStringLiteral("concurrent update"), Qt::CaseInsensitive);
}

TDbTransaction::TDbTransaction(QSqlDatabase database) : FDatabase(std::move(database)) {}

// The conflict flag stays set once raised, while FLastError is overwritten by later errors. A body
// that carries on after a conflict is therefore still recognised as worth repeating. The constant
// false lets callers return the result directly.
bool TDbTransaction::Fail(const QSqlError& error) {
    FLastError = error;
    if (IsUpdateConflict(error)) {
        FMetConflict = true;
    }
    return false;
}

bool TDbTransaction::Exec(const QString& sql, const TSqlParams& params) {
    QSqlQuery query(FDatabase);
    if (!query.prepare(sql)) {
        return Fail(query.lastError());
    }
    for (const QVariant& value : params) {
        query.addBindValue(value);
    }
    if (!query.exec()) {
        return Fail(query.lastError());
    }
    return true;
}

std::optional<TSqlRows> TDbTransaction::Select(const QString& sql, const TSqlParams& params) {
    QSqlQuery query(FDatabase);
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        Fail(query.lastError());
        return std::nullopt;
    }
    for (const QVariant& value : params) {
        query.addBindValue(value);
    }
    if (!query.exec()) {
        Fail(query.lastError());
        return std::nullopt;
    }
    TSqlRows rows;
    const int columns = query.record().count();
    while (query.next()) {
        TSqlRow row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i) {
            row.append(query.value(i));
        }
        rows.append(std::move(row));
    }
    // next() returns false both at the end of the rows and on a fetch error. Without this check a
    // broken read would pass for a short but complete result.
    if (query.lastError().isValid()) {
        Fail(query.lastError());
        return std::nullopt;
    }
    return rows;
}

std::optional<TSqlRow> TDbTransaction::ExecReturning(const QString& sql, const TSqlParams& params) {
    QSqlQuery query(FDatabase);
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        Fail(query.lastError());
        return std::nullopt;
    }
    for (const QVariant& value : params) {
        query.addBindValue(value);
    }
    // A statement that yields no row counts as failed too, so nothing is returned unless there are
    // values to read.
    if (!query.exec() || !query.next()) {
        Fail(query.lastError());
        return std::nullopt;
    }
    TSqlRow row;
    const int columns = query.record().count();
    for (int i = 0; i < columns; ++i) {
        row.append(query.value(i));
    }
    return row;
}

// An SQL NULL in the cell comes back as a null QVariant inside the optional, which differs from
// the empty optional for a missing row.
std::optional<QVariant> TDbTransaction::SelectValue(const QString& sql, const TSqlParams& params) {
    const std::optional<TSqlRows> rows = Select(sql, params);
    if (!rows || rows->isEmpty() || rows->first().isEmpty()) {
        return std::nullopt;
    }
    return rows->first().first();
}

bool IsDatabaseDriverAvailable() {
    return QSqlDatabase::isDriverAvailable(kDriver);
}

TDbConnection::TDbConnection() : FNamePrefix(NextNamePrefix()) {}

TDbConnection::~TDbConnection() {
    Close();
}

bool TDbConnection::Open(const TDbConnectionParams& params, QString* error) {
    std::lock_guard lock(FMutex);
    RemoveAll();
    if (!IsDatabaseDriverAvailable()) {
        SetError(error, QStringLiteral("Qt SQL driver QIBASE is not available"));
        return false;
    }
    PrepareFirebirdEnvironment();
    FParams = params;
    // Replacing the context also deletes the one from an earlier Open, and with it that Open's
    // thread-finished hooks.
    FHookContext = std::make_unique<QObject>();
    FOwnerThread = QThread::currentThread();
    // Set before connecting because ThreadDatabase refuses to work while the flag is false; a
    // failed connect takes it back.
    FOpen = true;
    if (!ThreadDatabase(error).isValid()) {
        FOpen = false;
        FHookContext.reset();
        return false;
    }
    return true;
}

bool TDbConnection::IsOpen() const {
    return FOpen;
}

// The hooks are cut before the connections go, so a thread that finishes later does not call back
// into this object.
void TDbConnection::Close() {
    std::lock_guard lock(FMutex);
    FOpen = false;
    FHookContext.reset();
    RemoveAll();
}

// Must be called under the lock. A Qt connection may be used only by the thread that opened it, so
// just the current thread's one is closed explicitly; the others are only taken off Qt's list.
void TDbConnection::RemoveAll() {
    QThread* current = QThread::currentThread();
    for (auto it = FThreadConnections.cbegin(); it != FThreadConnections.cend(); ++it) {
        if (it.key() == current) {
            QSqlDatabase::database(it.value(), false).close();
        }
        QSqlDatabase::removeDatabase(it.value());
    }
    FThreadConnections.clear();
}

void TDbConnection::ForgetThread(QThread* thread) {
    std::lock_guard lock(FMutex);
    // The name is empty when the entry has already been removed, and then nothing is left to
    // close.
    const QString name = FThreadConnections.take(thread);
    if (name.isEmpty()) {
        return;
    }
    // Runs on the finishing thread itself, which owns the connection.
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
}

QSqlDatabase TDbConnection::ThreadDatabase(QString* error) {
    if (!FOpen) {
        SetError(error, QStringLiteral("database is not open"));
        return {};
    }
    QThread* thread = QThread::currentThread();
    const auto found = FThreadConnections.constFind(thread);
    if (found != FThreadConnections.cend()) {
        QSqlDatabase database = QSqlDatabase::database(found.value(), false);
        if (database.isValid()) {
            return database;
        }
        // Left by an ended thread whose object the current thread reuses.
        QSqlDatabase::removeDatabase(found.value());
        FThreadConnections.erase(found);
    }
    const QString name = FNamePrefix + ThreadKey(thread);
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(kDriver, name);
        database.setDatabaseName(FParams.DatabaseName);
        database.setUserName(FParams.UserName);
        database.setPassword(FParams.Password);
        database.setConnectOptions(kConnectOptions);
        if (!database.open()) {
            SetError(error, database.lastError().text());
            // Drops the local handle first, since removeDatabase expects that no QSqlDatabase copy
            // of the connection remains.
            database = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            return {};
        }
    }
    FThreadConnections.insert(thread, name);
    // The thread that called Open gets no hook; its connection stays until Close or the next Open.
    // For the others the direct connection matters: it runs ForgetThread on the finishing thread
    // and not on the thread the context object lives in.
    if (thread != FOwnerThread) {
        QObject::connect(
            thread, &QThread::finished, FHookContext.get(),
            [this, thread] { ForgetThread(thread); }, Qt::DirectConnection);
    }
    return QSqlDatabase::database(name, false);
}

// Makes one attempt and reports through `conflict` whether a failure came from a concurrent
// change. That can show up when the transaction starts, in a statement or only at commit, so each
// of these places sets it.
bool TDbConnection::RunOnce(const std::function<bool(TDbTransaction&)>& body,
                            QSqlDatabase& database, bool* conflict, QString* error) {
    *conflict = false;
    if (!database.transaction()) {
        *conflict = IsUpdateConflict(database.lastError());
        SetError(error, database.lastError().text());
        return false;
    }
    TDbTransaction transaction(database);
    bool ok = false;
    // While this is set, a Run called from the body joins this transaction instead of starting
    // another.
    FActive = &transaction;
    try {
        ok = body(transaction);
    } catch (const std::exception& e) {
        SetError(error, QString::fromUtf8(e.what()));
    }
    FActive = nullptr;
    if (ok) {
        if (database.commit()) {
            return true;
        }
        *conflict = IsUpdateConflict(database.lastError());
        SetError(error, database.lastError().text());
    } else {
        *conflict = transaction.MetUpdateConflict();
        // Overwrites the error text only if a statement failed. Otherwise the text of a caught
        // exception is kept, and a body that returned false by its own choice leaves the text
        // untouched.
        if (transaction.LastError().size() > 0) {
            SetError(error, transaction.LastError());
        }
    }
    database.rollback();
    return false;
}

bool TDbConnection::Run(const std::function<bool(TDbTransaction&)>& body, QString* error) {
    std::lock_guard lock(FMutex);
    // The recursive lock lets only the thread that holds it get here during a body, so FActive is
    // the caller's own outer transaction. The inner result neither commits nor rolls back: the
    // outer body must pass a false on if the whole is to be undone.
    if (FActive) {
        return body(*FActive);
    }
    QSqlDatabase database = ThreadDatabase(error);
    if (!database.isValid()) {
        return false;
    }
    for (int attempt = 1;; ++attempt) {
        bool conflict = false;
        if (RunOnce(body, database, &conflict, error)) {
            return true;
        }
        // With four attempts the pauses are 20, 40 and 60 ms, and the fourth conflict gives up.
        // The lock is held during the pauses, so other threads wait as well.
        if (!conflict || attempt >= kConflictAttempts) {
            return false;
        }
        // The other writer is another process on a shared database; give
        // its transaction a moment to end.
        QThread::msleep(20 * attempt);
    }
}

bool TDbConnection::Exec(const QString& sql, const TSqlParams& params, QString* error) {
    return Run([&](TDbTransaction& transaction) { return transaction.Exec(sql, params); }, error);
}

// Each attempt assigns `rows` anew, so a repeat does not add to the rows of the one before. If no
// connection can be had, the body does not run and the result stays empty.
std::optional<TSqlRows> TDbConnection::Select(const QString& sql, const TSqlParams& params) {
    std::optional<TSqlRows> rows;
    Run([&](TDbTransaction& transaction) {
        rows = transaction.Select(sql, params);
        return rows.has_value();
    });
    return rows;
}
