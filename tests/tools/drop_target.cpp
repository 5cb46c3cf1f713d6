// harbrook-drop-target: a window that accepts drops and prints what arrived, one URL a
// line after "dropped:", then quits. It proves the drag tooling without Harbrook.
//
//   harbrook-drop-target [--at X,Y] [--title TEXT]
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QTextStream>
#include <QTimer>

namespace {

class DropTarget final : public QLabel {
public:
    DropTarget(const QPoint &position, const QString &title)
    {
        setText(QStringLiteral("drop here"));
        setWindowTitle(title);
        setAlignment(Qt::AlignCenter);
        setStyleSheet(QStringLiteral("background: #bbdefb; border: 2px solid #1565c0;"));
        setFixedSize(300, 200);
        setAcceptDrops(true);
        move(position);
    }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        if (event->mimeData()->hasUrls())
            event->acceptProposedAction();
    }

    void dropEvent(QDropEvent *event) override
    {
        QTextStream out(stdout);
        out << "dropped:" << Qt::endl;
        for (const QUrl &url : event->mimeData()->urls())
            out << url.toString(QUrl::FullyEncoded) << Qt::endl;
        event->acceptProposedAction();
        // Let the drag source hear the answer before this window goes away.
        QTimer::singleShot(200, qApp, &QApplication::quit);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    QPoint position(600, 300);
    QString title = QStringLiteral("harbrook-drop-target");
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == QLatin1String("--at")) {
            const QStringList xy = arguments[i + 1].split(QLatin1Char(','));
            if (xy.size() == 2)
                position = QPoint(xy[0].toInt(), xy[1].toInt());
        } else if (arguments[i] == QLatin1String("--title")) {
            title = arguments[i + 1];
        }
    }
    DropTarget target(position, title);
    target.show();
    return app.exec();
}
