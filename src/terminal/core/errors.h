#pragma once

#include <QString>
#include <exception>
#include <string>

// Base of the terminal's own exceptions: a message and the class name shown
// in error reports.
class ETrelvinError : public std::exception {
public:
    explicit ETrelvinError(QString message)
        : FMessage(std::move(message)), FUtf8(FMessage.toStdString()) {}

    const QString& Message() const { return FMessage; }
    virtual QString ClassName() const { return QStringLiteral("Exception"); }
    const char* what() const noexcept override { return FUtf8.c_str(); }

private:
    QString FMessage;
    std::string FUtf8;
};

// Errors of the port engine itself (refused calls, incomplete writes).
class EComPortError : public ETrelvinError {
public:
    using ETrelvinError::ETrelvinError;
    QString ClassName() const override { return QStringLiteral("EComPortError"); }
};

// A failed operating system call; the message is the system's text for the code.
class EOSError : public ETrelvinError {
public:
    EOSError(int code, QString message) : ETrelvinError(std::move(message)), FCode(code) {}
    int Code() const { return FCode; }
    QString ClassName() const override { return QStringLiteral("EOSError"); }

private:
    int FCode;
};

// What is kept of an exception once it has left the place that threw it.
struct TErrorInfo {
    QString ClassName;
    QString Message;
    quintptr Address = 0;
};

inline TErrorInfo ErrorInfoOf(const std::exception& e, quintptr address = 0) {
    if (const auto* own = dynamic_cast<const ETrelvinError*>(&e)) {
        return {own->ClassName(), own->Message(), address};
    }
    return {QStringLiteral("std::exception"), QString::fromLocal8Bit(e.what()), address};
}
