#include "res/icons.h"
#include "res/resource_ids.h"

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QSvgRenderer>
#include <gtest/gtest.h>

namespace {

struct NamedIcon {
    const char *name;
    int id;
};

constexpr NamedIcon kIcons[] = {
    {"IDR_MAINFRAME", Res::IDR_MAINFRAME},
    {"IDI_DROP", Res::IDI_DROP},
    {"IDI_COMPUTER_ROW", Res::IDI_COMPUTER_ROW},
    {"IDI_PUSHPIN", Res::IDI_PUSHPIN},
    {"IDI_FOLDER", Res::IDI_FOLDER},
    {"IDI_RUNNING", Res::IDI_RUNNING},
    {"IDI_PAUSED", Res::IDI_PAUSED},
    {"IDI_FAILED", Res::IDI_FAILED},
    {"IDI_WAITING", Res::IDI_WAITING},
    {"IDI_RETRYING", Res::IDI_RETRYING},
    {"IDI_LOG_INFO", Res::IDI_LOG_INFO},
    {"IDI_LOG_STEP", Res::IDI_LOG_STEP},
    {"IDI_LOG_ALERT", Res::IDI_LOG_ALERT},
    {"IDI_REQUEUED", Res::IDI_REQUEUED},
    {"IDI_SETTINGS", Res::IDI_SETTINGS},
    {"IDI_DROP_WINDOW", Res::IDI_DROP_WINDOW},
    {"IDI_ON", Res::IDI_ON},
    {"IDI_OFF", Res::IDI_OFF},
    {"IDI_SHUTDOWN", Res::IDI_SHUTDOWN},
    {"IDI_SAME_FILE", Res::IDI_SAME_FILE},
    {"IDI_TRANSFER", Res::IDI_TRANSFER},
};

constexpr NamedIcon kToolbarIcons[] = {
    {"ID_DROP_WINDOW", Res::ID_DROP_WINDOW},
    {"ID_AUTO_SHUTDOWN", Res::ID_AUTO_SHUTDOWN},
    {"ID_OPTIONS", Res::ID_OPTIONS},
    {"ID_APP_ABOUT", Res::ID_APP_ABOUT},
};

// A picture that reads at this size: a fair share of it is opaque, and it has more than
// one colour (a fill and its outline), so an empty or broken drawing is caught.
void expectDrawn(const QIcon &icon, int size, const char *name)
{
    SCOPED_TRACE(testing::Message() << name << " at " << size << " px");
    ASSERT_FALSE(icon.isNull());
    const QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(size, size));
    int opaque = 0;
    QSet<QRgb> colours;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) >= 128) {
                ++opaque;
                colours.insert(pixel | 0xff000000u);
            }
        }
    }
    EXPECT_GE(opaque * 10, size * size) << "less than a tenth of the icon is drawn";
    EXPECT_GE(colours.size(), 2) << "the icon is a single flat colour";
}

TEST(Resources, EveryIconIsCompiledInUnderItsId)
{
    for (const auto &[name, id] : kIcons) {
        SCOPED_TRACE(name);
        const QString path = Res::iconPath(id);
        EXPECT_EQ(path, QStringLiteral(":/icons/%1").arg(id));
        EXPECT_TRUE(QFile::exists(path));
        EXPECT_TRUE(QSvgRenderer(path).isValid());
    }
    for (const auto &[name, id] : kToolbarIcons) {
        SCOPED_TRACE(name);
        const QString path = Res::toolbarIconPath(id);
        EXPECT_EQ(path, QStringLiteral(":/icons/toolbar_%1").arg(id));
        EXPECT_TRUE(QFile::exists(path));
        EXPECT_TRUE(QSvgRenderer(path).isValid());
    }
}

TEST(Resources, EveryIconDrawsAtListAndToolbarSizes)
{
    for (const auto &[name, id] : kIcons) {
        expectDrawn(Res::icon(id), 16, name);
        expectDrawn(Res::icon(id), 32, name);
    }
    for (const auto &[name, id] : kToolbarIcons) {
        expectDrawn(Res::toolbarIcon(id), 16, name);
        expectDrawn(Res::toolbarIcon(id), 32, name);
    }
}

TEST(Resources, ProgramIconIsSharpAtWindowSizes)
{
    const QIcon program = Res::icon(Res::IDR_MAINFRAME);
    EXPECT_TRUE(program.availableSizes().contains(QSize(256, 256)));
    expectDrawn(program, 64, "IDR_MAINFRAME");
    expectDrawn(program, 256, "IDR_MAINFRAME");
}

TEST(Resources, StateAndLogTablesPointAtDistinctPictures)
{
    // Two states sharing a picture would make rows indistinguishable.
    QSet<QByteArray> pictures;
    for (int id : Res::kStateIcons) {
        const QImage image = Res::icon(id).pixmap(16, 16).toImage();
        pictures.insert(
            QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes()));
    }
    EXPECT_EQ(pictures.size(), int(std::size(Res::kStateIcons)));
    for (int id : Res::kLogIcons)
        expectDrawn(Res::icon(id), 16, "log icon");
}

TEST(Resources, UnknownIdsGiveNullIcons)
{
    EXPECT_TRUE(Res::icon(0).isNull());
    EXPECT_TRUE(Res::icon(Res::IDD_ABOUTBOX).isNull());
    EXPECT_TRUE(Res::toolbarIcon(Res::ID_APP_EXIT).isNull());
}

TEST(Resources, RepeatedLookupsShareTheCachedIcon)
{
    EXPECT_EQ(Res::icon(Res::IDI_RUNNING).cacheKey(), Res::icon(Res::IDI_RUNNING).cacheKey());
    EXPECT_NE(Res::icon(Res::IDI_RUNNING).cacheKey(), Res::icon(Res::IDI_PAUSED).cacheKey());
}

} // namespace
