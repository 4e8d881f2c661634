#include "platform/storage/preferences.h"

#include "platform/core/errors.h"
#include "platform/core/json.h"

#include <QSettings>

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
Preferences::Preferences(const QString &filePath)
    : m_settings(filePath.isEmpty() ? std::make_unique<QSettings>()
                                    : std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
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
    return m_settings->fileName();
}

std::optional<QByteArray> Preferences::load(const QString &key) const
{
    const QVariant value = m_settings->value(key);
    if (!value.isValid())
        return std::nullopt;
    return value.toString().toUtf8();
}

void Preferences::store(const QString &key, const QByteArray &json)
{
    m_settings->setValue(key, QString::fromUtf8(json));
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError)
        throw FileSystemException(QStringLiteral("Cannot write preferences"), m_settings->fileName());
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
    return m_settings->contains(key);
}

QStringList Preferences::keys() const
{
    return m_settings->allKeys();
}

void Preferences::remove(const QString &key)
{
    m_settings->remove(key);
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError)
        throw FileSystemException(QStringLiteral("Cannot write preferences"), m_settings->fileName());
}

void Preferences::clear()
{
    m_settings->clear();
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError)
        throw FileSystemException(QStringLiteral("Cannot write preferences"), m_settings->fileName());
}

} // namespace platform
