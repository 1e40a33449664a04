#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// A header value without line breaks: CR and LF removed, blanks trimmed,
// so that outside text cannot add header lines or SMTP commands.
QString MailHeaderSafe(const QString& AText);

// The recipients of a "report_email_rx" text: split at ",", each made
// header-safe and trimmed, empty ones skipped.
QStringList SplitRecipients(const QString& AText);

// A header text as RFC 2047 encoded words in windows-1251 (base64), folded
// so that no line exceeds 76 characters; plain ASCII stays as it is.
QByteArray EncodeHeaderWord(const QString& AText);

// The whole message, CR LF line ends: an HTML body in windows-1251,
// transferred as base64.
QByteArray BuildHtmlMail(const QString& AFrom, const QStringList& ATo, const QString& ASubject,
                         const QString& AHtml, const QDateTime& ADate);
