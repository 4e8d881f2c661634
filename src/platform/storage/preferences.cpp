#include "platform/storage/preferences.h"

#include "platform/core/errors.h"
#include "platform/core/json.h"
#include "platform/core/log.h"
#include "platform/core/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>

#include <cstdio>

namespace platform {

namespace {

std::shared_ptr<Preferences> &slot()
{
    static std::shared_ptr<Preferences> preferences;
    return preferences;
}

std::optional<Json> parsed(const std::optional<QByteArray> &raw)
{
    if (!raw)
        return std::nullopt;
    try {
        return parseJson(*raw);
    } catch (const FormatException &) {
        return std::nullopt; // a value edited by hand into nonsense reads as absent
    }
}

} // namespace

// Each value is stored as its JSON text, which keeps its type through the
// settings file's untyped strings.
//
// QSettings keeps the first error it meets for the life of the object and
// keeps a failed value in memory (shared by every object on the same file)
// until some later sync writes it. So the file is only ever read through
// QSettings, from a private copy, and every write is a whole new file
// renamed over the old one: each write succeeds or fails on its own, and
// after a failure memory is read back from what the file holds.
Preferences::Preferences(const QString &filePath)
    : m_path(QFileInfo(filePath.isEmpty() ? QSettings().fileName() : filePath).absoluteFilePath())
{
    reload();
}

Preferences::~Preferences() = default;

Preferences &Preferences::instance()
{
    auto &prefs = slot();
    if (!prefs)
        prefs = std::make_shared<Preferences>();
    return *prefs;
}

void Preferences::setInstance(std::shared_ptr<Preferences> preferences)
{
    slot() = std::move(preferences);
}

QString Preferences::filePath() const
{
    return m_path;
}

void Preferences::reload()
{
    QFile file(m_path);
    if (!file.exists()) {
        m_values.clear();
        return;
    }
    // What cannot be read now leaves memory as it was: it holds the last
    // state that was read or written, never a value that failed.
    if (!file.open(QIODevice::ReadOnly)) {
        log(QStringLiteral("Preferences"), QStringLiteral("read failed: ") + file.errorString());
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    QString copy;
    try {
        // A path QSettings has never seen, so no cached state of an earlier
        // read stands in for what the file holds now.
        copy = createPrivateTempFile(QStringLiteral("preferences.ini"), QStringLiteral("preferences"));
    } catch (const FileSystemException &e) {
        log(QStringLiteral("Preferences"), QStringLiteral("read failed: ") + e.message());
        return;
    }
    QFile out(copy);
    const bool copied = out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.flush();
    out.close();
    if (copied) {
        QMap<QString, QString> values;
        QSettings settings(copy, QSettings::IniFormat);
        for (const QString &key : settings.allKeys())
            values.insert(key, settings.value(key).toString());
        if (settings.status() == QSettings::FormatError && !m_damageReported) {
            m_damageReported = true;
            log(QStringLiteral("Preferences"),
                QStringLiteral("read failed: damaged file; the next write replaces it, keeping what could be read"));
        }
        m_values = std::move(values);
    } else {
        log(QStringLiteral("Preferences"), QStringLiteral("read failed: ") + out.errorString());
    }
    QFile::remove(copy);
}

void Preferences::write(const QMap<QString, QString> &values)
{
    // A file made read-only stays as it is, as with QSettings' own writes.
    const QFileInfo target(m_path);
    bool written = QDir().mkpath(target.absolutePath()) && (!target.exists() || target.isWritable());
    // An empty file of our own first: QSettings writes nothing for an empty
    // map, and the name must be one no QSettings has cached.
    const QString temp = m_path + QStringLiteral(".new-")
        + QString::number(QRandomGenerator::global()->generate64(), 16);
    if (written) {
        QFile created(temp);
        written = created.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    }
    if (written) {
        QSettings settings(temp, QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            settings.setValue(it.key(), it.value());
        settings.sync();
        written = settings.status() == QSettings::NoError;
    }
    written = written
        && std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(m_path).constData()) == 0;
    if (!written) {
        QFile::remove(temp);
        reload();
        throw FileSystemException(QStringLiteral("Cannot write preferences"), m_path);
    }
    m_values = values;
}

std::optional<QByteArray> Preferences::load(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return std::nullopt;
    return it->toUtf8();
}

void Preferences::store(const QString &key, const QByteArray &json)
{
    QMap<QString, QString> values = m_values;
    values.insert(key, QString::fromUtf8(json));
    write(values);
}

std::optional<bool> Preferences::getBool(const QString &key) const
{
    auto v = parsed(load(key));
    if (!v || !v->is_boolean())
        return std::nullopt;
    return v->get<bool>();
}

std::optional<qint64> Preferences::getInt(const QString &key) const
{
    auto v = parsed(load(key));
    if (!v || !v->is_number_integer())
        return std::nullopt;
    return v->get<qint64>();
}

std::optional<double> Preferences::getDouble(const QString &key) const
{
    auto v = parsed(load(key));
    if (!v || !v->is_number_float())
        return std::nullopt;
    return v->get<double>();
}

std::optional<QString> Preferences::getString(const QString &key) const
{
    auto v = parsed(load(key));
    if (!v || !v->is_string())
        return std::nullopt;
    return fromStd(v->get<std::string>());
}

std::optional<QStringList> Preferences::getStringList(const QString &key) const
{
    auto v = parsed(load(key));
    if (!v || !v->is_array())
        return std::nullopt;
    QStringList list;
    for (const auto &item : *v) {
        if (!item.is_string())
            return std::nullopt;
        list.append(fromStd(item.get<std::string>()));
    }
    return list;
}

void Preferences::setBool(const QString &key, bool value) { store(key, jsonBytes(Json(value))); }
void Preferences::setInt(const QString &key, qint64 value) { store(key, jsonBytes(Json(value))); }

void Preferences::setDouble(const QString &key, double value)
{
    // Keep a whole-number double a double ("2.0"), so it reads back by type.
    store(key, jsonBytes(Json(value)));
}

void Preferences::setString(const QString &key, const QString &value) { store(key, jsonBytes(Json(toStd(value)))); }

void Preferences::setStringList(const QString &key, const QStringList &value)
{
    Json list = Json::array();
    for (const QString &s : value)
        list.push_back(toStd(s));
    store(key, jsonBytes(list));
}

bool Preferences::contains(const QString &key) const
{
    return m_values.contains(key);
}

QStringList Preferences::keys() const
{
    return m_values.keys();
}

void Preferences::remove(const QString &key)
{
    QMap<QString, QString> values = m_values;
    values.remove(key);
    write(values);
}

void Preferences::clear()
{
    write({});
}

} // namespace platform
