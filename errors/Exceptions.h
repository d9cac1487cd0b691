// The failures that an exchange, an options write or an autostart write can raise;
// each carries the text that the user sees.
#pragma once

#include <QString>
#include <exception>

class Exception : public std::exception {
public:
    explicit Exception(QString message) : Message(std::move(message)) {}
    const char* what() const noexcept override { return "Velnor exception"; }

    QString Message;
};

class ESockError : public Exception {
public:
    using Exception::Exception;
};

class EAbortError : public ESockError {
public:
    using ESockError::ESockError;
};
