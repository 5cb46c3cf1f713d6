/*
 * Maps typed getters onto a per-user QSettings store. The queue path has its own group and is the
 * only value written; the others are read from the Options group through readString, which treats
 * an empty value like a missing one.
 */
#include "app/settings.h"

#include "platform/power_off.h"

#include <QSettings>
#include <QStandardPaths>

namespace {

// These names are the stored keys themselves; changing one makes values already saved under it
// unreachable.
const QString kQueueGroup = QStringLiteral("路徑");
const QString kQueueKey = QStringLiteral("TLX工作檔案");
const QString kOptionsGroup = QStringLiteral("Options");
const QString kShareRootKey = QStringLiteral("ShareRoot");
const QString kShareAccessKey = QStringLiteral("ShareAccess");
const QString kShareTimeoutKey = QStringLiteral("ShareTimeout");
const QString kPowerOffKey = QStringLiteral("PowerOffCommand");
const QString kMailKey = QStringLiteral("FeedbackMail");
const QString kSiteKey = QStringLiteral("UpdateSite");

} // namespace

AppSettings::AppSettings()
    : m_settings(std::make_unique<QSettings>(
        QSettings::NativeFormat, QSettings::UserScope,
        QStringLiteral("Local AppWizard-Generated Applications"), QStringLiteral("Harbrook")))
{}

AppSettings::~AppSettings() = default;

QString AppSettings::queuePath() const
{
    m_settings->beginGroup(kQueueGroup);
    const QString path = m_settings->value(kQueueKey).toString();
    // Groups nest, so each beginGroup needs its endGroup; otherwise the next lookup on this object
    // would search inside this group.
    m_settings->endGroup();
    return path;
}

void AppSettings::setQueuePath(const QString &path)
{
    m_settings->beginGroup(kQueueGroup);
    m_settings->setValue(kQueueKey, path);
    m_settings->endGroup();
    // Writes the path out now rather than at some later point chosen by QSettings.
    m_settings->sync();
}

QString AppSettings::defaultQueuePath()
{
    // This folder depends on the application name, which main sets before the application object
    // asks for the path.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
           + QStringLiteral("/Harb.tlx");
}

QString AppSettings::shareRoot() const
{
    const QString fromEnvironment = qEnvironmentVariable("HARBROOK_SHARE_ROOT");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return readString(kShareRootKey, QString());
}

QString AppSettings::shareAccess() const
{
    return readString(kShareAccessKey, QString());
}

double AppSettings::shareTimeout() const
{
    bool ok = false;
    const double seconds = readString(kShareTimeoutKey, QString()).toDouble(&ok);
    // Text that is no number, zero and negative values all become 0: "2.5" gives 2.5, while "abc"
    // and "-3" give 0.
    return ok && seconds > 0 ? seconds : 0;
}

QString AppSettings::powerOffCommand() const
{
    return readString(kPowerOffKey, QString::fromLatin1(platform::kDefaultPowerOffCommand));
}

QString AppSettings::feedbackMail() const
{
    return readString(kMailKey, QString::fromLatin1(kDefaultFeedbackMail));
}

QString AppSettings::updateSite() const
{
    return readString(kSiteKey, QString::fromLatin1(kDefaultUpdateSite));
}

QString AppSettings::readString(const QString &key, const QString &fallback) const
{
    m_settings->beginGroup(kOptionsGroup);
    const QString value = m_settings->value(key).toString();
    m_settings->endGroup();
    return value.isEmpty() ? fallback : value;
}
