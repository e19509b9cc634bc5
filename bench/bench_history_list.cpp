// The history list with 2,000 stored sales (one of them expanded): how long a reload takes (read
// from SQLite, card texts, layout) and how long each frame takes while scrolling through the whole
// list a page at a time. Target: every frame well under 16 ms.
// Run on demand: QT_QPA_PLATFORM=offscreen bench_history_list [sales, default 2000]

#include "screens/HistoryFixture.h"
#include "screens/history/HistoryView.h"
#include "screens/history/SalesListModel.h"

#include <SQLiteCpp/Database.h>

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace kalvory;
using namespace kalvory::test;
using Steady = std::chrono::steady_clock;

namespace {

double since(Steady::time_point start) {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const int sales = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;

    HistoryFixture f{QStringLiteral("localhost"),
                     [](ServiceRegistry& registry) -> QWidget* { return new HistoryView(registry); }};
    f.database->database().exec("PRAGMA synchronous = OFF");
    for (int i = 0; i < sales; ++i) {
        f.storeInvoice(QString::number(10000 + i), i % 5, {{1, 10.0}, {5, 20.0}});
    }

    auto start = Steady::now();
    f.open();
    auto* view = qobject_cast<HistoryView*>(f.router->currentView());
    f.host.resize(1920, 1080);
    f.host.show();
    view->model()->setExpanded(3, true);
    QApplication::processEvents();
    const double open = since(start);

    auto* controller = f.registry.find<HistoryController>();
    start = Steady::now();
    auto reload = controller->loadSales();
    testing::runTask(std::move(reload));
    QApplication::processEvents();
    const double reloadMs = since(start);

    QListView* list = view->list();
    QImage frame(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar* bar = list->verticalScrollBar();
    // One frame first, so that font and glyph caches are warm as they are on a screen in use.
    {
        QPainter warm(&frame);
        list->viewport()->render(&warm);
    }
    double worst = 0, total = 0;
    int frames = 0, worstAt = 0;
    for (int y = 0; y <= bar->maximum(); y += list->viewport()->height() / 2) {
        bar->setValue(y);
        start = Steady::now();
        QPainter painter(&frame);
        list->viewport()->render(&painter);
        painter.end();
        const double ms = since(start);
        if (ms > worst) {
            worst = ms;
            worstAt = y;
        }
        total += ms;
        ++frames;
    }
    std::printf("sales: %d\nopen (read, texts, layout): %.1f ms\nreload: %.1f ms\n"
                "frames: %d, mean %.2f ms, worst %.2f ms (at scroll position %d)\n",
                sales, open, reloadMs, frames, total / std::max(1, frames), worst, worstAt);
    return 0;
}
