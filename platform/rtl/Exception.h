// The base exception, and the macro that declares its named subclasses.
#pragma once
#include <QString>
#include <QByteArray>
#include <exception>

// Base of every exception the system raises: carries the message text users and logs see.
class Exception : public std::exception
{
public:
    explicit Exception(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
    const QString& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }
    // Name of the exception class, as shown in "<class> error raised, with message : <text>".
    virtual QString ClassName() const { return QStringLiteral("Exception"); }

private:
    QString message_;
    QByteArray utf8_;
};

// The silent abort (EAbort), raised natively or by a script (whose exceptions keep the
// class name): it abandons an operation and is never shown to the user.
inline bool IsSilentAbort(const std::exception& e)
{
    const auto* x = dynamic_cast<const Exception*>(&e);
    return x && x->ClassName() == QLatin1String("EAbort");
}

#define ZEQ_DECLARE_EXCEPTION(Name, Base)                                        \
    class Name : public Base                                                     \
    {                                                                            \
    public:                                                                      \
        using Base::Base;                                                        \
        QString ClassName() const override { return QStringLiteral(#Name); }     \
    };

ZEQ_DECLARE_EXCEPTION(EConvertError, Exception)
ZEQ_DECLARE_EXCEPTION(EArgumentException, Exception)
ZEQ_DECLARE_EXCEPTION(EInOutError, Exception)
ZEQ_DECLARE_EXCEPTION(EFOpenError, Exception)
ZEQ_DECLARE_EXCEPTION(EComponentError, Exception)
ZEQ_DECLARE_EXCEPTION(EListError, Exception)
