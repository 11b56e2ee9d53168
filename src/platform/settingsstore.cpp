/*
 * Keeps named strings in a QSettings store that lives as long as the object and is synced when it
 * ends. The reading methods go through read(), so a value of another type raises the same error in
 * both.
 */
#include "platform/settingsstore.h"

#include "common/errors.h"

SettingsStore::SettingsStore()
    : m_settings(std::make_unique<QSettings>(organization(), application())) {}

SettingsStore::~SettingsStore() {
    m_settings->sync();
}

std::optional<QString> SettingsStore::read(const QString& name) {
    if (!m_settings->contains(name))
        return std::nullopt;
    const QVariant value = m_settings->value(name);
    // Checked before toString(), which would quietly turn a number into text.
    if (value.typeId() != QMetaType::QString)
        throw ConversionError(
            QStringLiteral("Invalid settings value \"%1\": not a text.").arg(name));
    return value.toString();
}

QString SettingsStore::readOrSeed(const QString& name, const QString& fallback) {
    if (std::optional<QString> value = read(name))
        return *value;
    // Stored so that later reads find it.
    m_settings->setValue(name, fallback);
    return fallback;
}

void SettingsStore::writeOrRemove(const QString& name, const QString& value) {
    if (value.isEmpty())
        m_settings->remove(name);
    else
        m_settings->setValue(name, value);
}

void SettingsStore::write(const QString& name, const QString& value) {
    m_settings->setValue(name, value);
}
