#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtEndian>

namespace corvane {

// Appends all bytes of `value` in network byte order.
template <typename T>
void appendBigEndian(QByteArray &out, T value)
{
    char bytes[sizeof(T)];
    qToBigEndian(value, bytes);
    out.append(bytes, qsizetype(sizeof(T)));
}

// Reads a T in network byte order at `at`; the caller has checked the length.
template <typename T>
T readBigEndian(QByteArrayView bytes, qsizetype at)
{
    return qFromBigEndian<T>(bytes.constData() + at);
}

} // namespace corvane
