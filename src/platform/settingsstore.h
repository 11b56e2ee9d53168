#pragma once

#include <QSettings>
#include <QString>
#include <memory>
#include <optional>

// The per-user settings key, open only for one batch of reads or writes.
class SettingsStore {
public:
    SettingsStore();
    ~SettingsStore();

    // The stored string under name; when absent, stores fallback and returns
    // it. A value stored as anything but a string is a conversion error.
    QString readOrSeed(const QString& name, const QString& fallback);
    void write(const QString& name, const QString& value);
    // The stored string under name, nothing when absent; stores nothing.
    std::optional<QString> read(const QString& name);
    // Writes a value, or removes it when empty, so unset values leave no trace.
    void writeOrRemove(const QString& name, const QString& value);

    static QString organization() { return QStringLiteral("Quorvell"); }
    static QString application() { return QStringLiteral("Korvane"); }

private:
    std::unique_ptr<QSettings> m_settings;
};
