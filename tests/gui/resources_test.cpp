/*
 * Checks that icon ids resolve to SVG files compiled into the program and that those files draw as
 * usable pictures. Two tables pair ids with printable names; the path test and the drawing test
 * walk both, and expectDrawn judges the rendered pixels. Further tests cover the large program
 * icon, the state and log tables, ids that have no icon, and the sharing of one cached icon
 * between lookups.
 */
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
    // The name serves to label failures; the lookups go by id.
    const char *name;
    int id;
};

constexpr NamedIcon kIcons[] = {
    {"IDR_MAINFRAME", res::IDR_MAINFRAME},
    {"IDI_DROP", res::IDI_DROP},
    {"IDI_COMPUTER_ROW", res::IDI_COMPUTER_ROW},
    {"IDI_PUSHPIN", res::IDI_PUSHPIN},
    {"IDI_FOLDER", res::IDI_FOLDER},
    {"IDI_RUNNING", res::IDI_RUNNING},
    {"IDI_PAUSED", res::IDI_PAUSED},
    {"IDI_FAILED", res::IDI_FAILED},
    {"IDI_WAITING", res::IDI_WAITING},
    {"IDI_RETRYING", res::IDI_RETRYING},
    {"IDI_LOG_INFO", res::IDI_LOG_INFO},
    {"IDI_LOG_STEP", res::IDI_LOG_STEP},
    {"IDI_LOG_ALERT", res::IDI_LOG_ALERT},
    {"IDI_REQUEUED", res::IDI_REQUEUED},
    {"IDI_SETTINGS", res::IDI_SETTINGS},
    {"IDI_DROP_WINDOW", res::IDI_DROP_WINDOW},
    {"IDI_ON", res::IDI_ON},
    {"IDI_OFF", res::IDI_OFF},
    {"IDI_SHUTDOWN", res::IDI_SHUTDOWN},
    {"IDI_SAME_FILE", res::IDI_SAME_FILE},
    {"IDI_TRANSFER", res::IDI_TRANSFER},
};

// These ids go through toolbarIconPath and toolbarIcon, whose files carry a toolbar_ prefix, so
// they cannot share a table with kIcons.
constexpr NamedIcon kToolbarIcons[] = {
    {"ID_DROP_WINDOW", res::ID_DROP_WINDOW},
    {"ID_AUTO_SHUTDOWN", res::ID_AUTO_SHUTDOWN},
    {"ID_OPTIONS", res::ID_OPTIONS},
    {"ID_APP_ABOUT", res::ID_APP_ABOUT},
};

// A picture that reads at this size: a fair share of it is opaque, and it has more than
// one colour (a fill and its outline), so an empty or broken drawing is caught.
void expectDrawn(const QIcon &icon, int size, const char *name)
{
    SCOPED_TRACE(testing::Message() << name << " at " << size << " px");
    // A failed ASSERT returns from this helper alone, so the calling test still goes on to its
    // next icon.
    ASSERT_FALSE(icon.isNull());
    const QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
    // An icon may hand back a picture smaller than asked for. The loops below read size by size
    // pixels, so the size has to match before they run.
    ASSERT_EQ(image.size(), QSize(size, size));
    int opaque = 0;
    QSet<QRgb> colours;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) >= 128) {
                ++opaque;
                // Setting the alpha to 255 stops soft edges from counting as extra colours:
                // 0x80102030 and 0xff102030 both become 0xff102030.
                colours.insert(pixel | 0xff000000u);
            }
        }
    }
    // Multiplying keeps the sum in whole numbers: at 16 px there are 256 pixels, so 26 opaque ones
    // pass (260) and 25 fail (250).
    EXPECT_GE(opaque * 10, size * size) << "less than a tenth of the icon is drawn";
    EXPECT_GE(colours.size(), 2) << "the icon is a single flat colour";
}

TEST(Resources, EveryIconIsCompiledInUnderItsId)
{
    for (const auto &[name, id] : kIcons) {
        SCOPED_TRACE(name);
        const QString path = res::iconPath(id);
        EXPECT_EQ(path, QStringLiteral(":/icons/%1").arg(id));
        EXPECT_TRUE(QFile::exists(path));
        // A file can exist and still not parse as SVG, so both are checked.
        EXPECT_TRUE(QSvgRenderer(path).isValid());
    }
    for (const auto &[name, id] : kToolbarIcons) {
        SCOPED_TRACE(name);
        const QString path = res::toolbarIconPath(id);
        EXPECT_EQ(path, QStringLiteral(":/icons/toolbar_%1").arg(id));
        EXPECT_TRUE(QFile::exists(path));
        EXPECT_TRUE(QSvgRenderer(path).isValid());
    }
}

TEST(Resources, EveryIconDrawsAtListAndToolbarSizes)
{
    for (const auto &[name, id] : kIcons) {
        expectDrawn(res::icon(id), 16, name);
        expectDrawn(res::icon(id), 32, name);
    }
    for (const auto &[name, id] : kToolbarIcons) {
        expectDrawn(res::toolbarIcon(id), 16, name);
        expectDrawn(res::toolbarIcon(id), 32, name);
    }
}

TEST(Resources, ProgramIconIsSharpAtWindowSizes)
{
    const QIcon program = res::icon(res::IDR_MAINFRAME);
    EXPECT_TRUE(program.availableSizes().contains(QSize(256, 256)));
    expectDrawn(program, 64, "IDR_MAINFRAME");
    expectDrawn(program, 256, "IDR_MAINFRAME");
}

TEST(Resources, StateAndLogTablesPointAtDistinctPictures)
{
    // Two states sharing a picture would make rows indistinguishable.
    QSet<QByteArray> pictures;
    for (int id : res::kStateIcons) {
        const QImage image = res::icon(id).pixmap(16, 16).toImage();
        // The pixel bytes stand for the picture. A repeated picture adds nothing to the set, which
        // leaves it smaller than the table. QByteArray copies the bytes, so an entry outlives the
        // image it came from.
        pictures.insert(
            QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes()));
    }
    EXPECT_EQ(pictures.size(), int(std::size(res::kStateIcons)));
    for (int id : res::kLogIcons)
        expectDrawn(res::icon(id), 16, "log icon");
}

TEST(Resources, UnknownIdsGiveNullIcons)
{
    EXPECT_TRUE(res::icon(0).isNull());
    EXPECT_TRUE(res::icon(res::IDD_ABOUTBOX).isNull());
    EXPECT_TRUE(res::toolbarIcon(res::ID_APP_EXIT).isNull());
}

TEST(Resources, RepeatedLookupsShareTheCachedIcon)
{
    // Copies of one QIcon share a cacheKey, while icons built separately get different ones. Equal
    // keys therefore show that both lookups returned the same icon, and the next check rules out
    // one icon being returned for both ids.
    EXPECT_EQ(res::icon(res::IDI_RUNNING).cacheKey(), res::icon(res::IDI_RUNNING).cacheKey());
    EXPECT_NE(res::icon(res::IDI_RUNNING).cacheKey(), res::icon(res::IDI_PAUSED).cacheKey());
}

} // namespace
