#pragma once

#include <QObject>

namespace platform {

// A change counter that screens watch: stores bump it after every change.
class Revision : public QObject {
    Q_OBJECT
public:
    explicit Revision(QObject *parent = nullptr) : QObject(parent) {}
    quint64 value() const { return m_value; }
    void bump()
    {
        ++m_value;
        Q_EMIT changed(m_value);
    }

Q_SIGNALS:
    void changed(quint64 value);

private:
    quint64 m_value = 0;
};

// The signal half of Observable<T>; moc cannot handle templates.
class ObservableBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void changed();
};

// A value with a change signal. Setting an equal value announces nothing.
template <typename T>
class Observable : public ObservableBase {
public:
    explicit Observable(T initial = T{}, QObject *parent = nullptr)
        : ObservableBase(parent), m_value(std::move(initial)) {}

    const T &value() const { return m_value; }
    void set(T value)
    {
        if (m_value == value)
            return;
        m_value = std::move(value);
        Q_EMIT changed();
    }

private:
    T m_value;
};

} // namespace platform
