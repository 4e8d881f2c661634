#pragma once

#include <QString>
#include <QByteArray>
#include <exception>

namespace platform {

// Every failure the program reports is one of these, thrown by value and
// caught by reference. The message is the exact text callers compare against
// or show; it never carries secret input.
class Exception : public std::exception {
public:
    explicit Exception(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Input that does not have the expected form (a bad address, a damaged file).
class FormatException : public Exception {
public:
    using Exception::Exception;
};

// A caller passed something the operation does not accept.
class ArgumentError : public Exception {
public:
    using Exception::Exception;
};

// The operation is not possible in the current state.
class StateError : public Exception {
public:
    using Exception::Exception;
};

// A number or index outside what the operation allows.
class RangeError : public Exception {
public:
    using Exception::Exception;
};

class FileSystemException : public Exception {
public:
    FileSystemException(QString message, QString path)
        : Exception(std::move(message)), m_path(std::move(path)) {}
    const QString &path() const noexcept { return m_path; }

private:
    QString m_path;
};

// A method channel call that the other side answered with an error.
class PlatformException : public Exception {
public:
    PlatformException(QString code, QString message)
        : Exception(std::move(message)), m_code(std::move(code)) {}
    const QString &code() const noexcept { return m_code; }

private:
    QString m_code;
};

// A method channel call that nobody answers: the channel has no handler, or
// its handler does not implement the method.
class MissingPluginException : public Exception {
public:
    using Exception::Exception;
};

} // namespace platform
