// The sale counter's screen over a large cached catalogue:
//  - from pushing "/home" to the barcode field holding the focus with the catalogue loaded,
//    against reading the stored catalogue alone (the floor the counter cannot go under);
//  - opening the item search dropdown with the whole catalogue, against opening it with 1,000
//    products (the list must not cost per product).
// Usage: bench_counter [product-count]   (default 100000). Runs offscreen unless told otherwise.

#include "catalogue/Catalogue.h"
#include "domain/records/Product.h"
#include "framework/Clock.h"
#include "framework/Routes.h"
#include "framework/ServiceRegistry.h"
#include "printing/FakePrinterFacility.h"
#include "screens/common/SaleCounterLink.h"
#include "screens/home/counter/HomeBinding.h"
#include "screens/home/counter/HomeController.h"
#include "screens/home/counter/HomeView.h"
#include "screens/home/counter/ItemSearchModel.h"
#include "screens/home/counter/SaleInputSection.h"
#include "storage/KeyValueStore.h"
#include "storage/LocalStorageService.h"
#include "storage/OfflineDatabaseService.h"
#include "storage/PermissionService.h"
#include "storage/TokenVault.h"
#include "support/FakeDialogs.h"
#include "widgets/DropdownPopup.h"
#include "widgets/WidgetRouter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

using namespace kalvory;

namespace {

using Lifetime = ServiceRegistry::Lifetime;

double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The run's services as the application registers them, with scripted dialogs and no printer.
struct Counter {
    // Members are destroyed in reverse order, so the window goes first, then the registry with its
    // services, and the folder that holds their files last.
    QTemporaryDir dir;
    ServiceRegistry registry;
    QStackedWidget host;
    // Both pointers are borrowed: the registry receives the owning pointers and these are valid as
    // long as it keeps the services.
    LocalStorageService* storage = nullptr;
    WidgetRouter* router = nullptr;

    explicit Counter(const std::vector<std::shared_ptr<const Product>>& products) {
        storage = registry.put(std::make_unique<LocalStorageService>(
                                   std::make_unique<KeyValueStore>(dir.filePath(QStringLiteral("settings"))),
                                   std::make_unique<MemoryTokenVault>()),
                               Lifetime::Service);
        // The database path and the catalogue are set before the services built on the storage are
        // created. The clock likewise has to be registered before the database service, because
        // the result of `find` is dereferenced at once.
        storage->open();
        storage->setDatabasePath(dir.filePath(QStringLiteral("kalvory.db")));
        storage->setOfflineProducts(products);
        registry.put(std::make_unique<PermissionService>(*storage), Lifetime::Service);
        registry.put<Clock>(std::make_unique<SystemClock>(), Lifetime::Service);
        registry.put(std::make_unique<OfflineDatabaseService>(*storage, *registry.find<Clock>()), Lifetime::Permanent);
        testing::FakeDialogs::installIn(registry, Lifetime::Service);
        registry.put<Notifier>(std::make_unique<testing::FakeNotifier>(), Lifetime::Service);
        registry.put(std::make_unique<SaleCounterLink>(), Lifetime::Service);
        registry.put<PrinterFacility>(std::make_unique<FakePrinterFacility>(), Lifetime::Service);
        // Registered under the `Router` interface, so `put` returns that type; the downcast holds
        // because the object made here is a `WidgetRouter`.
        router = static_cast<WidgetRouter*>(registry.put<Router>(
            std::make_unique<WidgetRouter>(
                registry, host,
                std::vector<RouteDefinition>{
                    {QStringLiteral("/start"), {}, [](ServiceRegistry&) -> QWidget* { return new QWidget; }},
                    {route::home, &HomeBinding::dependencies,
                     [](ServiceRegistry& r) -> QWidget* { return new HomeView(r); }}}),
            Lifetime::Service));
        // The same window size for every counter, so that the large and the small catalogue are
        // compared on equal screens.
        host.resize(1366, 768);
        router->offAll(QStringLiteral("/start"));
        host.show();
        // A widget reports focus only while its window is the active one, and `pushUntilReady`
        // waits for exactly that.
        host.activateWindow();
        QCoreApplication::processEvents();
    }

    // Null while another page such as "/start" is current. `pushUntilReady` checks for this;
    // `openDropdown` relies on the counter having been pushed.
    HomeView* view() const { return qobject_cast<HomeView*>(router->currentView()); }

    // Pushes the counter and waits for its barcode field to take the focus; the seconds it took.
    double pushUntilReady(std::size_t expected) {
        QElapsedTimer timer;
        timer.start();
        auto pushed = router->push(route::home);
        for (;;) {
            // Handles pending events for at most about 5 ms and returns early when there are none,
            // so the loop polls and notices readiness soon after it is reached.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const HomeView* v = view();
            auto* controller = registry.tryFind<HomeController>();
            // No single condition is enough. The view and the controller may not exist yet, and a
            // load that has not begun also reports that it is not loading, which is why the
            // product count is compared too. Focus comes last because it is what lets the cashier
            // scan.
            if (v && controller && !controller->isLoadingProducts() && controller->products().size() == expected &&
                v->inputSection()->barcodeField()->hasFocus()) {
                break;
            }
            // Gives up after two minutes, so that a counter that never gets ready ends the run
            // instead of hanging it.
            if (timer.elapsed() > 120000) {
                std::fprintf(stderr, "the counter never became ready\n");
                std::exit(1);
            }
        }
        // Read before going back to the start page, so tearing the counter down is not part of the
        // time.
        const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        router->offAll(QStringLiteral("/start")); // the next push builds a fresh counter
        QCoreApplication::processEvents();
        return elapsed;
    }

    // Both times run from the same start, so `wholeList` includes `firstRows`.
    struct Opening {
        double firstRows = 0; // the popup on screen with its first rows painted
        double wholeList = 0; // every row laid out (the scroll range reaches the last row)
    };

    // Opens the item search list; how long until its first rows are painted, and until the whole
    // list is laid out.
    Opening openDropdown() {
        SaleInputSection* input = view()->inputSection();
        DropdownPopup* popup = input->popup();
        QListView* list = popup->listView();
        Opening result;
        QElapsedTimer timer;
        timer.start();
        input->openItemDropdown();
        // A valid index just inside the top left corner means the list has laid out at least one
        // row there.
        while (!list->indexAt(QPoint(1, 1)).isValid()) {
            QCoreApplication::processEvents();
        }
        // Grabbing renders at once instead of waiting for a paint event, so the painting is inside
        // the measured time.
        list->viewport()->grab(); // paints the visible rows
        result.firstRows = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        const int rows = list->model()->rowCount();
        // The scroll maximum plus the visible height is the height laid out so far. With 1,000
        // rows of 40 pixels and a viewport of 400, the maximum has to reach 39,600. After ten
        // seconds the wait ends and the time so far is taken.
        while (list->verticalScrollBar()->maximum() + list->viewport()->height() < rows * popup->rowHeight() &&
               timer.elapsed() < 10000) {
            QCoreApplication::processEvents();
        }
        result.wholeList = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        // Guards the figures against an opening that proves nothing: a popup already closed, a
        // list not at its first row, or an empty model.
        if (!popup->isVisible() || list->indexAt(QPoint(1, 1)).row() != 0 || rows == 0) {
            std::fprintf(stderr, "the dropdown did not open with the catalogue\n");
            std::exit(1);
        }
        // The popup is closed and its events handled here, so the next opening starts from a
        // closed list.
        popup->close();
        QCoreApplication::processEvents();
        return result;
    }
};

std::vector<std::shared_ptr<const Product>> makeCatalogue(std::size_t n) {
    std::vector<std::shared_ptr<const Product>> products;
    products.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The records are shared and const, so both counters can be given the same ones by copying
        // pointers.
        products.push_back(std::make_shared<const Product>(Product::fromJson(catalogue::generateProduct(i, 42))));
    }
    return products;
}

} // namespace

int main(int argc, char** argv) {
    // Has to happen before the `QApplication` is constructed, since that is when Qt picks its
    // platform plugin. A value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // Makes `QStandardPaths` return test locations, away from the user's own settings and data.
    QStandardPaths::setTestModeEnabled(true);
    const std::size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
    // With fewer than 1,000 products both counters get the same catalogue: 500 gives 500 against
    // 500, and a ratio near 1.
    const std::size_t smallCount = std::min<std::size_t>(1000, n);
    constexpr int runs = 3;

    std::printf("generating %zu products...\n", n);
    const auto products = makeCatalogue(n);
    const std::vector<std::shared_ptr<const Product>> few(products.begin(), products.begin() + long(smallCount));

    Counter large(products);
    // KALVORY_BENCH_DROPDOWN_ONLY skips the (slow) start-up timing.
    const int readyRuns = qEnvironmentVariableIsSet("KALVORY_BENCH_DROPDOWN_ONLY") ? 0 : runs;
    double readAlone = 1e100;
    for (int i = 0; i < readyRuns; ++i) {
        readAlone = std::min(readAlone, seconds([&] {
                                 // The size check makes sure that the floor was measured on a read
                                 // of the whole catalogue.
                                 if (large.storage->offlineProducts().size() != n) {
                                     std::exit(1);
                                 }
                             }));
    }
    double ready = 1e100;
    for (int i = 0; i < readyRuns; ++i) {
        ready = std::min(ready, large.pushUntilReady(n));
    }
    // With the start-up timing skipped the ratio is 0, which passes the final check. Otherwise,
    // 900 ms to get ready over a read of 400 ms gives 2.25.
    const double readyRatio = readyRuns ? ready / readAlone : 0.0;
    if (readyRuns) {
        std::printf("read the stored catalogue alone:        %8.1f ms\n", readAlone * 1e3);
        std::printf("push \"/home\" to barcode field focused:  %8.1f ms\n", ready * 1e3);
        std::printf("ratio counter ready / catalogue read:   %8.2f   (target <= 3.00)\n", readyRatio);
    }

    // Each timed push ended on the start page, so the counter is pushed once more and now stays
    // open for the dropdown.
    auto pushed = large.router->push(route::home);
    QCoreApplication::processEvents();
    double openLarge = 1e100;
    double layoutLarge = 1e100;
    // The two minima are kept separately and may come from different openings.
    for (int i = 0; i < runs + 2; ++i) {
        const auto opening = large.openDropdown();
        openLarge = std::min(openLarge, opening.firstRows);
        layoutLarge = std::min(layoutLarge, opening.wholeList);
    }

    // Set up by the same steps as the large one, so the catalogue size is what differs. The large
    // counter stays alive meanwhile.
    Counter small(few);
    auto pushedSmall = small.router->push(route::home);
    QCoreApplication::processEvents();
    double openSmall = 1e100;
    double layoutSmall = 1e100;
    for (int i = 0; i < runs + 2; ++i) {
        const auto opening = small.openDropdown();
        openSmall = std::min(openSmall, opening.firstRows);
        layoutSmall = std::min(layoutSmall, opening.wholeList);
    }
    // For example, 12 ms against 8 ms gives 1.5, within the target.
    const double openRatio = openLarge / openSmall;
    std::printf("open the dropdown, %6zu products:      %8.2f ms\n", n, openLarge * 1e3);
    std::printf("open the dropdown, %6zu products:      %8.2f ms\n", smallCount, openSmall * 1e3);
    std::printf("ratio whole catalogue / 1,000:          %8.2f   (target <= 2.00)\n", openRatio);
    std::printf("scroll range reaching the last row:     %8.2f ms / %.2f ms\n", layoutLarge * 1e3, layoutSmall * 1e3);
    // Status 2 means the run completed but missed a target, as with a dropdown ratio of 2.1; a run
    // that broke off exits with 1. The scroll range times are printed but not judged.
    return readyRatio <= 3.0 && openRatio <= 2.0 ? 0 : 2;
}
