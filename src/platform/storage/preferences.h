#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace platform {

// The key-value preference store. Values keep their type: a key written as a
// bool reads back as a bool and as nothing through the other getters. Writes
// reach the file before a setter returns; a failure to write throws
// FileSystemException and leaves the store holding what the file holds, so
// the next write is judged on its own. A damaged file is logged once, and
// the next write replaces it with every key that could still be read.
class Preferences {
public:
    // An empty path uses the program's standard settings file.
    explicit Preferences(const QString &filePath = {});
    ~Preferences();

    std::optional<bool> getBool(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<double> getDouble(const QString &key) const;
    std::optional<QString> getString(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;

    void setBool(const QString &key, bool value);
    void setInt(const QString &key, qint64 value);
    void setDouble(const QString &key, double value);
    void setString(const QString &key, const QString &value);
    void setStringList(const QString &key, const QStringList &value);

    bool contains(const QString &key) const;
    QStringList keys() const;
    void remove(const QString &key);
    void clear();

    QString filePath() const;

    static Preferences &instance();
    // Tests point the program at a store of their own; nullptr restores the default.
    static void setInstance(std::shared_ptr<Preferences> preferences);

private:
    void reload();
    void write(const QMap<QString, QString> &values);
    void store(const QString &key, const QByteArray &json);
    std::optional<QByteArray> load(const QString &key) const;

    QString m_path;
    QMap<QString, QString> m_values; // key -> JSON text, as the file holds them
    bool m_damageReported = false;
};

} // namespace platform
