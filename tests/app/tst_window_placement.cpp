/*
 * Tests where the main window opens, how that place is stored as JSON, and that it survives a
 * restart. The table tests call placeWindow() and windowPlaceFromJson() directly and compare the
 * short text that shown() makes of the result. The last test joins the parts: one AppShell runs
 * over a temporary directory, then a fresh storage object over the same directory gives the saved
 * place to a second AppShell. Its two nested blocks destroy the first shell before that storage is
 * opened.
 */
#include "app/AppShell.h"
#include "app/WindowPlacement.h"
#include "storage/KeyValueStore.h"
#include "storage/LocalStorageService.h"
#include "storage/TokenVault.h"

#include <QMainWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <boost/json.hpp>

using namespace kalvory;

// Lets a QTest column and QFETCH carry this type. The macro has to stand at global scope, ahead of
// the first addColumn() that uses it.
Q_DECLARE_METATYPE(std::optional<WindowPlace>)

namespace {

// The last test sizes a real window from this too: if the shell's own minimum grew past 901x601,
// setGeometry(wanted) would no longer stick there.
const QSize kMinimum{900, 600};
const QSize kPreferred{1366, 768};
// A 1920x1080 counter display (a task bar at the bottom) and, on its right, a 1366x768 second screen.
const QRect kMain{0, 0, 1920, 1040};
const QRect kRight{1920, 0, 1366, 728};

QString shown(const WindowPlace& place) {
    const QRect& g = place.geometry;
    return QStringLiteral("%1,%2 %3x%4%5")
        .arg(g.x())
        .arg(g.y())
        .arg(g.width())
        .arg(g.height())
        .arg(place.maximised ? QStringLiteral(" maximised") : QString());
}

} // namespace

// Where the main window opens: maximised the first time, then where it was, never off-screen.
class TestWindowPlacement : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void places_data() {
        QTest::addColumn<std::optional<WindowPlace>>("remembered");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QString>("expected");
        const QList<QRect> both{kMain, kRight};
        // Centred on the first screen: (1920 - 1366) / 2 = 277 and (1040 - 768) / 2 = 136.
        QTest::newRow("first start: maximised, centred normal size")
            << std::optional<WindowPlace>() << both << QStringLiteral("277,136 1366x768 maximised");
        QTest::newRow("kept where it was") << std::optional(WindowPlace{QRect(100, 50, 1200, 700), false}) << both
                                           << QStringLiteral("100,50 1200x700");
        QTest::newRow("kept maximised on the second screen")
            << std::optional(WindowPlace{QRect(2000, 20, 1000, 650), true}) << both
            << QStringLiteral("2000,20 1000x650 maximised");
        // Nothing of the old place is on kMain, so the size is kept and centred: (1920 - 1000) / 2
        // = 460, (1040 - 650) / 2 = 195.
        QTest::newRow("second screen unplugged: back on the main one")
            << std::optional(WindowPlace{QRect(2000, 20, 1000, 650), false}) << QList<QRect>{kMain}
            << QStringLiteral("460,195 1000x650");
        // A 420x140 corner is still visible, so the window is moved just far enough instead of
        // centred: 1920 - 1000 = 920, 1040 - 650 = 390.
        QTest::newRow("hanging over the edge: pushed inside")
            << std::optional(WindowPlace{QRect(1500, 900, 1000, 650), false}) << QList<QRect>{kMain}
            << QStringLiteral("920,390 1000x650");
        // Only 50x60 dots remain visible (-1150 + 1200, -640 + 700), which counts as lost, so it
        // is centred.
        QTest::newRow("a title bar's sliver on screen is not enough")
            << std::optional(WindowPlace{QRect(-1150, -640, 1200, 700), false}) << QList<QRect>{kMain}
            << QStringLiteral("360,170 1200x700");
        QTest::newRow("bigger than a smaller display: shrunk to it")
            << std::optional(WindowPlace{QRect(0, 0, 1900, 1000), false}) << QList<QRect>{QRect(0, 0, 1280, 984)}
            << QStringLiteral("0,0 1280x984");
        // The minimum wins over the screen: 900x600 is kept although the display has just 800x560.
        QTest::newRow("never below the smallest usable size")
            << std::optional(WindowPlace{QRect(0, 0, 1024, 700), false}) << QList<QRect>{QRect(0, 0, 800, 560)}
            << QStringLiteral("0,0 900x600");
        QTest::newRow("no screen known") << std::optional<WindowPlace>() << QList<QRect>{}
                                         << QStringLiteral("0,0 1366x768 maximised");
    }
    void places() {
        QFETCH(std::optional<WindowPlace>, remembered);
        QFETCH(QList<QRect>, screens);
        QFETCH(QString, expected);
        QCOMPARE(shown(placeWindow(remembered, screens, kMinimum, kPreferred)), expected);
    }

    // Each text is valid JSON, so a refusal comes from windowPlaceFromJson() and not from the
    // parser.
    void storedForm_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected"); // "" when the value is not used
        QTest::newRow("written by us") << QStringLiteral(
                                              R"({"x":-5,"y":10,"width":1000,"height":700,"maximised":true})")
                                       << QStringLiteral("-5,10 1000x700 maximised");
        QTest::newRow("not an object") << QStringLiteral("[1,2]") << QString();
        QTest::newRow("a missing key") << QStringLiteral(R"({"x":1,"y":1,"width":900,"maximised":false})") << QString();
        QTest::newRow("no size") << QStringLiteral(R"({"x":1,"y":1,"width":0,"height":600,"maximised":false})")
                                 << QString();
        QTest::newRow("absurd") << QStringLiteral(R"({"x":1,"y":1,"width":9999999,"height":600,"maximised":false})")
                                << QString();
        QTest::newRow("text for a number")
            << QStringLiteral(R"({"x":"1","y":1,"width":900,"height":600,"maximised":false})") << QString();
    }
    void storedForm() {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        const auto place = windowPlaceFromJson(boost::json::parse(json.toStdString()));
        QCOMPARE(place ? shown(*place) : QString(), expected);
        if (place) {
            QCOMPARE(windowPlaceFromJson(windowPlaceToJson(*place)), place);
        }
    }

    // The real window: a place written by one run is where the next run opens.
    void theNextStartOpensWhereTheLastEnded() {
        // Sends QStandardPaths to test locations, so the shell does not touch the user's own files
        // through it.
        QStandardPaths::setTestModeEnabled(true);
        QTemporaryDir dir;
        const AppConfig config{QUrl(QStringLiteral("http://127.0.0.1:1/api/")), QStringLiteral("localhost"), true};
        auto storageAt = [&dir] {
            auto storage = std::make_unique<LocalStorageService>(std::make_unique<KeyValueStore>(dir.path()),
                                                                 std::make_unique<MemoryTokenVault>());
            // Each run gets its own storage and an empty token vault; the directory alone carries
            // data from one to the next.
            storage->open();
            return storage;
        };
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Unequal offsets and a size one above the minimum make a mix-up of x and y, or a fallback
        // to a default size, show.
        const QRect wanted(screen.x() + 10, screen.y() + 20, kMinimum.width() + 1, kMinimum.height() + 1);
        {
            AppShell shell(config, storageAt(), {});
            shell.start();
            QVERIFY(shell.window().isVisible());
            // A first start opens maximised, so the window must be made normal before it can take
            // a geometry of its own.
            shell.window().showNormal();
            shell.window().setGeometry(wanted);
            // The window system may apply a geometry later, so this waits for it; leaving the
            // block then ends the first run.
            QTRY_COMPARE(shell.window().geometry(), wanted);
        }
        {
            auto storage = storageAt();
            // Read before the second shell exists, so the value can only come from the first run.
            const auto stored = storage->store().read(LocalStorageService::kWindowGeometry);
            QVERIFY(stored);
            QCOMPARE(windowPlaceFromJson(*stored), std::optional(WindowPlace{wanted, false}));
            AppShell shell(config, std::move(storage), {});
            shell.start();
            // The test screen may be smaller than the window's smallest size: then it is fitted.
            const QRect expected = placeWindow(WindowPlace{wanted, false}, {screen}, kMinimum, kPreferred).geometry;
            QTRY_COMPARE(shell.window().geometry(), expected);
            QVERIFY(!shell.window().isMaximized());
        }
    }
};

QTEST_MAIN(TestWindowPlacement)
#include "tst_window_placement.moc"
