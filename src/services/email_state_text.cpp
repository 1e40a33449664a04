/*
 * Turns the report counters into two Russian texts, a short label and a longer hint. Both follow
 * the same pattern: totals first, then the time of the last success, then the quoted error, the
 * last two only when there is something to show.
 */
#include "services/email_state_text.h"

namespace {

QString TimeText(TDateTime ATime) {
    return date_time::ToQDateTime(ATime).toString(QStringLiteral("hh:mm"));
}

QString Quoted(const QString& AText) {
    return QLatin1Char('"') + AText + QLatin1Char('"');
}

} // namespace

QString EmailStateText(const TEmailCounters* ACounters) {
    if (!ACounters) {
        return QStringLiteral("Отчет: нет данных");
    }
    // With 5 attempts and 4 successes this gives "Отчет: (5/4)".
    QString text = QStringLiteral("Отчет: (") + QString::number(ACounters->CountAll) +
                   QLatin1Char('/') + QString::number(ACounters->CountSuccess) + QLatin1Char(')');
    // Before the first success the time is still its initial 0, which would print as a meaningless
    // clock time.
    if (ACounters->CountSuccess > 0) {
        text += QStringLiteral(" посл ") + TimeText(ACounters->TimeLastSuccess);
    }
    if (!ACounters->LastError.isEmpty()) {
        text += QStringLiteral(", ош. ") + Quoted(ACounters->LastError);
    }
    return text;
}

QString EmailStateHint(const TEmailCounters* ACounters) {
    if (!ACounters) {
        // Unlike the label, the hint stays empty without counters.
        return {};
    }
    QString hint = QStringLiteral("Отправка отчета: всего ") +
                   QString::number(ACounters->CountAll) + QStringLiteral(", успеш. ") +
                   QString::number(ACounters->CountSuccess);
    if (ACounters->CountSuccess > 0) {
        hint += QStringLiteral(", время послед. успеш. ") + TimeText(ACounters->TimeLastSuccess);
    }
    if (!ACounters->LastError.isEmpty()) {
        hint += QStringLiteral(", послед. ош. ") + Quoted(ACounters->LastError);
    }
    return hint;
}
