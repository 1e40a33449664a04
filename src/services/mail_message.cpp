/*
 * Builds a complete HTML mail as bytes ready for sending. Header values lose their line breaks
 * first, the subject is encoded when it is not plain ASCII, and the body is converted to
 * windows-1251 and wrapped as base64.
 */
#include "services/mail_message.h"

#include "data/cp1251.h"

#include <QLocale>
#include <QTimeZone>

namespace {

bool IsAscii(const QString& AText) {
    for (const QChar c : AText) {
        if (c.unicode() >= 0x80) {
            return false;
        }
    }
    return true;
}

QByteArray Base64Lines(const QByteArray& AData) {
    const QByteArray encoded = AData.toBase64();
    QByteArray lines;
    // Mail limits base64 lines to 76 characters: 100 bytes encode to 136 characters, giving lines
    // of 76 and 60. Empty data gives no line.
    for (qsizetype at = 0; at < encoded.size(); at += 76) {
        lines += encoded.mid(at, 76) + "\r\n";
    }
    return lines;
}

QByteArray DateHeader(const QDateTime& ADate) {
    const int offset = ADate.offsetFromUtc();
    // The sign is written separately, so the digits come from the absolute value: -12600 s are 210
    // minutes, written "-0330".
    const int minutes = std::abs(offset) / 60;
    // The C locale keeps day and month names English, as mail headers require.
    return QLocale::c().toString(ADate, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss ")).toLatin1() +
           (offset < 0 ? "-" : "+") + QByteArray::number(minutes / 60).rightJustified(2, '0') +
           QByteArray::number(minutes % 60).rightJustified(2, '0');
}

} // namespace

QString MailHeaderSafe(const QString& AText) {
    QString text = AText;
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text.trimmed();
}

QStringList SplitRecipients(const QString& AText) {
    QStringList recipients;
    for (const QString& part : AText.split(QLatin1Char(','))) {
        const QString recipient = MailHeaderSafe(part);
        if (!recipient.isEmpty()) {
            recipients << recipient;
        }
    }
    return recipients;
}

QByteArray EncodeHeaderWord(const QString& AText) {
    const QString text = MailHeaderSafe(AText);
    if (IsAscii(text)) {
        return text.toLatin1();
    }
    // 42 bytes make 56 base64 characters: with "=?windows-1251?B?" and "?="
    // a word stays within 75 characters.
    const QByteArray bytes = EncodeCp1251(text);
    QByteArray words;
    // 42 is a multiple of 3, so only the last word can need padding, and with one byte per
    // character no character is split. 100 bytes give words of 42, 42 and 16.
    for (qsizetype at = 0; at < bytes.size(); at += 42) {
        if (!words.isEmpty()) {
            // The blank after the line break marks a continuation of the same header; readers drop
            // it between encoded words.
            words += "\r\n ";
        }
        words += "=?windows-1251?B?" + bytes.mid(at, 42).toBase64() + "?=";
    }
    return words;
}

QByteArray BuildHtmlMail(const QString& AFrom, const QStringList& ATo, const QString& ASubject,
                         const QString& AHtml, const QDateTime& ADate) {
    QStringList to;
    for (const QString& recipient : ATo) {
        to << MailHeaderSafe(recipient);
    }
    QByteArray message;
    message += "Date: " + DateHeader(ADate) + "\r\n";
    message += "From: " + MailHeaderSafe(AFrom).toUtf8() + "\r\n";
    message += "To: " + to.join(QStringLiteral(", ")).toUtf8() + "\r\n";
    message += "Subject: " + EncodeHeaderWord(ASubject) + "\r\n";
    message += "MIME-Version: 1.0\r\n";
    message += "Content-Type: text/html; charset=windows-1251\r\n";
    message += "Content-Transfer-Encoding: base64\r\n";
    // The empty line ends the headers; everything after it is body.
    message += "\r\n";
    message += Base64Lines(EncodeCp1251(AHtml));
    return message;
}
