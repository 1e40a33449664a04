/*
 * Turns the server link's counters into a short label and a longer hint, both built in the same
 * order: counts, time of the last success, last error. The last two parts appear only when they
 * have a value.
 */
#include "services/server_state_text.h"

namespace {

QString Quoted(const QString& AText) {
    return QLatin1Char('"') + AText + QLatin1Char('"');
}

// Hours and minutes only, so a success from an earlier day looks like one from today.
QString TimeText(TDateTime AValue) {
    return date_time::ToQDateTime(AValue).toString(QStringLiteral("hh:mm"));
}

} // namespace

QString ServerStateText(const TServerLinkCounters* ACounters) {
    if (!ACounters) {
        return QStringLiteral("Сервер: нет данных");
    }
    // Counts 10, 9 and 1, a success at 14:05 and the error "timeout" give: Сервер: (10/9/1) посл
    // 14:05, ош. "timeout".
    QString text = QStringLiteral("Сервер: (%1/%2/%3)")
                       .arg(ACounters->CountAll)
                       .arg(ACounters->CountSuccess)
                       .arg(ACounters->CountFault);
    // Zero stands for no success so far.
    if (ACounters->TimeLastSuccess != 0) {
        text += QStringLiteral(" посл ") + TimeText(ACounters->TimeLastSuccess);
    }
    if (!ACounters->LastError.isEmpty()) {
        text += QStringLiteral(", ош. ") + Quoted(ACounters->LastError);
    }
    return text;
}

QString ServerStateHint(const TServerLinkCounters* ACounters) {
    if (!ACounters) {
        return QStringLiteral("Сервер: нет данных");
    }
    QString text = QStringLiteral("Обновление сервера: всего %1, успеш. %2, неуд. %3")
                       .arg(ACounters->CountAll)
                       .arg(ACounters->CountSuccess)
                       .arg(ACounters->CountFault);
    if (ACounters->TimeLastSuccess != 0) {
        text += QStringLiteral(", время послед. успеш. ") + TimeText(ACounters->TimeLastSuccess);
    }
    if (!ACounters->LastError.isEmpty()) {
        text += QStringLiteral(", послед. ош. ") + Quoted(ACounters->LastError);
    }
    return text;
}

QString ServerStateInitialText() {
    return QStringLiteral("Сервер: нет связи");
}
