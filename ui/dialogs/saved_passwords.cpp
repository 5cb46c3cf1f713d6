/*
 * Stores a user name, domain and password as one JSON text under a key built from host and share,
 * and reads it back. Read and Write each set up a keychain job and let finish turn its
 * asynchronous end into a plain result. The three JSON field names have to stay the same in both
 * functions.
 */
#include "ui/dialogs/saved_passwords.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

namespace saved_passwords {

namespace {

constexpr int kStoreWaitMs = 10'000;
const QString kService = QStringLiteral("Harbrook");

// Host and share match without regard to case, as the share map has it.
QString keyOf(const std::string &host, const std::string &share)
{
    return QStringLiteral("smb://%1/%2")
        .arg(QString::fromStdString(host).toLower(), QString::fromStdString(share).toLower());
}

// Runs the job to its end; false when it failed or took too long.
bool finish(QKeychain::Job &job)
{
    QEventLoop loop;
    bool done = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    QTimer::singleShot(kStoreWaitMs, &loop, &QEventLoop::quit);
    job.start();
    // A job that finished inside start() has already called quit, which does nothing before exec;
    // entering the loop then would wait out the full 10 seconds.
    if (!done)
        loop.exec();
    return done && job.error() == QKeychain::NoError;
}

} // namespace

std::optional<platform::Credentials> Read(const std::string &host, const std::string &share)
{
    QKeychain::ReadPasswordJob job(kService);
    // Jobs delete themselves after finishing by default, which must not happen to one on the
    // stack.
    job.setAutoDelete(false);
    job.setKey(keyOf(host, share));
    if (!finish(job))
        return std::nullopt;
    // Text that is not a JSON object yields an empty object, so user is empty and the entry counts
    // as not found.
    const QJsonObject saved = QJsonDocument::fromJson(job.textData().toUtf8()).object();
    platform::Credentials credentials{saved[QStringLiteral("user")].toString().toStdString(),
                                      saved[QStringLiteral("domain")].toString().toStdString(),
                                      saved[QStringLiteral("password")].toString().toStdString()};
    if (credentials.user.empty())
        return std::nullopt;
    return credentials;
}

bool Write(const std::string &host, const std::string &share,
           const platform::Credentials &credentials)
{
    const QJsonObject saved{
        {QStringLiteral("user"), QString::fromStdString(credentials.user)},
        {QStringLiteral("domain"), QString::fromStdString(credentials.domain)},
        {QStringLiteral("password"), QString::fromStdString(credentials.password)}};
    QKeychain::WritePasswordJob job(kService);
    job.setAutoDelete(false);
    job.setKey(keyOf(host, share));
    job.setTextData(QString::fromUtf8(QJsonDocument(saved).toJson(QJsonDocument::Compact)));
    return finish(job);
}

} // namespace saved_passwords
