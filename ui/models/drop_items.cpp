/*
 * Turns what a drag and drop delivers into a CJob. DroppedPaths reads the URLs first and falls
 * back to the text lines. On both routes an entry that cannot be used comes back as an empty
 * string, which the collecting loops skip. MakeJobFromPaths takes the resulting list, so a drop
 * with nothing usable ends as a null job. The paths are judged by their spelling alone; nothing
 * here looks them up on disk or network.
 */
#include "ui/models/drop_items.h"

#include "core/job.h"
#include "ui/models/texts.h"

#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>

namespace {

const QString kUncPrefix = QStringLiteral("\\\\");

// Trailing backslashes are chopped, but the loop stops at the prefix so the two leading ones
// survive. Host nas with path /share/docs/ gives \\nas\share\docs.
QString uncPath(const QString &host, const QString &path)
{
    QString unc = kUncPrefix + host + QString(path).replace(QLatin1Char('/'), QLatin1Char('\\'));
    while (unc.endsWith(QLatin1Char('\\')) && unc.size() > kUncPrefix.size())
        unc.chop(1);
    return unc;
}

// A file:// or smb:// URL as a path; empty for any other URL. QUrl gives host names in
// lower case, which Windows computer names ignore anyway.
QString pathOfUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty()) {
        const bool localFile = url.isValid() && url.isLocalFile();
        return localFile ? url.toLocalFile() : QString();
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("file") && url.host() == QLatin1String("localhost"))
        return url.path(QUrl::FullyDecoded);
    if (scheme == QLatin1String("smb") || scheme == QLatin1String("file"))
        return uncPath(url.host(), url.path(QUrl::FullyDecoded));
    return {};
}

// A third backslash, or nothing after the first two, leaves no computer name, so such text is
// refused.
bool isUncPath(const QString &text)
{
    return text.startsWith(kUncPrefix) && text.size() > kUncPrefix.size()
           && text.at(kUncPrefix.size()) != QLatin1Char('\\');
}

bool isLocalPath(const QString &text)
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:[\\\\/]"));
    return text.startsWith(QLatin1Char('/')) || drive.match(text).hasMatch();
}

bool isUrl(const QString &text)
{
    // Requiring :// keeps a drive path such as C:\docs from being taken for a URL.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return scheme.match(text).hasMatch();
}

// One line of a uri-list or of plain text as a path; empty when it holds none.
QString pathOfLine(const QString &rawLine)
{
    const QString line = rawLine.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
        return {};
    if (isUrl(line))
        return pathOfUrl(QUrl(line));
    if (isUncPath(line) || isLocalPath(line))
        return line;
    return {};
}

QStringList pathsOfLines(const QString &text)
{
    QStringList paths;
    for (const QString &line : text.split(QRegularExpression(QStringLiteral("[\r\n]+")))) {
        const QString path = pathOfLine(line);
        if (!path.isEmpty())
            paths.append(path);
    }
    return paths;
}

} // namespace

QStringList DroppedPaths(const QMimeData &mime)
{
    QStringList paths;
    for (const QUrl &url : mime.urls()) {
        const QString path = pathOfUrl(url);
        if (!path.isEmpty())
            paths.append(path);
    }
    // The text is only a fallback: one usable URL is enough to ignore it, so a drop carrying both
    // forms does not list its items twice.
    if (paths.isEmpty() && mime.hasText())
        paths = pathsOfLines(mime.text());
    return paths;
}

bool CanDropItems(const QMimeData &mime)
{
    return !DroppedPaths(mime).isEmpty();
}

QString ComputerOfPath(const QString &path)
{
    if (!path.startsWith(kUncPrefix))
        return texts::localComputer();
    // For \\nas\share the search from 2 finds 5, so 3 characters are taken; without a further
    // backslash, -1 takes the rest.
    const qsizetype end = path.indexOf(QLatin1Char('\\'), kUncPrefix.size());
    return path.mid(kUncPrefix.size(), end < 0 ? -1 : end - kUncPrefix.size());
}

std::unique_ptr<CJob> MakeJobFromPaths(const QStringList &paths)
{
    if (paths.isEmpty())
        return nullptr;
    auto job = std::make_unique<CJob>();
    for (const QString &path : paths)
        job->AddItem(path.toStdString());
    job->SetComputer(ComputerOfPath(paths.last()).toStdString());
    return job;
}

std::unique_ptr<CJob> MakeDropJob(const QMimeData &mime)
{
    return MakeJobFromPaths(DroppedPaths(mime));
}
