// The history list with 2,000 stored sales (one of them expanded): how long a reload takes (read
// from SQLite, card texts, layout) and how long each frame takes while scrolling through the whole
// list a page at a time. Target: every frame well under 16 ms.
// Run on demand: QT_QPA_PLATFORM=offscreen bench_history_list [sales, default 2000]
//
// `--scale`: a week offline. History opened over 10,000 and over 30,000 stored invoices of 10 lines
// each, each opening in a fresh process (median of 3): the time from pushing the route until the
// list is drawn, and the resident memory the opening added per sale above an opening over 100
// sales (the screen's own cost). Targets: 10,000 open in at most 100 ms and at most 1 KB per sale;
// 30,000 at most three times the 10,000 figures.
// (`--open N` is one such opening; the scale run starts it.)

#include "BenchSupport.h"
#include "screens/HistoryFixture.h"
#include "screens/history/HistoryView.h"
#include "screens/history/SalesListModel.h"

#include <SQLiteCpp/Database.h>

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QCoreApplication>
#include <QPainter>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace kalvory;
using namespace kalvory::test;
using Steady = std::chrono::steady_clock;

namespace {

double since(Steady::time_point start) {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

// One opening of History over `sales` invoices of ten lines; prints "opened: MS KB" (the time and
// the resident memory the opening added).
int openOnce(int sales) {
    HistoryFixture f{QStringLiteral("localhost"),
                     [](ServiceRegistry& registry) -> QWidget* { return new HistoryView(registry); }};
    f.database->database().exec("PRAGMA synchronous = OFF");
    std::vector<CartProduct> lines;
    for (int l = 0; l < 10; ++l) {
        lines.push_back(HistoryFixture::line(100 + l, "Item number " + std::to_string(l), 1.0 + l, 10.0 * (l + 1)));
    }
    for (int i = 0; i < sales; ++i) {
        f.database->saveSale(QString::number(100000 + i), {.customerName = "Asha " + std::to_string(i % 50),
                                                           .grandTotal = 100.0 + i,
                                                           .lines = lines,
                                                           .payments = {{1, 100.0 + i}}});
    }
    f.host.resize(1920, 1080);
    f.host.show();
    f.router->offAll(route::home);
    f.registry.find<HomeController>();
    QApplication::processEvents();
    const long before = bench::statusKb("VmRSS");
    const auto start = Steady::now();
    auto push = f.router->push(route::history);
    Q_UNUSED(push);
    auto* view = qobject_cast<HistoryView*>(f.router->currentView());
    while (view->model()->rowCount() < sales) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QImage frame(view->list()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&frame);
    view->list()->viewport()->render(&painter);
    painter.end();
    const double ms = since(start);
    const long after = bench::statusKb("VmRSS");
    std::printf("opened: %.2f %ld\n", ms, after - before);
    return 0;
}

int scale() {
    struct Figure {
        double ms;
        double kb;
    };
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    // The opening over 100 sales is the screen's own cost (its widgets, icons, fonts, SQLite's
    // cache); what a sale costs is what the larger openings add above it.
    const int counts[] = {100, 10000, 30000};
    std::vector<Figure> figures;
    for (const int sales : counts) {
        std::vector<double> ms, kb;
        for (int round = 0; round < 3; ++round) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--open"), QString::number(sales)});
            child.waitForFinished(-1);
            const QByteArray text = child.readAllStandardOutput();
            const qsizetype at = text.lastIndexOf("opened: ");
            const QList<QByteArray> out =
                at < 0 ? QList<QByteArray>() : text.mid(at + 8).split('\n').first().trimmed().split(' ');
            if (child.exitCode() != 0 || out.size() != 2) {
                std::fprintf(stderr, "the opening over %d sales failed\n", sales);
                return 1;
            }
            ms.push_back(out[0].toDouble());
            kb.push_back(out[1].toDouble());
            std::printf("  %d sales, round %d: open %.1f ms, +%.0f KB\n", sales, round + 1, ms.back(), kb.back());
        }
        figures.push_back({median(ms), median(kb)});
    }
    const auto perSale = [&](std::size_t i) {
        return (figures[i].kb - figures[0].kb) * 1024.0 / (counts[i] - counts[0]);
    };
    for (std::size_t i = 0; i < figures.size(); ++i) {
        std::printf("%d sales: open %.1f ms, +%.0f KB (%.0f B per sale in all)%s\n", counts[i], figures[i].ms,
                    figures[i].kb, figures[i].kb * 1024.0 / counts[i],
                    i == 0 ? "" : qPrintable(QStringLiteral(", %1 B per sale above 100").arg(perSale(i), 0, 'f', 0)));
    }
    std::printf("10,000: open %.1f ms against 100 ms (%.2fx), %.0f B per sale against 1024 (%.2fx)\n"
                "30,000 against 10,000: time %.2fx, memory above 100 sales %.2fx (linear: 3.00x)\n",
                figures[1].ms, figures[1].ms / 100.0, perSale(1), perSale(1) / 1024.0, figures[2].ms / figures[1].ms,
                (figures[2].kb - figures[0].kb) / (figures[1].kb - figures[0].kb));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    if (argc > 1 && std::strcmp(argv[1], "--scale") == 0) {
        return scale();
    }
    if (argc > 2 && std::strcmp(argv[1], "--open") == 0) {
        return openOnce(std::max(1, std::atoi(argv[2])));
    }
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
