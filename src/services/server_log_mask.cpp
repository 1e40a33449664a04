/*
 * Two replacements run over a copy: form values are cut up to the next "&" or line end, path keys
 * up to "?", whitespace or a quote.
 */
#include "services/server_log_mask.h"

#include <QRegularExpression>

QString MaskServerSecrets(const QString& AText) {
    static const QRegularExpression keyField(
        QStringLiteral("\\b(washing_key|pointShortId|pointid)=[^&\\r\\n]*"));
    static const QRegularExpression updatePath(QStringLiteral("(/card/update/)[^?\\s\"]*"));
    QString text = AText;
    text.replace(keyField, QStringLiteral("\\1=***"));
    text.replace(updatePath, QStringLiteral("\\1***"));
    return text;
}
