#include "platform/settingsstore.h"

#include "common/errors.h"

SettingsStore::SettingsStore()
    : m_settings(std::make_unique<QSettings>(organization(), application())) {}

SettingsStore::~SettingsStore() {
    m_settings->sync();
}

QString SettingsStore::readOrSeed(const QString& name, const QString& fallback) {
    if (m_settings->contains(name)) {
        const QVariant value = m_settings->value(name);
        if (value.typeId() != QMetaType::QString)
            throw ConversionError(
                QStringLiteral("Invalid settings value \"%1\": not a text.").arg(name));
        return value.toString();
    }
    m_settings->setValue(name, fallback);
    return fallback;
}

void SettingsStore::write(const QString& name, const QString& value) {
    m_settings->setValue(name, value);
}
