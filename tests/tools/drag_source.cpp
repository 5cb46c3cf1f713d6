// harbrook-drag-source: a small window that hands the given paths to a drag and drop, the
// way a file manager does, so an X test driver (xdotool) can carry them onto Harbrook.
//
//   harbrook-drag-source [--at X,Y] [--title TEXT] PATH_OR_URL...
//
// Press the left button on the window and move: a drag starts with the items as
// text/uri-list (plain paths become file:// URLs, smb:// and other URLs go as given).
// When the drag ends the program prints "drag-result: copy|move|link|ignore"; it quits 30 s
// later, because under X the target may still read the dropped data from this process
// after the drag has ended (a program that opens a dialog before it reads the drop).
#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextStream>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace {

struct Options {
    QPoint position{40, 120};
    QString title = QStringLiteral("harbrook-drag-source");
    QList<QUrl> urls;
};

QUrl itemUrl(const QString &item)
{
    const QUrl url(item);
    if (url.isValid() && url.scheme().size() > 1)
        return url;
    return QUrl::fromLocalFile(item);
}

QString actionName(Qt::DropAction action)
{
    switch (action) {
    case Qt::CopyAction:
        return QStringLiteral("copy");
    case Qt::MoveAction:
        return QStringLiteral("move");
    case Qt::LinkAction:
        return QStringLiteral("link");
    default:
        return QStringLiteral("ignore");
    }
}

class DragSource final : public QLabel {
public:
    explicit DragSource(const Options &options)
        : m_urls(options.urls)
    {
        QStringList lines;
        for (const QUrl &url : m_urls)
            lines << url.toDisplayString();
        setText(QStringLiteral("drag me\n") + lines.join(QLatin1Char('\n')));
        setWindowTitle(options.title);
        setAlignment(Qt::AlignCenter);
        setStyleSheet(QStringLiteral("background: #c8e6c9; border: 2px solid #2e7d32;"));
        setFixedSize(200, 80);
        move(options.position);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_pressedAt = event->position().toPoint();
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton) || m_dragStarted)
            return;
        if ((event->position().toPoint() - m_pressedAt).manhattanLength()
            < QApplication::startDragDistance())
            return;
        m_dragStarted = true;
        auto *drag = new QDrag(this);
        auto *mime = new QMimeData;
        mime->setUrls(m_urls);
        drag->setMimeData(mime);
        const Qt::DropAction result = drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
        QTextStream(stdout) << "drag-result: " << actionName(result) << Qt::endl;
        QTimer::singleShot(30000, qApp, &QApplication::quit);
    }

private:
    QList<QUrl> m_urls;
    QPoint m_pressedAt;
    bool m_dragStarted = false;
};

bool parseOptions(const QStringList &arguments, Options &options)
{
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == QLatin1String("--at") && i + 1 < arguments.size()) {
            const QStringList xy = arguments[++i].split(QLatin1Char(','));
            if (xy.size() != 2)
                return false;
            options.position = QPoint(xy[0].toInt(), xy[1].toInt());
        } else if (argument == QLatin1String("--title") && i + 1 < arguments.size()) {
            options.title = arguments[++i];
        } else {
            options.urls << itemUrl(argument);
        }
    }
    return !options.urls.isEmpty();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Options options;
    if (!parseOptions(QApplication::arguments(), options)) {
        std::fputs("usage: harbrook-drag-source [--at X,Y] [--title TEXT] PATH_OR_URL...\n",
                   stderr);
        return 2;
    }
    DragSource source(options);
    source.show();
    return app.exec();
}
